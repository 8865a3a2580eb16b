/*
 * Keeps a tab's source pictures for the four screen edges, renders them at the theme's scale and
 * draws them. setIdentifier loads the sources from the registry through updateThemeImage;
 * renderedImageForAnchor renders each edge when it is first asked for and keeps the result until
 * the scale or that edge's source changes. An edge without a source of its own is derived by
 * mirroring or turning another one. Sizing and drawing both go through the virtual
 * createScaledImageForAnchor, so a subclass that replaces it changes both. Pictures are in pixels
 * and layout is in points, with the largest screen scale factor between them.
 */
#include "themes/Theme.h"
#include "settings/Settings.h"

#include "platform/GraphicsContext.h"
#include "platform/Screens.h"
#include "platform/UserDefaults.h"
#include "themes/CharacterThemeEntry.h"
#include "themes/ThemeManager.h"

#include <cmath>

namespace {

// One colour shared by all themes of the process, so whoever sets it for a rendering has to clear
// it afterwards, as updateThemeImage does.
QColor& placeholderColor() {
    static QColor color; // invalid: no substitution
    return color;
}

double maximumScaleFactor() { return platform::Screens::instance().maximumScaleFactor(); }

// Affine maps of the derived edges: a rotation applied after a translation, so
// that pixel (x, y) of the scaled bottom picture (W x H) lands at
// top (W - x, H - y), left (y, W - x), right (H - y, x).
QTransform derivationTransform(EdgeAnchor anchor, double w, double h) {
    // With W = 40 and H = 30 the corner (0, 0) goes to (40, 30) at the top, (0, 40) at the left
    // and (30, 0) at the right. The bottom side of the picture, y = 0, thus becomes x = 0 at the
    // left edge and x = 30 at the right edge, so the tab always stands on its screen edge.
    switch (anchor) {
    case EdgeAnchorTop: return QTransform(-1, 0, 0, -1, w, h);
    case EdgeAnchorLeft: return QTransform(0, -1, 1, 0, 0, w);
    case EdgeAnchorRight: return QTransform(0, 1, -1, 0, h, 0);
    default: return QTransform();
    }
}

const char* animationKeyForAnchor(EdgeAnchor anchor) {
    switch (anchor) {
    case EdgeAnchorBottom: return "animationBottom";
    case EdgeAnchorTop: return "animationTop";
    case EdgeAnchorLeft: return "animationLeft";
    case EdgeAnchorRight: return "animationRight";
    default: return nullptr;
    }
}

} // namespace

bool isAcceptableBitmapSize(qint64 width, qint64 height) {
    if (width <= 0 || height <= 0) return false;
    // Limiting both sides first keeps the factors of the byte count below small. That count takes
    // 4 bytes per pixel, so 100 by 50 pixels need 20000.
    if (width > kMaxTabBitmapSide || height > kMaxTabBitmapSide) return false;
    return width * 4 * height <= kMaxTabBitmapBytes;
}

// Draws the image, scaled and then transformed, into a new bitmap of just the resulting size. A
// null result stands for an empty image, a size out of bounds or a bitmap that could not be made,
// and callers pass it on as "no picture".
QImage CreateTransformedImage(const QImage& image, const QTransform& transform, float scale) {
    if (image.isNull()) return QImage();
    const float fw = static_cast<float>(image.width()) * scale;
    const float fh = static_cast<float>(image.height()) * scale;
    // Converting a float that is not finite or too large for qint64 is undefined, so such sizes
    // end here, before the casts.
    if (!std::isfinite(fw) || !std::isfinite(fh) || fw >= 9.0e15f || fh >= 9.0e15f) return QImage();
    const qint64 sw = static_cast<qint64>(fw);
    const qint64 sh = static_cast<qint64>(fh);
    // Exact comparison works because the quarter turns from derivationTransform carry a literal 1
    // or -1 here, while the half turn and the mirror carry 0. A quarter turn swaps the sides: 40
    // by 30 becomes 30 by 40.
    const bool quarterTurn = transform.m12() == 1.0 || transform.m12() == -1.0;
    const qint64 width = quarterTurn ? sh : sw;
    const qint64 height = quarterTurn ? sw : sh;
    if (!isAcceptableBitmapSize(width, height)) return QImage();

    platform::GraphicsContext context(static_cast<int>(width), static_cast<int>(height));
    if (context.bitmap().isNull()) return QImage();
    context.concatCTM(transform);
    context.setShadow(platform::Size{0, -1}, 5);
    // The rectangle is in the coordinates before the transform, hence sw by sh and not the
    // possibly swapped bitmap size. Drawing into it does the scaling.
    context.drawImage(platform::Rect(0, 0, static_cast<double>(sw), static_cast<double>(sh)), image);
    return context.makeImage();
}

quint32 SubstituteSVGPlaceholderColor(quint32 packed) {
    const QColor& placeholder = placeholderColor();
    // Red is the lowest byte and alpha the highest. Only the exact colour 254, 243, 139 is
    // replaced, at any alpha: 0xff8bf3fe becomes 0xffffffff when the placeholder is white.
    const quint32 red = packed & 0xff, green = (packed >> 8) & 0xff, blue = (packed >> 16) & 0xff;
    if (!placeholder.isValid() || red != 254 || green != 243 || blue != 139) return packed;
    const QColor rgb = placeholder.toRgb();
    const auto byte = [](double component) {
        return static_cast<quint32>(static_cast<qint64>(component * 255.0)) & 0xff;
    };
    // The alpha comes from the input, not from the placeholder, so a translucent area stays
    // translucent in the new colour.
    return byte(rgb.redF()) | (byte(rgb.greenF()) << 8) | (byte(rgb.blueF()) << 16) | (packed & 0xff000000u);
}

QColor CGColorFromSVGColor(quint32 packed) {
    const quint32 c = SubstituteSVGPlaceholderColor(packed);
    const auto component = [](quint32 byte) { return static_cast<float>(byte) / 255.0f; };
    return QColor::fromRgbF(component(c & 0xff), component((c >> 8) & 0xff), component((c >> 16) & 0xff),
                            component((c >> 24) & 0xff));
}

QColor SubstituteSVGPlaceholderQColor(const QColor& color) {
    if (!color.isValid()) return color;
    const QColor rgb = color.toRgb();
    const quint32 packed = quint32(rgb.red()) | (quint32(rgb.green()) << 8) | (quint32(rgb.blue()) << 16) |
                           (quint32(rgb.alpha()) << 24);
    const quint32 out = SubstituteSVGPlaceholderColor(packed);
    // Answering the original object keeps its colour model and precision, which the trip through
    // 8-bit components would lose.
    if (out == packed) return color;
    return QColor(int(out & 0xff), int((out >> 8) & 0xff), int((out >> 16) & 0xff), int((out >> 24) & 0xff));
}

// ---------------------------------------------------------------------------

Theme::Theme() : scale_(scaleFromHeaderWindowSize()) {}

Theme::~Theme() = default;

double Theme::scaleFromHeaderWindowSize() {
    // Out of 0-100 it reads as 100, which is stored in its place.
    const qint64 size = settings::integerValue(QLatin1String(Settings::HeaderWindowSize));
    // Maps 0 to 0.2, 50 to 0.6 and 100 to 1.0, so even the smallest setting leaves a visible tab.
    return static_cast<double>(size) * 0.008 + 0.2;
}

void Theme::setSVGBackgroundColor(const QColor& color) { placeholderColor() = color; }

QColor Theme::svgBackgroundColor() { return placeholderColor(); }

std::unique_ptr<Theme> Theme::copy() const {
    auto theme = std::make_unique<Theme>();
    copyInto(*theme);
    return theme;
}

// Copies the state and the source pictures, but not the rendered ones: the target makes those
// itself when they are first needed.
void Theme::copyInto(Theme& target) const {
    target.setScale(scale_);
    target.setTitle(title_);
    target.setUserInfo(userInfo_);
    // Assigned directly, because setIdentifier would refuse an identifier the registry no longer
    // knows and would load the pictures again instead of copying them.
    target.identifier_ = identifier_;
    target.setImage(imageForBottom_, descenderForBottom_, EdgeAnchorBottom);
    target.setImage(imageForTop_, descenderForTop_, EdgeAnchorTop);
    target.setImage(imageForLeft_, descenderForLeft_, EdgeAnchorLeft);
    target.setImage(imageForRight_, descenderForRight_, EdgeAnchorRight);
}

void Theme::setScale(double scale) {
    scale_ = scale;
    // The rendered pictures have the old scale baked in. The sources do not depend on it and stay.
    releaseImages();
}

void Theme::releaseImages() {
    headerImageForBottom_ = QImage();
    headerImageForTop_ = QImage();
    headerImageForLeft_ = QImage();
    headerImageForRight_ = QImage();
}

void Theme::setIdentifier(const QString& identifier) {
    // An unknown identifier changes nothing: the theme keeps its former character and pictures.
    if (!ThemeManager::sharedManager()->characterWithID(identifier)) return;
    identifier_ = identifier;
    updateThemeImage();
}

void Theme::updateThemeImage() {
    ThemeManager* registry = ThemeManager::sharedManager();
    // The SVG cache keys its pictures by colour and scale as well as by file,
    // so a new colour renders anew without emptying it: emptying it here
    // would render every tab's picture again at start-up.
    releaseImages();
    const QVariant background = userInfo_.value(kThemeDocumentBackgroundColorKey);
    const QColor color = background.canConvert<QColor>() ? background.value<QColor>() : QColor();
    // Without a usable background colour in the user info the placeholder turns white. The colour
    // is set for the four lookups below only.
    setSVGBackgroundColor(color.isValid() ? color : QColor::fromRgbF(1, 1, 1, 1));
    double descender = 0;
    for (EdgeAnchor anchor : {EdgeAnchorBottom, EdgeAnchorTop, EdgeAnchorRight, EdgeAnchorLeft}) {
        const QImage image = registry->imageForThemeID(identifier_, anchor, &descender, svgBackgroundColor());
        // A null image is stored as well. It clears the former character's picture and marks the
        // edge as one to be derived.
        setImage(image, descender, anchor);
    }
    // Back to "no substitution", so that later SVG colours do not pick up this note's background.
    setSVGBackgroundColor(QColor());
}

void Theme::setImage(const QImage& image, double descender, EdgeAnchor anchor) {
    switch (anchor) {
    case EdgeAnchorBottom:
        imageForBottom_ = image;
        descenderForBottom_ = descender;
        headerImageForBottom_ = QImage();
        break;
    case EdgeAnchorTop:
        imageForTop_ = image;
        descenderForTop_ = descender;
        headerImageForTop_ = QImage();
        break;
    case EdgeAnchorLeft:
        imageForLeft_ = image;
        descenderForLeft_ = descender;
        headerImageForLeft_ = QImage();
        break;
    case EdgeAnchorRight:
        imageForRight_ = image;
        descenderForRight_ = descender;
        headerImageForRight_ = QImage();
        break;
    // The sample and "not found" have no slot, so an image for them is dropped.
    default: break;
    }
}

QImage Theme::sourceImageForAnchor(EdgeAnchor anchor) const {
    switch (anchor) {
    case EdgeAnchorBottom: return imageForBottom_;
    case EdgeAnchorTop: return imageForTop_;
    case EdgeAnchorLeft: return imageForLeft_;
    case EdgeAnchorRight: return imageForRight_;
    default: return QImage();
    }
}

// Makes an edge's picture from the bottom one. The bottom itself and values that are no edge
// answer null, since there is nothing to turn.
QImage Theme::generateImageForAnchor(EdgeAnchor anchor, const QImage& bottomImage) const {
    if (bottomImage.isNull()) return QImage();
    if (anchor != EdgeAnchorTop && anchor != EdgeAnchorLeft && anchor != EdgeAnchorRight) return QImage();
    // The transform moves by the scaled size, so it must be built with the same scale that is
    // handed to CreateTransformedImage; otherwise the turned picture would land beside its bitmap.
    const double w = bottomImage.width() * scale_;
    const double h = bottomImage.height() * scale_;
    return CreateTransformedImage(bottomImage, derivationTransform(anchor, w, h), static_cast<float>(scale_));
}

// Fills the cache on demand, although it is const. Null means "not rendered", so an edge whose
// rendering fails is tried again at each call.
QImage Theme::renderedImageForAnchor(EdgeAnchor anchor) const {
    const float s = static_cast<float>(scale_);
    switch (anchor) {
    case EdgeAnchorBottom:
        // The bottom is the base of the derivations and has no fallback: without a source it stays
        // null.
        if (headerImageForBottom_.isNull() && !imageForBottom_.isNull())
            headerImageForBottom_ = CreateTransformedImage(imageForBottom_, QTransform(), s);
        return headerImageForBottom_;
    case EdgeAnchorTop:
        if (headerImageForTop_.isNull())
            headerImageForTop_ = !imageForTop_.isNull() ? CreateTransformedImage(imageForTop_, QTransform(), s)
                                                        : generateImageForAnchor(EdgeAnchorTop, imageForBottom_);
        return headerImageForTop_;
    case EdgeAnchorLeft:
        if (headerImageForLeft_.isNull())
            headerImageForLeft_ = !imageForLeft_.isNull() ? CreateTransformedImage(imageForLeft_, QTransform(), s)
                                                          : generateImageForAnchor(EdgeAnchorLeft, imageForBottom_);
        return headerImageForLeft_;
    case EdgeAnchorRight:
        if (headerImageForRight_.isNull()) {
            if (!imageForRight_.isNull()) {
                headerImageForRight_ = CreateTransformedImage(imageForRight_, QTransform(), s);
            } else if (!imageForLeft_.isNull()) {
                // The right edge prefers a mirrored left picture to a turned bottom one. Mirroring
                // sends x to wl - x, so with wl = 30 the column at 0 goes to 30; the height is
                // unchanged.
                const double wl = imageForLeft_.width() * scale_;
                headerImageForRight_ = CreateTransformedImage(imageForLeft_, QTransform(-1, 0, 0, 1, wl, 0), s);
            } else {
                headerImageForRight_ = generateImageForAnchor(EdgeAnchorRight, imageForBottom_);
            }
        }
        return headerImageForRight_;
    default: return QImage();
    }
}

QImage Theme::headerImageForBottom() const { return renderedImageForAnchor(EdgeAnchorBottom); }
QImage Theme::headerImageForTop() const { return renderedImageForAnchor(EdgeAnchorTop); }
QImage Theme::headerImageForLeft() const { return renderedImageForAnchor(EdgeAnchorLeft); }
QImage Theme::headerImageForRight() const { return renderedImageForAnchor(EdgeAnchorRight); }

// Stored pictures have a fixed size, so the wanted width plays no part here. NoteTheme's text tabs
// do use it.
QImage Theme::createScaledImageForAnchor(EdgeAnchor anchor, double width) const {
    return renderedImageForAnchor(anchor);
}

platform::Size Theme::sizeForAnchor(EdgeAnchor anchor) const {
    const QImage picture = createScaledImageForAnchor(anchor, 0);
    if (picture.isNull()) return platform::Size{0, 0};
    const double m = maximumScaleFactor();
    // Pixels to points: at a factor of 2 a picture 80 pixels wide takes 40 points.
    return platform::Size{picture.width() / m, picture.height() / m};
}

void Theme::drawForAnchor(EdgeAnchor anchor, const platform::Rect& rect) const {
    platform::GraphicsContext* context = platform::GraphicsContext::current();
    if (!context) return;
    const QImage picture = createScaledImageForAnchor(anchor, rect.width());
    if (picture.isNull()) return;
    const double m = maximumScaleFactor();
    // Centred along the rectangle's width, in points, standing on its bottom.
    const double x = rect.minX() + (rect.width() - picture.width() / m) * 0.5;
    context->saveGState();
    // From here one unit is one picture pixel, so the position is multiplied by m again. With m =
    // 2, a rectangle from 10 with width 100 and a picture of 80 pixels, x is 10 + (100 - 40) * 0.5
    // = 40, drawn at 80 units.
    context->scaleCTM(1.0 / m, 1.0 / m);
    context->drawImage(platform::Rect(x * m, rect.minY() * m, picture.width(), picture.height()), picture);
    context->restoreGState();
}

QImage Theme::createImageForAnchor(EdgeAnchor anchor, platform::Size size) const {
    const double m = maximumScaleFactor();
    const double fw = size.width * m, fh = size.height * m;
    // Written as a negated condition so that NaN, which fails each comparison, is refused too. The
    // upper limit keeps the casts below in range.
    if (!(fw >= 1 && fh >= 1 && fw < 1e9 && fh < 1e9)) return QImage();
    const qint64 pw = static_cast<qint64>(fw);
    const qint64 ph = static_cast<qint64>(fh);
    if (!isAcceptableBitmapSize(pw, ph)) return QImage();
    platform::GraphicsContext context(static_cast<int>(pw), static_cast<int>(ph));
    if (context.bitmap().isNull()) return QImage();
    context.scaleCTM(m, m);
    platform::GraphicsContext* previous = platform::GraphicsContext::current();
    // drawForAnchor finds its target through current(), so this bitmap takes that place for the
    // call. The former context must be put back before returning: a caller may be in the middle of
    // painting, and the local context ends with this method.
    platform::GraphicsContext::setCurrent(&context);
    // The rectangle is worked back from whole pixels: 10.3 points at a factor of 2 give 20 pixels,
    // hence 10 points, and the drawing fits the bitmap exactly.
    drawForAnchor(anchor, platform::Rect(0, 0, pw / m, ph / m));
    platform::GraphicsContext::setCurrent(previous);
    return context.makeImage();
}

// Answers the frames of the character's animation for an edge, each with its image and duration.
// An edge without its own animation borrows the bottom one, turned frame by frame; nullopt means
// that the character is unknown or has neither.
std::optional<QVariantList> Theme::animatedGIFForAnchor(EdgeAnchor anchor) const {
    ThemeManager* registry = ThemeManager::sharedManager();
    const std::optional<QVariantMap> found = registry->characterWithID(identifier_);
    CharacterThemeEntry* entry = registry->characterThemeThatContainsCharacterWithID(identifier_);
    if (!found || !entry) return std::nullopt;
    const QVariantMap& character = *found;

    bool derive = false;
    QVariantList frames;
    const char* key = animationKeyForAnchor(anchor);
    if (key && character.contains(QLatin1String(key))) {
        frames = character.value(QLatin1String(key)).toList();
    } else if (character.contains(QStringLiteral("animationBottom"))) {
        frames = character.value(QStringLiteral("animationBottom")).toList();
        derive = true;
    } else {
        return std::nullopt;
    }

    QVariantList result;
    for (const QVariant& frameValue : frames) {
        const QVariantMap frame = frameValue.toMap();
        QImage image = CharacterThemeEntry::imageForName(frame.value(QStringLiteral("filename")).toString(),
                                                         entry->path());
        if (derive) image = generateImageForAnchor(anchor, image);
        // Frames that cannot be loaded or derived are left out, so the list may be shorter than
        // the stored one, or empty, which is not the same as nullopt.
        if (image.isNull()) continue;
        result.append(QVariantMap{{QStringLiteral("image"), image},
                                  {QStringLiteral("duration"), frame.value(QStringLiteral("time"))}});
    }
    return result;
}

// Renders whatever drawForAnchor paints into a bitmap. sizeForAnchor must not depend on
// createScaledImageForAnchor for a class that implements the latter with this method, or the calls
// would never end.
QImage Theme::createDrawnImageForAnchor(EdgeAnchor anchor, double width) const {
    if (anchor < EdgeAnchorBottom || anchor > EdgeAnchorRight) return QImage();
    const platform::Size size = sizeForAnchor(anchor);
    // The wanted width runs along the screen edge: for the bottom and top it replaces the width,
    // for the sides the height. At the left edge 120 gives size.width by 120, and 0 keeps the
    // tab's own length.
    if (IsTopOrBottomAnchor(anchor))
        return createImageForAnchor(anchor, platform::Size{width != 0 ? width : size.width, size.height});
    return createImageForAnchor(anchor, platform::Size{size.width, width != 0 ? width : size.height});
}
