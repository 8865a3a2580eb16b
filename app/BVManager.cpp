/*
 * Reads the application's property lists afresh at each call and turns their entries into strings,
 * an icon image and web addresses. The folder path is the only state, so an edited list shows up
 * at the next call. Store addresses take two lookups: the bundle identifier picks an entry of
 * BrenvaleApps.plist, and that entry's identifier then fills a template taken from Info.plist.
 */
#include "app/BVManager.h"

#include "platform/PropertyList.h"
#include "platform/Resources.h"

#include <QFileInfo>

BVManager::BVManager(const QString& resourcesFolder)
    : folder_(resourcesFolder.isEmpty() ? platform::resourcesPath() : resourcesFolder) {}

QVariantMap BVManager::info() const {
    return platform::readPropertyListFile(folder_ + QStringLiteral("/Info.plist")).toMap();
}

QString BVManager::infoString(const char* key) const {
    const QVariant v = info().value(QLatin1String(key));
    // A value of another type, such as a number, counts as absent; it is not converted.
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

QString BVManager::displayName() const { return infoString("CFBundleDisplayName"); }
QString BVManager::bundleName() const { return infoString("CFBundleName"); }
QString BVManager::bundleID() const { return infoString("CFBundleIdentifier"); }
QString BVManager::copyrightString() const { return infoString("NSHumanReadableCopyright"); }

QString BVManager::versionString() const {
    // One read serves both values, so they belong together. Unlike infoString, toString() also
    // takes numbers, and a missing value leaves its place blank: with neither present the result
    // is "Version  ()".
    const QVariantMap i = info();
    return QStringLiteral("Version %1 (%2)")
        .arg(i.value(QStringLiteral("CFBundleShortVersionString")).toString(),
             i.value(QStringLiteral("CFBundleVersion")).toString());
}

QImage BVManager::appIcon() const {
    const QString name = infoString("CFBundleIconFile");
    if (name.isEmpty()) return {};
    // The entry names the image without its extension, and png wins over svg. The first file that
    // exists decides: if it cannot be decoded, the answer is a null image and the other extension
    // is not tried.
    for (const char* ext : {"png", "svg"}) {
        const QString path = folder_ + QStringLiteral("/images/") + name + QLatin1Char('.') + QLatin1String(ext);
        if (QFileInfo::exists(path)) return QImage(path);
    }
    return {};
}

QString BVManager::productAppleID() const {
    const QString id = bundleID();
    if (id.isEmpty()) return {};
    const QVariantList apps = platform::readPropertyListFile(folder_ + QStringLiteral("/BrenvaleApps.plist")).toList();
    for (const QVariant& entry : apps) {
        const QVariantMap app = entry.toMap();
        if (app.value(QStringLiteral("Bundle ID")).toString() == id) {
            // The first entry with this bundle identifier decides. If its "Apple ID" is not a
            // string the answer is null, even if a later entry would match too.
            const QVariant appleID = app.value(QStringLiteral("Apple ID"));
            return appleID.typeId() == QMetaType::QString ? appleID.toString() : QString();
        }
    }
    return {};
}

// Every store address is a web page here: there is no store application to
// hand a store-scheme address to, so a template that does not form an https
// address answers no address.
QUrl BVManager::storeURL(const char* templateKey) const {
    const QString appleID = productAppleID();
    const QString pattern = infoString(templateKey);
    if (appleID.isEmpty() || pattern.isEmpty()) return {};
    const QUrl url(pattern.arg(appleID));
    return url.scheme() == QLatin1String("https") ? url : QUrl();
}

QUrl BVManager::macAppStoreURL() const { return storeURL("QuiverStoreAppURLTemplate"); }
QUrl BVManager::macAppStoreInSafariURL() const { return storeURL("QuiverStoreWebURLTemplate"); }
QUrl BVManager::storeReviewURL() const { return storeURL("QuiverStoreReviewURLTemplate"); }

QUrl BVManager::webAddress(const char* key) const {
    const QUrl url(infoString(key));
    // A missing entry gives an empty address, whose scheme is empty, so it fails this test as an
    // http address does.
    return url.scheme() == QLatin1String("https") ? url : QUrl();
}

QUrl BVManager::appsFromUs() const { return webAddress("QuiverAppsFromUsURL"); }
QUrl BVManager::themeEditorURL() const { return webAddress("QuiverThemeEditorURL"); }
QUrl BVManager::themesWebURL() const { return webAddress("QuiverThemesWebURL"); }
