/*
 * Turns each link action into a URL, taken from a build constant, the string table or BVManager,
 * and passes it to openLink, the one way out to the browser.
 */
#include "app/KXApplication.h"

#include "app/BVManager.h"
#include "settings/Settings.h"
#include "platform/FileManager.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/UserDefaults.h"

#include "BuildInfo.h"

KXApplication::KXApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool KXApplication::openLink(const QUrl& url) {
    if (platform::openWebAddress(url)) return true;
    // An empty URL is refused without a log line; only a real address that was turned down is
    // recorded.
    if (!url.isEmpty())
        platform::logLine(QStringLiteral("** not a web address, not opened: %1 **").arg(url.toString()));
    return false;
}

void KXApplication::showiOSVersion() { openLink(QUrl(QStringLiteral(QUIVER_PHONE_APP_URL))); }

void KXApplication::downloadiPhoneVersion() {
    showiOSVersion();
    // Stored whatever openLink returned, so it records the request and not a successful opening.
    settings::store().setBool(true, QLatin1String(Settings::DownloadedIOSVersion));
}

void KXApplication::showWebsite() { openLink(QUrl(platform::localizedString(QStringLiteral("BRENVALE_WEBSITE")))); }

void KXApplication::getDropbox() { openLink(QUrl(QStringLiteral(QUIVER_DROPBOX_URL))); }

void KXApplication::showHelp() { openLink(QUrl(platform::localizedString(QStringLiteral("QVR_VIDEO_PATH")))); }

void KXApplication::showMacAppStore() { openLink(BVManager().macAppStoreURL()); }
