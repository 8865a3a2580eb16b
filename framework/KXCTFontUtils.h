#pragma once
// KXCTFontUtils: font descriptors and their dictionaries, the property-list
// form of a font, fonts loaded from font files with a process-wide cache, and
// the registry of file-loaded fonts by PostScript name.
#include "framework/CTFont.h"
#include "framework/VeskExport.h"
#include "framework/VeskTypes.h"

#include <QMap>
#include <QString>
#include <QVariant>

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
