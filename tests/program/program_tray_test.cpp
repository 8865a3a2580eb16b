// Quiver's menu in a real status area: an XEmbed tray (trayer) on a virtual
// X display; the tray icon is clicked, a word is typed into the menu's search
// field, and the note holding it opens.
#include "X11Test.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <csignal>

namespace {

using testing_support::pollUntil;

TEST(ProgramTray, UnderXvfb) {
    testing_support::runUnderXvfb(QStringLiteral("ProgramTrayInner.*"), QStringLiteral("2720x1024"));
}

#ifdef QUIVER_TEST_XCB

QString tool(const char* name) { return QStringLiteral(QUIVER_BUILD_DIR "/bin/") + QLatin1String(name); }

class ProgramTrayInner : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing_support::isX11InnerRun()) GTEST_SKIP() << "runs only under Xvfb (see ProgramTray.UnderXvfb)";
        if (!testing_support::haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
        if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
            GTEST_SKIP() << "trayer is not installed: no status area to dock in";
        ASSERT_TRUE(x_.load());
        testing_support::startCompositorIfAsked();
        ASSERT_EQ(QProcess::execute(tool("xmonitors"), {"1440x900+0+0", "1280x1024+1440+0"}), 0);
    }
    void TearDown() override {
        for (QProcess* p : {&quiver_, &trayer_}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->kill();
            p->waitForFinished(5000);
        }
    }

    int openNotes() {
        int n = 0;
        for (const auto& [window, frame] : x_.viewableWindows()) n += frame.height() > 200 && frame.width() < 600;
        return n;
    }

    std::optional<QRect> windowWhere(const std::function<bool(const QRect&)>& test) {
        for (const auto& [window, frame] : x_.viewableWindows())
            if (test(frame)) return frame;
        return std::nullopt;
    }

    testing_support::X11 x_;
    QProcess trayer_;
    QProcess quiver_;
};

TEST_F(ProgramTrayInner, TheTrayIconsSearchFieldOpensTheNoteHoldingTheWord) {
    // The tray at the top right of the primary screen.
    trayer_.start(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                                             "24", "--SetDockType", "true", "--transparent", "false"});
    ASSERT_TRUE(trayer_.waitForStarted());
    ASSERT_TRUE(
        pollUntil([&] { return windowWhere([](const QRect& r) { return r.right() == 1439 && r.top() == 0; }); }, 10))
        << "trayer did not come up";

    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    const QString documents = data + QStringLiteral("/Quiver");
    QDir(documents).removeRecursively();
    QDir(data + QStringLiteral("/Quiver Folders")).removeRecursively();
    const QString docked = qEnvironmentVariable("HOME") + QStringLiteral("/Projects");
    QDir().mkpath(docked + QStringLiteral("/Drafts"));
    ASSERT_EQ(QProcess::execute(tool("makefixture"), {documents, data + QStringLiteral("/Quiver Folders"), docked}), 0);
    const int before = int(x_.viewableWindows().size());
    quiver_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    quiver_.start(tool("Quiver"), {});
    ASSERT_TRUE(quiver_.waitForStarted());
    ASSERT_TRUE(pollUntil([&] { return int(x_.viewableWindows().size()) - before >= 9; }, 30));
    pollUntil([] { return false; }, 1.5); // the icon docks; the welcome window comes

    // The tray grows by the icon: it spans 24 points once Quiver docked.
    const std::optional<QRect> tray = windowWhere(
        [](const QRect& r) { return r.right() == 1439 && r.top() == 0 && r.height() <= 30; });
    ASSERT_TRUE(tray);
    const QPoint icon(tray->right() - 11, tray->top() + 12);
    ASSERT_TRUE(
        testing_support::xdotool({"mousemove", QString::number(icon.x()), QString::number(icon.y()), "click", "1"}));
    std::optional<QRect> menu;
    ASSERT_TRUE(pollUntil(
        [&] {
            menu = windowWhere([&](const QRect& r) {
                return r.top() >= 20 && r.top() <= 40 && r.right() >= 1300 && r.height() > 100;
            });
            return menu.has_value();
        },
        5))
        << "the status menu did not open under the tray icon";

    // The search field is the menu's first item.
    ASSERT_TRUE(testing_support::xdotool(
        {"mousemove", QString::number(menu->center().x()), QString::number(menu->top() + 15), "click", "1"}));
    pollUntil([] { return false; }, 0.5);
    const int open = openNotes();
    ASSERT_TRUE(testing_support::xdotool({"type", "--delay", "40", "bread"}));
    // "Groceries" holds the word: it opens (a window taller than any tab).
    EXPECT_TRUE(pollUntil([&] { return openNotes() > open; }, 5)) << "no note opened";

    // The search ends (the field emptied, then Escape); the menu is gone.
    ASSERT_TRUE(testing_support::xdotool({"key", "ctrl+a", "BackSpace", "Escape"}));
    pollUntil([] { return false; }, 0.5);

    // A second start hands over and ends; the running one shows the reopen
    // alert, whose first button brings the menu up under the tray icon.
    const auto windows = x_.viewableWindows();
    QProcess second;
    second.start(tool("Quiver"), {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    std::optional<QRect> alert;
    ASSERT_TRUE(pollUntil(
        [&] {
            for (const auto& [window, frame] : x_.viewableWindows())
                if (std::none_of(windows.begin(), windows.end(), [&](const auto& w) { return w.first == window; }) &&
                    frame.contains(QPoint(720, 450)))
                    alert = frame;
            return alert.has_value();
        },
        10))
        << "no reopen alert";
    ASSERT_TRUE(testing_support::xdotool(
        {"mousemove", QString::number(alert->center().x()), QString::number(alert->top() + 10), "key", "Return"}));
    EXPECT_TRUE(pollUntil(
        [&] {
            return windowWhere([&](const QRect& r) {
                return r.top() >= 20 && r.top() <= 40 && r.right() >= 1300 && r.height() > 100;
            });
        },
        5))
        << "the alert's first button did not bring the menu up";
    ASSERT_TRUE(testing_support::xdotool({"key", "Escape"}));

    ::kill(pid_t(quiver_.processId()), SIGTERM);
    EXPECT_TRUE(quiver_.waitForFinished(3000));
}

#endif

} // namespace
