/*
 * Finds, loads and draws images. A named lookup picks the folders from the name's prefix, then
 * findImage tries file names in order and loadImage reads the first one that exists. The scale
 * becomes the image's device pixel ratio, from which size() derives points. Drawing goes to the
 * current graphics context and is skipped without a context or an image.
 */
#include "framework/UIImage.h"

#include "framework/VeskResources.h"
#include "platform/Resources.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>

namespace {

double largestScreenScale() {
    double m = 1.0;
    // Screens are asked for only when a GUI application exists; otherwise the scale stays 1.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        for (const QScreen* s : QGuiApplication::screens()) m = std::max(m, s->devicePixelRatio());
    return m;
}

QImage loadImage(const QString& path, double scale) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage img = reader.read();
    // With a scale of 2, an image 40 pixels wide measures 20 points.
    if (!img.isNull()) img.setDevicePixelRatio(scale);
    return img;
}

// Looks for base(@2x).ext in the folders; answers the image and its scale.
QImage findImage(const QStringList& folders, const QString& name) {
    const QFileInfo fi(name);
    const QString suffix = fi.suffix();
    static const QStringList kTypes = {QStringLiteral("png"), QStringLiteral("tiff"), QStringLiteral("tif"),
                                       QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("gif"),
                                       QStringLiteral("svg"), QStringLiteral("bmp")};
    const bool known = !suffix.isEmpty() && kTypes.contains(suffix.toLower());
    // Only a known image type is cut off as an extension. "icon.png" gives the base "icon", while
    // "photo.v2" stays whole and is tried as "photo.v2.png" and so on.
    const QString base = known ? name.left(name.size() - suffix.size() - 1) : name;
    const QStringList types = known ? QStringList{suffix} : kTypes;
    const bool preferDouble = largestScreenScale() > 1.0;
    for (const QString& folder : folders) {
        if (folder.isEmpty()) continue;
        const QDir dir(folder);
        for (const QString& type : types) {
            const QString single = dir.filePath(base + QLatin1Char('.') + type);
            const QString doubled = dir.filePath(base + QStringLiteral("@2x.") + type);
            if (preferDouble && QFileInfo(doubled).isFile()) return loadImage(doubled, 2.0);
            if (QFileInfo(single).isFile()) return loadImage(single, 1.0);
            if (QFileInfo(doubled).isFile()) return loadImage(doubled, 2.0);
        }
    }
    return QImage();
}

} // namespace

UIImage UIImage::imageNamed(const QString& name) {
    if (name.isEmpty()) return UIImage();
    static const QString kBundlePrefix = QStringLiteral("VeskResources.bundle/");
    if (name.startsWith(kBundlePrefix)) {
        const QString bundle = vesk_internal::resourceBundlePath();
        return UIImage(
            findImage({bundle, bundle + QStringLiteral("/Contents/Resources")}, name.mid(kBundlePrefix.size())));
    }
    const QString res = platform::resourcesPath();
    return UIImage(findImage({res + QStringLiteral("/images"), res}, name));
}

UIImage& UIImage::initWithContentsOfFile(const QString& path) {
    // Cleared first, so an empty path does not leave the previous image in place.
    image_ = QImage();
    if (!path.isEmpty()) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        image_ = reader.read();
    }
    return *this;
}

CGSize UIImage::size() const {
    if (image_.isNull()) return {};
    const QSizeF s = image_.deviceIndependentSize();
    return {s.width(), s.height()};
}

void UIImage::drawInRect(const CGRect& rect) const {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx || image_.isNull()) return;
    // Saving and restoring the state keeps the blend mode set here from affecting later drawing.
    ctx->saveGState();
    ctx->setBlendMode(platform::BlendMode::Normal);
    ctx->drawImage(rect, image_);
    ctx->restoreGState();
}

void UIImage::drawAtPoint(const CGPoint& point) const {
    drawAtPointBlendModeAlpha(point, int(platform::BlendMode::Normal), 1.0);
}

void UIImage::drawAtPointBlendModeAlpha(const CGPoint& point, int blendMode, CGFloat alpha) const {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx || image_.isNull()) return;
    const CGSize s = size();
    ctx->saveGState();
    // Checked before the cast to the enum; numbers outside the range fall back to Normal.
    const bool known = blendMode >= 0 && blendMode <= int(platform::BlendMode::PlusLighter);
    ctx->setBlendMode(known ? platform::BlendMode(blendMode) : platform::BlendMode::Normal);
    ctx->setAlpha(alpha);
    ctx->drawImage(CGRect(point.x, point.y, s.width, s.height), image_);
    ctx->restoreGState();
}
