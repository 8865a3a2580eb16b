#pragma once
// The application object: Qt's application plus the link actions that open
// outside pages. Every address is a setting of the build or a value of the
// string table, and only web addresses (https, http) are ever opened: never
// a local file, a program or an application entry.
#include "platform/Service.h"

#include <QApplication>
#include <QUrl>

// Opens a web address in the user's browser: a process-wide service, so that
// tests record what would be opened.
class LinkOpener {
    QUIVER_SERVICE(LinkOpener)
public:
    virtual ~LinkOpener() = default;
    virtual bool openUrl(const QUrl& url) = 0;
};

class KXApplication : public QApplication {
    Q_OBJECT
public:
    KXApplication(int& argc, char** argv);

    // Opens the address when it is an https or http address; false (and
    // nothing opened) for any other.
    static bool openLink(const QUrl& url);
    static bool isWebAddress(const QUrl& url);

    // The link actions.
    static void showiOSVersion();
    static void downloadiPhoneVersion(); // also stores "DownloadedIOSVersion"
    static void showWebsite();           // string table "BRENVALE_WEBSITE"
    static void getDropbox();
    static void showHelp();        // string table "QVR_VIDEO_PATH"
    static void showMacAppStore(); // the store page of BVManager
};
