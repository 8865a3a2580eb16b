// Dragging a file out of the folder popup onto another program's window on a
// real X server, once without a window manager and once under openbox: the
// test program runs itself again under xvfb-run, starts Quiver with a docked
// folder and a drop target (droptarget, which moves dropped files into a
// folder as a file manager does) and drags with a real pointer (xdotool).
#include "X11Test.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace {

using testing_support::pollUntil;

TEST(FolderDragOutX11, UnderXvfb) {
    testing_support::runUnderXvfbBareAndOpenbox(QStringLiteral("FolderDragOutX11Inner.*"), QStringLiteral("2720x1024"));
}

#ifdef QUIVER_TEST_XCB

QString tool(const char* name) { return QStringLiteral(QUIVER_BUILD_DIR "/bin/") + QLatin1String(name); }

class FolderDragOutX11Inner : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing_support::isX11InnerRun()) GTEST_SKIP() << "runs only under Xvfb (see FolderDragOutX11.UnderXvfb)";
        if (!testing_support::haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
        ASSERT_TRUE(x_.load()) << "libxcb.so.1 and libxcb-shape.so.0";
        ASSERT_TRUE(testing_support::startWindowManagerIfAsked()) << "openbox did not manage the screen";
        // The program's screens: 1440 x 900 (primary) and 1280 x 1024 to its right.
        ASSERT_EQ(QProcess::execute(tool("xmonitors"),
                                    {QStringLiteral("1440x900+0+0"), QStringLiteral("1280x1024+1440+0")}),
                  0);
    }

    void TearDown() override {
        if (testing_support::isX11InnerRun())
            testing_support::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        for (QProcess* p : {&quiver_, &target_})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
    }

    // The frame of the visible window named `name` (xdotool's view).
    static std::optional<QRect> windowNamed(const QString& name) {
        QProcess search;
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--name"), QLatin1Char('^') + name + QLatin1Char('$'),
                                                 QStringLiteral("getwindowgeometry"), QStringLiteral("--shell")});
        if (!search.waitForFinished(5000)) return std::nullopt;
        const QString out = QString::fromLocal8Bit(search.readAllStandardOutput());
        auto value = [&out](const char* key) {
            const QRegularExpressionMatch m =
                QRegularExpression(QLatin1String(key) + QStringLiteral("=(-?\\d+)")).match(out);
            return m.hasMatch() ? m.captured(1).toInt() : -1;
        };
        const QRect frame(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
        if (frame.width() < 100) return std::nullopt; // not mapped yet
        return frame;
    }

    static bool pointer(const QStringList& steps) { return testing_support::xdotool(steps); }
    static QStringList moveTo(QPoint p) {
        return {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())};
    }

    testing_support::X11 x_;
    QProcess quiver_;
    QProcess target_;
};

TEST_F(FolderDragOutX11Inner, AFileDraggedOntoAnotherWindowArrivesThere) {
    const QString home = qEnvironmentVariable("HOME");
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    ASSERT_FALSE(data.isEmpty());
    // The docked folder holds one file: the first cell of the popup.
    const QString docked = home + QStringLiteral("/Projects");
    QDir(docked).removeRecursively();
    QDir(data + QStringLiteral("/Quiver")).removeRecursively();
    QDir(data + QStringLiteral("/Quiver Folders")).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(docked));
    const QString file = docked + QStringLiteral("/Report.txt");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the report\n");
    }
    ASSERT_EQ(QProcess::execute(tool("makefixture"),
                                {data + QStringLiteral("/Quiver"), data + QStringLiteral("/Quiver Folders"), docked}),
              0);
    QTemporaryDir arrived;
    ASSERT_TRUE(arrived.isValid());

    const std::size_t before = x_.viewableWindows().size();
    quiver_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    quiver_.start(tool("Quiver"), {});
    ASSERT_TRUE(quiver_.waitForStarted());
    target_.start(tool("droptarget"), {arrived.path()});
    ASSERT_TRUE(target_.waitForStarted());
    // Eight notes, one of them open (tab and content), the folder's tab, and
    // the drop target.
    ASSERT_TRUE(pollUntil([&] { return x_.viewableWindows().size() >= before + 11; }, 30))
        << "the windows did not come up";
    std::optional<QRect> into;
    ASSERT_TRUE(pollUntil([&] { return (into = windowNamed(QStringLiteral("droptarget"))).has_value(); }, 10));
    pollUntil([] { return false; }, 0.5); // first paints

    // The folder's tab on the primary screen's top edge opens its popup,
    // whose first cell is the file.
    const QPoint cell(271, 25);
    const std::size_t closed = x_.viewableWindows().size();
    ASSERT_TRUE(pointer(moveTo({452, 8}) + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(pollUntil([&] { return x_.viewableWindows().size() > closed; }, 5)) << "the popup did not open";
    pollUntil([] { return false; }, 1.0); // the fold ends and the grid shows

    // Pressed on the cell, carried over in steps, released over the target.
    const QPoint drop = into->center();
    ASSERT_TRUE(pointer(moveTo(cell) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")}));
    pollUntil([] { return false; }, 0.2);
    for (int i = 1; i <= 10; ++i) {
        ASSERT_TRUE(pointer(moveTo(cell + (drop - cell) * i / 10)));
        pollUntil([] { return false; }, 0.08);
    }
    pollUntil([] { return false; }, 0.4);
    ASSERT_TRUE(pointer({QStringLiteral("mouseup"), QStringLiteral("1")}));

    const QString landed = arrived.path() + QStringLiteral("/Report.txt");
    EXPECT_TRUE(pollUntil([&] { return QFile::exists(landed); }, 5)) << "the file did not arrive";
    QFile got(landed);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), QByteArray("the report\n"));
    EXPECT_FALSE(QFile::exists(file)) << "a move leaves nothing behind";

    // The program is still answering: SIGTERM ends it at once.
    ::kill(pid_t(quiver_.processId()), SIGTERM);
    EXPECT_TRUE(quiver_.waitForFinished(2000)) << "SIGTERM did not end the program";
}

#endif

} // namespace
