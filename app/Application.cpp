#include "app/Application.h"

#include "app/AppWiring.h"
#include "app/BVManager.h"
#include "app/KXAppDelegate.h"
#include "app/KXApplication.h"
#include "app/PreferenceController.h"
#include "settings/Settings.h"
#include "app/SingleInstance.h"
#include "notes/KXEdgeDocumentController.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QLocalServer>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};
std::atomic<bool> quitRequested{false};
bool quitBySignal = false;

void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

// Saves every dirty document and the settings, then ends the program at
// once: with everything written there is nothing left that the windows'
// teardown would keep, and an event loop busy with a thousand tabs could
// take a second to come back. Runs on the main thread, once.
void quitForSignal() {
    if (quitBySignal) return;
    quitBySignal = true;
    saveDocumentsForQuit();
    platform::UserDefaults::standardUserDefaults().synchronize();
    QLocalServer::removeServer(SingleInstance::socketPath());
    std::fflush(nullptr);
    std::_Exit(0);
}

// Sees every event the main thread delivers: a quit asked for by a signal
// runs before the next one, however busy the event loop is (a flood of
// window-system events or timers never holds it back).
class QuitWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent*) override {
        if (quitRequested.load(std::memory_order_relaxed) && !quitBySignal) quitForSignal();
        return false;
    }
};

// SIGINT and SIGTERM stop the program the way a Quit does: dirty documents
// are saved, then the program ends. A thread of its own waits for the signal
// and tells the main thread, by a queued call (an idle loop) and by the flag
// the event filter reads (a busy one).
void installQuitSignals(QCoreApplication* app) {
    if (::pipe2(signalPipe, O_CLOEXEC) != 0) return;
    app->installEventFilter(new QuitWatch(app));
    std::thread([] {
        char c;
        while (::read(signalPipe[0], &c, 1) < 0 && errno == EINTR) {}
        quitRequested = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { quitForSignal(); }, Qt::QueuedConnection);
    }).detach();
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
}

} // namespace

void chooseWindowSystem() {
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) return;
    const bool wayland = qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ||
                         qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    if (wayland) qputenv("QT_QPA_PLATFORM", "xcb");
}

int quiverMain(int argc, char** argv) {
    chooseWindowSystem();
    bool newNote = false;
    for (int i = 1; i < argc; ++i) newNote = newNote || qstrcmp(argv[i], "--new-note") == 0;

    QApplication::setApplicationName(platform::applicationName());
    QApplication::setDesktopFileName(QStringLiteral("quiver"));
    QApplication::setQuitOnLastWindowClosed(false);
    KXApplication app(argc, argv);

    SingleInstance instance;
    if (instance.handOverToRunningInstance(newNote ? "new-note" : "reopen")) return 0;

    installQuitSignals(&app);

    // The default settings go in before anything reads them.
    settings::installDefaults();
    PreferenceController::sharedPreferenceController();

    // Any way out of the event loop (a signal, the session ending) saves,
    // rescue of unsaved text included, once: first, before the window
    // controllers hear it, so that nothing they save then asks a person.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [] { saveDocumentsForQuit(); });

    // The shared document controller opens every note and folder record and
    // docks their tabs. It goes before the application object does.
    const std::unique_ptr<KXEdgeDocumentController> documents = startDocumentController();

    // The tray menu, the shortcuts, the first-run window and the notices.
    KXAppDelegate delegate;
    QObject::connect(&instance, &SingleInstance::messageReceived, &delegate, &KXAppDelegate::handleMessage);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate,
                     [&delegate] { delegate.applicationWillTerminate(); });
    delegate.applicationDidFinishLaunching();
    if (newNote) delegate.addNewNote();

    BVManager manager;
    platform::logLine(QStringLiteral("%1 %2").arg(manager.displayName(), manager.versionString()));

    const int status = app.exec();
    platform::UserDefaults::standardUserDefaults().synchronize();
    return status;
}
