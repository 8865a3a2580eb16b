#pragma once
// UIKit-style image wrapper: holds one platform image (a QImage whose device
// pixel ratio is its scale, so its size in points is pixels / scale). A null
// QImage stands for "no image"; drawing then does nothing.
#include "framework/VeskExport.h"
#include "framework/VeskTypes.h"
#include "platform/GraphicsContext.h"

#include <QImage>
#include <QString>

class VESK_EXPORT UIImage {
public:
    UIImage() = default;
    explicit UIImage(const QImage& image) : image_(image) {}

    // The named image of the application's resources (resources folder and its
    // "images" folder; "VeskResources.bundle/..." names are found in the
    // framework's bundle). Without an extension the usual image types are
    // tried; a "@2x" file is preferred on screens of a scale above 1. The
    // wrapper holds no image when nothing has that name.
    static UIImage imageNamed(const QString& name);
    // Reads the image of a file (no image when unreadable); answers *this.
    UIImage& initWithContentsOfFile(const QString& path);

    const QImage& image() const { return image_; }
    void setImage(const QImage& image) { image_ = image; }

    // Size in points: (0, 0) without an image.
    CGSize size() const;
    // The pixels of the image (null without one).
    QImage CGImage() const { return image_; }

    // Drawing into the current graphics context (GraphicsContext::current()).
    void drawInRect(const CGRect& rect) const;
    void drawAtPoint(const CGPoint& point) const;
    // blendMode is a Core Graphics blend mode number; alpha the opacity.
    void drawAtPointBlendModeAlpha(const CGPoint& point, int blendMode, CGFloat alpha) const;

private:
    QImage image_;
};
