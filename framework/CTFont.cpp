/*
 * Turns font names into shared CTFont values measured at 72 dots per inch. A name passes through
 * fontconfig lookups to a Face, and makeData builds the QFont and its metrics from that;
 * CTFontCreateWithName keeps both results in static caches that belong to the main thread. Copies
 * at another size clone the data without a new lookup, and fonts from files are built afresh on
 * each call. NSFont carries just a name and a size, so converting it to a CTFont goes through the
 * name lookup again.
 */
#include "framework/CTFont.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <fontconfig/fontconfig.h>

#include <optional>

// Copies of a CTFont share one Data through a pointer to const, so everything except the lazily
// made format must be set before the font is handed out.
struct CTFont::Data {
    QString postScriptName;
    QString family;
    QString style;
    QString filePath;
    CGFloat size = 0;
    QFont font;
    CGFloat ascent = 0, descent = 0, leading = 0;
    // The font as a text format, made when first asked for (main thread).
    mutable std::optional<QTextCharFormat> format;
};

namespace {

// The setters take whole dots per metre, so 2834.65 is rounded to 2835, which gives 72.009 dots
// per inch.
constexpr int kDotsPerMeterAt72Dpi = 2835; // 72 / 0.0254

// Validity rests on the family alone: a face without a PostScript name is still usable, and
// CTFontCreateWithName gives it the requested name.
struct Face {
    QString postScriptName, family, style, file;
    bool valid() const { return !family.isEmpty(); }
};

QString fcString(FcPattern* p, const char* object) {
    FcChar8* s = nullptr;
    if (FcPatternGetString(p, object, 0, &s) != FcResultMatch || !s) return {};
    // The string belongs to the pattern. It is copied here, so callers may destroy the pattern
    // afterwards.
    return QString::fromUtf8(reinterpret_cast<const char*>(s));
}

Face faceOf(FcPattern* p) {
    return {fcString(p, FC_POSTSCRIPT_NAME), fcString(p, FC_FAMILY), fcString(p, FC_STYLE), fcString(p, FC_FILE)};
}

// The installed face whose PostScript name is `name`.
Face faceByPostScriptName(const QString& name) {
    FcInit();
    const QByteArray utf8 = name.toUtf8();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(utf8.constData()));
    // The listed patterns carry just the properties named here, so each one that faceOf reads must
    // be in this set or it comes back empty.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, FC_POSTSCRIPT_NAME, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    Face face;
    if (set && set->nfont > 0) face = faceOf(set->fonts[0]);
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return face;
}

// fontconfig's best match for a family name ("Helvetica") or, with
// `parse`, for a pattern of our own ("sans-serif:weight=bold"). Names from
// stored texts are never parsed as patterns.
Face faceByMatch(const QString& name, bool parse = false) {
    FcInit();
    const QByteArray utf8 = name.toUtf8();
    FcPattern* pattern = nullptr;
    if (parse) {
        pattern = FcNameParse(reinterpret_cast<const FcChar8*>(utf8.constData()));
    } else {
        pattern = FcPatternCreate();
        // Added as a plain value, a name keeps characters such as ':' or '-' that FcNameParse
        // would take as pattern syntax.
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.constData()));
    }
    if (!pattern) return {};
    // FcFontMatch expects a pattern that has been through both substitutions, so they come before
    // it.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    Face face;
    if (match) {
        face = faceOf(match);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return face;
}

// The first face of a font file.
Face faceOfFile(const QString& path) {
    FcInit();
    const QByteArray native = QFile::encodeName(path);
    int count = 0;
    FcPattern* p = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(native.constData()), 0, nullptr, &count);
    if (!p) return {};
    Face face = faceOf(p);
    FcPatternDestroy(p);
    face.file = path;
    return face;
}

// A given qtFamily changes only the family the QFont asks for; family() data keeps fontconfig's
// name. A size that is zero, negative or NaN becomes 12, and filePath stays empty for the caller
// to fill.
std::shared_ptr<CTFont::Data> makeData(const Face& face, CGFloat size, const QString& qtFamily) {
    auto d = std::make_shared<CTFont::Data>();
    d->postScriptName = face.postScriptName;
    d->family = face.family;
    d->style = face.style;
    d->size = size > 0 ? size : 12.0;
    QFont font(qtFamily.isEmpty() ? face.family : qtFamily);
    if (!face.style.isEmpty()) font.setStyleName(face.style);
    font.setPointSizeF(d->size);
    font.setKerning(true);
    font.setHintingPreference(QFont::PreferNoHinting);
    d->font = font;
    const QFontMetricsF fm(font, CTFont::textDevice());
    d->ascent = fm.ascent();
    d->descent = fm.descent();
    d->leading = fm.leading();
    return d;
}

} // namespace

QPaintDevice* CTFont::textDevice() {
    // Made on the first call and kept until the program ends, so layouts and metrics may hold the
    // pointer for any length of time.
    static QImage* device = [] {
        auto* image = new QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        image->setDotsPerMeterX(kDotsPerMeterAt72Dpi);
        image->setDotsPerMeterY(kDotsPerMeterAt72Dpi);
        return image;
    }();
    return device;
}

QString CTFont::postScriptName() const { return d_ ? d_->postScriptName : QString(); }
QString CTFont::familyName() const { return d_ ? d_->family : QString(); }
CGFloat CTFont::size() const { return d_ ? d_->size : 0; }
QString CTFont::filePath() const { return d_ ? d_->filePath : QString(); }
QFont CTFont::qfont() const { return d_ ? d_->font : QFont(); }
QTextCharFormat CTFont::textFormat() const {
    if (!d_) return {};
    if (!d_->format) {
        QTextCharFormat f;
        f.setFont(d_->font, QTextCharFormat::FontPropertiesAll);
        d_->format = f;
    }
    return *d_->format;
}
CGFloat CTFont::ascent() const { return d_ ? d_->ascent : 0; }
CGFloat CTFont::descent() const { return d_ ? d_->descent : 0; }
CGFloat CTFont::leading() const { return d_ ? d_->leading : 0; }

bool CTFont::operator==(const CTFont& o) const {
    // This also makes two null fonts equal; past the next line both sides have data.
    if (d_ == o.d_) return true;
    if (!d_ || !o.d_) return false;
    return d_->postScriptName == o.d_->postScriptName && d_->family == o.d_->family && d_->style == o.d_->style &&
           d_->size == o.d_->size && d_->filePath == o.d_->filePath;
}

CTFont CTFontCreateWithName(const QString& name, CGFloat size) {
    static QHash<QString, Face> faces; // resolved names, main thread only
    auto it = faces.find(name);
    if (it == faces.end()) {
        Face face = name.isEmpty() ? Face() : faceByPostScriptName(name);
        if (!face.valid()) face = faceByMatch(name.isEmpty() ? QStringLiteral("sans-serif") : name);
        if (face.postScriptName.isEmpty()) face.postScriptName = name;
        // Clearing must come before the insertion, since it would invalidate the iterator used
        // below.
        if (faces.size() >= 1024) faces.clear(); // stored texts may name any number of fonts
        it = faces.insert(name, face);
    }
    CTFont font;
    // A failed lookup is cached as an invalid face too, so asking again returns a null font
    // without another search.
    if (!it->valid()) return font;
    // Fonts are values: one per name and size is made and then shared.
    static QHash<QPair<QString, double>, CTFont> made;
    // The size is keyed as asked: 0 and 12 get separate entries, though the two fonts compare
    // equal.
    const QPair<QString, double> key{name, size};
    if (auto m = made.constFind(key); m != made.constEnd()) return *m;
    font.d_ = makeData(*it, size, QString());
    // Fonts already handed out survive this, as each holds its own reference to its data.
    if (made.size() >= 4096) made.clear();
    made.insert(key, font);
    return font;
}

CTFont CTFontCreateCopyWithAttributes(const CTFont& font, CGFloat size) {
    if (!font.d_) return {};
    auto d = std::make_shared<CTFont::Data>(*font.d_);
    d->size = size > 0 ? size : 12.0;
    d->font.setPointSizeF(d->size);
    // The cloned format still carries the old size, so it is dropped and made again on demand.
    d->format.reset();
    const QFontMetricsF fm(d->font, CTFont::textDevice());
    d->ascent = fm.ascent();
    d->descent = fm.descent();
    d->leading = fm.leading();
    CTFont copy;
    copy.d_ = d;
    return copy;
}

CTFont CTFontCreateSystemFont(CGFloat size, bool bold) {
    // Both names are resolved once per process; later calls reach the font through the caches of
    // CTFontCreateWithName.
    static const QString regular = faceByMatch(QStringLiteral("sans-serif"), true).postScriptName;
    static const QString boldName = faceByMatch(QStringLiteral("sans-serif:weight=bold"), true).postScriptName;
    return CTFontCreateWithName(bold ? boldName : regular, size);
}

NSFont NSFont::systemFontOfSize(CGFloat size) { return NSFont::fontWithCTFont(CTFontCreateSystemFont(size, false)); }
NSFont NSFont::boldSystemFontOfSize(CGFloat size) { return NSFont::fontWithCTFont(CTFontCreateSystemFont(size, true)); }
NSFont NSFont::fontWithNameSize(const QString& name, CGFloat size) { return {name, size}; }
CTFont NSFont::createCTFont() const { return CTFontCreateWithName(fontName, pointSize); }
NSFont NSFont::fontWithCTFont(const CTFont& font) {
    if (font.isNull()) return {};
    return {font.postScriptName(), font.size()};
}

CTFont CTFontCreateWithFontFile(const QString& path, CGFloat size) {
    Face face = faceOfFile(path);
    if (!face.valid()) return {};
    const int id = QFontDatabase::addApplicationFont(path);
    // Qt may know the font by another family name than fontconfig reports, so the QFont is built
    // with Qt's own.
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    if (families.isEmpty()) return {};
    CTFont font;
    auto d = makeData(face, size, families.first());
    // The path takes part in equality, so a font from a file differs from an installed one of the
    // same name and size.
    d->filePath = path;
    font.d_ = d;
    return font;
}
