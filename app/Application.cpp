#include "app/Application.h"

#include "app/AppWiring.h"
#include "app/BVManager.h"
#include "app/PreferenceController.h"
#include "settings/Settings.h"
#include "app/SingleInstance.h"
#include "notes/KXEdgeDocumentController.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

// SIGINT and SIGTERM stop the program the way a Quit does: dirty documents
// are saved while the event loop still runs, then the loop ends.
void installQuitSignals(QObject* owner) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [] {
        char c;
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &c, 1);
        saveDocumentsForQuit();
        // exit(), not quit(): a quit first asks every window to close, and
        // docked windows refuse (they leave the screen only when ordered out).
        QCoreApplication::exit(0);
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
}

} // namespace

int quiverMain(int argc, char** argv) {
    QApplication::setApplicationName(platform::applicationName());
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication app(argc, argv);

    SingleInstance instance;
    if (instance.handOverToRunningInstance("reopen")) return 0;

    installQuitSignals(&app);

    // The default settings go in before anything reads them.
    settings::installDefaults();
    PreferenceController::sharedPreferenceController();

    // The shared document controller opens every note and folder record and
    // docks their tabs. It goes before the application object does.
    const std::unique_ptr<KXEdgeDocumentController> documents = startDocumentController();

    BVManager manager;
    platform::logLine(QStringLiteral("%1 %2").arg(manager.displayName(), manager.versionString()));

    const int status = app.exec();
    platform::UserDefaults::standardUserDefaults().synchronize();
    return status;
}
