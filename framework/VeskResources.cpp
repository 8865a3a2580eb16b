/*
 * Derives the resource bundle's place from the address of a function in the loaded library, then
 * finds files and localized strings inside it. The exported string functions share one lookup and
 * differ only in the table they name. No path or string is cached here, so a call sees the disk as
 * it is then.
 */
#include "framework/VeskResources.h"

#include "platform/Resources.h"

#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>

namespace vesk_internal {

QString resourceBundlePath() {
    // The folder of this library, whatever the executable that loaded it.
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&resourceBundlePath), &info) == 0 || !info.dli_fname) return QString();
    const QFileInfo lib(QFile::decodeName(info.dli_fname));
    return lib.absoluteDir().filePath(QStringLiteral("VeskResources.bundle"));
}

QString resourceBundleFile(const QString& relativePath) {
    const QDir bundle(resourceBundlePath());
    // The first match wins: a.png in the bundle's own folder hides Contents/Resources/a.png. A
    // folder of that name is passed over.
    for (const QString& sub : {QString(), QStringLiteral("Contents/Resources/"), QStringLiteral("en.lproj/")}) {
        const QString p = bundle.filePath(sub + relativePath);
        if (QFileInfo(p).isFile()) return p;
    }
    return QString();
}

} // namespace vesk_internal

namespace {
QString lookup(const QString& key, const QString& table) {
    // The bundle is looked up anew at every call.
    const QString bundle = vesk_internal::resourceBundlePath();
    if (bundle.isEmpty() || !QFileInfo(bundle).isDir()) return QString();
    const QString value = platform::localizedStringInFolder(bundle, key, table);
    // Only a null value falls back to the key; an empty, non-null one is returned unchanged.
    return value.isNull() ? key : value;
}
} // namespace

QString VeskLocalizable(const QString& key) { return lookup(key, QStringLiteral("VeskLocalizable")); }
QString VeskEmojiLocalizable(const QString& key) { return lookup(key, QStringLiteral("Emoji")); }
