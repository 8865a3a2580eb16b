#pragma once
// The application object: Qt's application plus the link actions that open
// outside pages. Every address is a setting of the build or a value of the
// string table, and only web addresses (https, http) are ever opened: never
// a local file, a program or an application entry.
#include <QApplication>
#include <QUrl>

class KXApplication : public QApplication {
    Q_OBJECT
public:
    KXApplication(int& argc, char** argv);

    // Opens the address in the browser when it is an https or http address
    // (platform::openWebAddress); false (and nothing opened) for any other.
    static bool openLink(const QUrl& url);

    // The link actions.
    static void showiOSVersion();
    static void downloadiPhoneVersion(); // also stores "DownloadedIOSVersion"
    static void showWebsite();           // string table "BRENVALE_WEBSITE"
    static void getDropbox();
    static void showHelp();        // string table "QVR_VIDEO_PATH"
    static void showMacAppStore(); // the store page of BVManager
};
