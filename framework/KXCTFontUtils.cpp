/*
 * Converts fonts to and from descriptors and property lists, and loads fonts from files. Reading a
 * property list checks the stored path first, then goes through createFontFromFontDescriptor(),
 * which uses the file cache for a path and a lookup by name otherwise. Two process-wide tables are
 * involved: the cache of loaded fonts by path, and the registry by PostScript name, which decides
 * whether a font is written as a path or a name and which paths may be read back.
 */
#include "framework/KXCTFontUtils.h"

#include "framework/VeskResources.h"
#include "platform/Resources.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <cmath>

namespace {

QHash<QString, CTFont>& customFonts() {
    static QHash<QString, CTFont> cache;
    return cache;
}
int g_fontFileLoads = 0;

// Canonical paths resolve symbolic links and "..", and are empty for files that do not exist,
// which therefore count as outside. The added slash makes the match end at a folder boundary:
// "/app/res2/a.ttf" is not inside "/app/res".
bool isInside(const QString& path, const QString& folder) {
    if (folder.isEmpty()) return false;
    const QString f = QDir::cleanPath(QFileInfo(folder).canonicalFilePath());
    const QString p = QDir::cleanPath(QFileInfo(path).canonicalFilePath());
    return !f.isEmpty() && !p.isEmpty() && p.startsWith(f + QLatin1Char('/'));
}

// A stored font path is followed only to a registered font file or into our
// own resources: a stored document must not make us open arbitrary files.
bool pathIsTrusted(const QString& path) {
    // Registered paths are compared as written, so another spelling of the same file has to pass
    // the folder test instead. The path must not be empty, because a descriptor without a path
    // reads as an empty string here.
    for (const CTFontDescriptor& d : KXCTFontUtils::fontNameToDescriptor())
        if (d.attributes.value(kKXFontBundlePath) == path) return true;
    return isInside(path, vesk_internal::resourceBundlePath()) || isInside(path, platform::resourcesPath());
}

} // namespace

int KXCTFontUtils::fontFileLoadCount() { return g_fontFileLoads; }

// Copies the path and the name where present. The size is not written, so reading the dictionary
// back gives 20 for a name and 0 for a path.
QVariantMap KXCTFontUtils::dictionaryFromFontDescriptor(const CTFontDescriptor& descriptor) {
    QVariantMap m;
    if (descriptor.attributes.contains(kKXFontBundlePath))
        m.insert(kKXFontBundlePath, descriptor.attributes.value(kKXFontBundlePath));
    if (descriptor.attributes.contains(kCTFontNameAttribute))
        m.insert(kCTFontNameAttribute, descriptor.attributes.value(kCTFontNameAttribute));
    return m;
}

// The path key wins by being present, even when a name is there too. With neither key the result
// is a null descriptor that still has size 20.
CTFontDescriptor KXCTFontUtils::createDescriptorFromDictionary(const QVariantMap& dictionary) {
    if (dictionary.contains(kKXFontBundlePath))
        return createFontDescriptorFromPath(dictionary.value(kKXFontBundlePath).toString());
    CTFontDescriptor d;
    const QString name = dictionary.value(kCTFontNameAttribute).toString();
    if (!name.isEmpty()) d.attributes.insert(kCTFontNameAttribute, name);
    d.size = 20;
    return d;
}

// Loading a font file does not enter it here; entries are added through the returned reference.
QMap<QString, CTFontDescriptor>& KXCTFontUtils::fontNameToDescriptor() {
    static QMap<QString, CTFontDescriptor> registry;
    return registry;
}

CTFontDescriptor KXCTFontUtils::createFontDescriptorFromPath(const QString& path) {
    CTFontDescriptor d;
    d.attributes.insert(kKXFontBundlePath, path);
    return d;
}

CTFont KXCTFontUtils::createFontFromFontDescriptor(const CTFontDescriptor& descriptor, CGFloat size) {
    const QString path = descriptor.attributes.value(kKXFontBundlePath);
    if (path.isEmpty()) return CTFontCreateWithName(descriptor.attributes.value(kCTFontNameAttribute), size);
    auto& cache = customFonts();
    // The cache keeps one font per path, at the size first asked for. After a load at 18, a
    // request for 24 copies the cached font at 24 without reading the file.
    if (auto it = cache.constFind(path); it != cache.constEnd()) return CTFontCreateCopyWithAttributes(*it, size);
    // Counted before the attempt, so failures count too. A failed load is not cached, and the next
    // request tries the file again.
    ++g_fontFileLoads;
    const CTFont font = CTFontCreateWithFontFile(path, size);
    if (font.isNull()) return {};
    cache.insert(path, font);
    return font;
}

QVariantMap KXCTFontUtils::propertlyListRepresentationFromFont(const CTFont& font) {
    if (font.isNull()) return {};
    const float size = float(font.size());
    const QString name = font.postScriptName();
    const auto& registry = fontNameToDescriptor();
    // A registered font is stored by its path, since its name alone need not be known to the
    // system when the list is read back.
    if (auto it = registry.constFind(name); it != registry.constEnd() && !name.isEmpty())
        return {{kKXFontBundlePath, it->attributes.value(kKXFontBundlePath)}, {kKXFontSize, double(size)}};
    if (name.isEmpty()) return {};
    return {{kCTFontPostScriptNameKey, name}, {kKXFontSize, double(size)}};
}

CTFont KXCTFontUtils::createFontFromPropertlyListRepresentation(const QVariantMap& plist) {
    float size = plist.value(kKXFontSize).toFloat();
    // Text that is not a number converts to 0 and so also becomes 18, as do infinities and NaN.
    if (size == 0 || !std::isfinite(size)) size = 18;
    const QString path = plist.value(kKXFontBundlePath).toString();
    // A path that is refused falls through to the name below. Once accepted, the path decides: if
    // its file fails to load, the result is a null font and the name is not tried.
    if (!path.isEmpty() && pathIsTrusted(path))
        return createFontFromFontDescriptor(createFontDescriptorFromPath(path), size);
    const QString name = plist.value(kCTFontPostScriptNameKey).toString();
    if (name.isEmpty()) return {};
    return CTFontCreateWithName(name, size);
}
