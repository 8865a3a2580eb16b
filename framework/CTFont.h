#pragma once
// The text kit's fonts: a Core Text style font (CTFont) named by its
// PostScript name at a size in points, the platform font (NSFont) in the same
// terms, font descriptors, and KXCTFontUtils (descriptor dictionaries, the
// property-list form of a font, fonts loaded from font files with a
// process-wide cache, and the registry of file-loaded fonts by PostScript
// name).
//
// Fonts are resolved through fontconfig: a PostScript name is looked up as
// FC_POSTSCRIPT_NAME; a name that no installed font carries falls back to
// fontconfig's best match for that name as a family (so the font answers the
// PostScript name of the face that is really used). Text is measured at 72
// dots per inch, so a font of n points is n units of user space.
#include "framework/VeskExport.h"
#include "framework/VeskTypes.h"

#include <QFont>
#include <QMap>
#include <QRawFont>
#include <QString>
#include <QVariant>
#include <memory>

class VESK_EXPORT CTFont {
public:
    CTFont() = default;   // no font (null)
    bool isNull() const { return !d_; }
    explicit operator bool() const { return d_ != nullptr; }

    QString postScriptName() const;
    QString familyName() const;
    CGFloat size() const;
    // The font file the font was loaded from (empty for installed fonts
    // looked up by name).
    QString filePath() const;
    // The platform font for layout and drawing, at `size` points for a
    // 72-dpi paint device (see textDevice()).
    QFont qfont() const;
    // Typographic metrics in points.
    CGFloat ascent() const;
    CGFloat descent() const;
    CGFloat leading() const;

    // Same face and size.
    bool operator==(const CTFont& o) const;
    bool operator!=(const CTFont& o) const { return !(*this == o); }

    // A 72-dpi paint device for measuring and laying out text.
    static class QPaintDevice* textDevice();

    struct Data;

private:
    std::shared_ptr<const Data> d_;
    friend VESK_EXPORT CTFont CTFontCreateWithName(const QString&, CGFloat);
    friend VESK_EXPORT CTFont CTFontCreateCopyWithAttributes(const CTFont&, CGFloat);
    friend class KXCTFontUtils;
};

// The font of that PostScript name (or fontconfig's best match for it) at the size.
VESK_EXPORT CTFont CTFontCreateWithName(const QString& name, CGFloat size);
// The same face at another size.
VESK_EXPORT CTFont CTFontCreateCopyWithAttributes(const CTFont& font, CGFloat size);
// The system font (bold or not) at the size.
VESK_EXPORT CTFont CTFontCreateSystemFont(CGFloat size, bool bold = false);

// The platform's font, named by PostScript name.
struct VESK_EXPORT NSFont {
    QString fontName;
    CGFloat pointSize = 0;
    bool operator==(const NSFont&) const = default;

    static NSFont systemFontOfSize(CGFloat size);
    static NSFont boldSystemFontOfSize(CGFloat size);
    static NSFont fontWithNameSize(const QString& name, CGFloat size);

    // CoreTextExtension: the Core Text font of the same name and size, and back.
    CTFont createCTFont() const;
    static NSFont fontWithCTFont(const CTFont& font);
};

// Attribute keys of font descriptors and of their dictionary forms.
inline const QString kKXFontBundlePath = QStringLiteral("KXFontBundlePath");
inline const QString kKXFontSize = QStringLiteral("KXFontSize");
inline const QString kCTFontNameAttribute = QStringLiteral("NSFontNameAttribute");
inline const QString kCTFontPostScriptNameKey = QStringLiteral("CTFontPostScriptName");

// A font descriptor: a dictionary of attributes (strings by key).
struct VESK_EXPORT CTFontDescriptor {
    QMap<QString, QString> attributes;
    CGFloat size = 0;
    bool isNull() const { return attributes.isEmpty(); }
};

class VESK_EXPORT KXCTFontUtils {
public:
    KXCTFontUtils() = delete;

    static QVariantMap dictionaryFromFontDescriptor(const CTFontDescriptor& descriptor);
    // With "KXFontBundlePath" the descriptor of that file; otherwise the named
    // descriptor at 20 points.
    static CTFontDescriptor createDescriptorFromDictionary(const QVariantMap& dictionary);
    // The registry from PostScript names to descriptors of file-loaded fonts.
    static QMap<QString, CTFontDescriptor>& fontNameToDescriptor();
    // A font of the descriptor at the size: a file-loaded font through the
    // cache (the file is read once), else by name. Null when the file cannot
    // be read as a font.
    static CTFont createFontFromFontDescriptor(const CTFontDescriptor& descriptor, CGFloat size);
    static CTFontDescriptor createFontDescriptorFromPath(const QString& path);
    // { CTFontPostScriptName, KXFontSize } or, for a registered name,
    // { KXFontBundlePath, KXFontSize }; empty when the font has no name.
    static QVariantMap propertlyListRepresentationFromFont(const CTFont& font);
    // Size 18 when "KXFontSize" is 0 or missing. A "KXFontBundlePath" is
    // loaded only when it names a registered font file or a file inside the
    // application's or the framework's resources; a list with neither name
    // nor usable path gives no font.
    static CTFont createFontFromPropertlyListRepresentation(const QVariantMap& plist);

    // Number of font files read so far (the cache's misses).
    static int fontFileLoadCount();
};
