#pragma once
// The look of one tab: for each screen edge the tab picture at the current tab
// size, the tab's size in points, the descender (how far the tab reaches over
// its window) and optional animation frames. The pictures come from one
// character of a theme collection, named by the identifier; an edge without a
// picture of its own is derived from the bottom picture by turning or
// mirroring it.
//
// Pictures are QImages: source pictures ("platform images") have a point size
// equal to their pixel size; rendered tab pictures are at pixel size, and sizes
// handed out are in points (pixels divided by the screens' largest scale).
// Drawing goes into platform::GraphicsContext::current() (y up).
#include "platform/Geometry.h"
#include "themes/EdgeAnchor.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QTransform>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace platform {
class GraphicsContext;
}

// Keys of a theme's userInfo.
inline const QString kThemeDocumentBackgroundColorKey = QStringLiteral("documentBackgroundColor"); // QColor
inline const QString kThemeIconKey = QStringLiteral("icon");                                       // QImage
inline const QString kThemeLabelColorKey = QStringLiteral("labelColor");                           // int 0..7

class Theme {
public:
    // No pictures, identifier, title or userInfo; the scale from the tab-size
    // setting "HeaderWindowSize".
    Theme();
    virtual ~Theme();
    Theme(const Theme&) = delete;
    Theme& operator=(const Theme&) = delete;

    // A new theme of the same kind (a plain Theme here): scale, title, userInfo,
    // the identifier taken over without the registry check, and the four source
    // pictures with their raw descenders. Rendered pictures are not copied.
    virtual std::unique_ptr<Theme> copy() const;

    // The tab scale (0.2 to 1.0); setting it drops the rendered pictures.
    double scale() const { return scale_; }
    void setScale(double scale);
    // The scale that the tab-size setting gives: "HeaderWindowSize" x 0.008 + 0.2.
    // A stored value below 0 or above 100 is replaced by 100 (written back).
    static double scaleFromHeaderWindowSize();

    // The tab title (file or folder name); a null string is "no title".
    QString title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }
    QVariantMap userInfo() const { return userInfo_; }
    void setUserInfo(const QVariantMap& userInfo) { userInfo_ = userInfo; }

    // The character identifier. setIdentifier takes it, and reloads the
    // pictures, only when the registry holds a character of that identifier.
    QString identifier() const { return identifier_; }
    void setIdentifier(const QString& identifier);

    // Reloads the four source pictures and descenders of the identifier, with
    // userInfo's "documentBackgroundColor" (white when absent) replacing the
    // placeholder colour of SVG pictures.
    void updateThemeImage();
    // Drops the four rendered pictures.
    void releaseImages();

    // Sets one edge's source picture and raw descender (anchors 0 to 3 only).
    void setImage(const QImage& image, double descender, EdgeAnchor anchor);
    QImage sourceImageForAnchor(EdgeAnchor anchor) const;

    // Descenders in points: the raw descender of the edge times the scale.
    double descenderForBottom() const { return descenderForBottom_ * scale_; }
    double descenderForTop() const { return descenderForTop_ * scale_; }
    double descenderForLeft() const { return descenderForLeft_ * scale_; }
    double descenderForRight() const { return descenderForRight_ * scale_; }

    // The tab size in points; (0, 0) without a picture or for the sample anchor.
    virtual platform::Size sizeForAnchor(EdgeAnchor anchor) const;
    // The tab picture of an edge (pixels, caller's own copy), or a null image.
    // The plain theme ignores the width; text tabs draw to that length along
    // the edge (0 for their own length).
    virtual QImage createScaledImageForAnchor(EdgeAnchor anchor, double width) const;
    // Draws the tab for the edge into the current graphics context, centred
    // along the rectangle's width and standing on its bottom.
    virtual void drawForAnchor(EdgeAnchor anchor, const platform::Rect& rect) const;

    // The rendered pictures of the edges (rendered on first use), or null images.
    QImage headerImageForBottom() const;
    QImage headerImageForTop() const;
    QImage headerImageForLeft() const;
    QImage headerImageForRight() const;

    // The bottom picture turned for an edge (1 top, 2 left, 3 right) and
    // rendered at the scale with the tab shadow; a null image for other anchors.
    QImage generateImageForAnchor(EdgeAnchor anchor, const QImage& bottomImage) const;

    // The animation frames of the edge: maps {"image": QImage, "duration": the
    // frame's "time" value}; nothing when the character has no animation.
    std::optional<QVariantList> animatedGIFForAnchor(EdgeAnchor anchor) const;

    // The process-wide SVG placeholder colour (invalid for none). Set only
    // while updateThemeImage runs.
    static void setSVGBackgroundColor(const QColor& color);
    static QColor svgBackgroundColor();

    // The tab drawn by drawForAnchor into a new bitmap of the size (points) at
    // the screens' largest scale; a null image when it cannot be made.
    QImage createImageForAnchor(EdgeAnchor anchor, platform::Size size) const;

protected:
    // The drawn tab of the edge at the given length along it (0: the theme's
    // own size), for themes that draw their tab rather than keep a picture.
    QImage createDrawnImageForAnchor(EdgeAnchor anchor, double width) const;
    // Fills a fresh copy with this theme's state, as copy() does.
    void copyInto(Theme& target) const;
    QImage renderedImageForAnchor(EdgeAnchor anchor) const;

private:
    QImage imageForBottom_, imageForTop_, imageForRight_, imageForLeft_;
    mutable QImage headerImageForBottom_, headerImageForTop_, headerImageForLeft_, headerImageForRight_;
    double descenderForBottom_ = 0, descenderForTop_ = 0, descenderForLeft_ = 0, descenderForRight_ = 0;
    double scale_ = 1.0;
    QString title_;
    QVariantMap userInfo_;
    QString identifier_;
};

// Bitmaps larger than this many bytes (or wider or higher than
// kMaxTabBitmapSide pixels) are refused.
constexpr qint64 kMaxTabBitmapBytes = 256LL * 1024 * 1024;
constexpr qint64 kMaxTabBitmapSide = 32767;
// Whether a bitmap of that many pixels may be made; the size is computed in 64 bits.
bool isAcceptableBitmapSize(qint64 width, qint64 height);

// The image scaled by s (pixel sizes truncated), drawn through the transform
// with the tab shadow (offset one pixel down, blur 5). A quarter turn (b = +-1)
// swaps the bitmap's width and height. A null image on failure.
QImage CreateTransformedImage(const QImage& image, const QTransform& transform, float scale);

// A packed colour of the SVG renderer: red bits 0-7, green 8-15, blue 16-23,
// alpha 24-31. The placeholder 254/243/139 becomes the SVG placeholder colour
// (keeping alpha) while one is set; every other colour is answered unchanged.
quint32 SubstituteSVGPlaceholderColor(quint32 packed);
// The colour hook for the SVG renderer: the substituted colour as a QColor.
QColor CGColorFromSVGColor(quint32 packed);
// The same substitution on a QColor (for renderers that hand out QColors).
QColor SubstituteSVGPlaceholderQColor(const QColor& color);
