#pragma once
// Facts about the running application, read afresh from its resources at every
// call: the information dictionary "Info.plist" and the list "BrenvaleApps.plist".
#include <QImage>
#include <QString>
#include <QUrl>
#include <QVariantMap>

class BVManager {
public:
    // The application's own resources, or another folder laid out the same way.
    explicit BVManager(const QString& resourcesFolder = QString());

    QString displayName() const;     // "CFBundleDisplayName", null when absent
    QString bundleName() const;      // "CFBundleName"
    QString bundleID() const;        // "CFBundleIdentifier"
    QImage appIcon() const;          // the named image of "CFBundleIconFile"
    QString versionString() const;   // "Version %@ (%@)"
    QString copyrightString() const; // "NSHumanReadableCopyright"

    QString productAppleID() const;      // store identifier of this application, or null
    QUrl macAppStoreURL() const;         // store page, or empty
    QUrl macAppStoreInSafariURL() const; // web page of the same, or empty
    QUrl storeReviewURL() const;         // review page, or empty
    QUrl storeLinkURL() const { return storeReviewURL(); }
    QUrl appsFromUs() const;     // page listing all our applications
    QUrl themeEditorURL() const; // the theme editor's page, or empty
    QUrl themesWebURL() const;   // a web page of themes, or empty

private:
    QVariantMap info() const;
    QString infoString(const char* key) const;
    QUrl storeURL(const char* templateKey) const;
    QUrl webAddress(const char* key) const; // an https address of the build, or empty
    QString folder_;
};
