// The program on a real X server with two screens, once bare and once with
// the picom compositor: the test program runs itself again under xvfb-run,
// writes a documents folder with the program's own writers (makefixture),
// starts Quiver and drives it with a real pointer (xdotool).
#include "ScopedMount.h"
#include "X11Test.h"

#include "notes/KXDocument.h"
#include "platform/UserDefaults.h"
#include "platform/Window.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QWindow>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QImage>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

using testing_support::pollUntil;
using testing_support::x11RunHasCompositor;

TEST(ProgramX11, UnderXvfb) {
    testing_support::runUnderXvfb(QStringLiteral("ProgramX11Inner.*"), QStringLiteral("2720x1024"));
}

// What typing leaves on disk when the program is killed, its folder breaks,
// or a drop brings nothing it can take: bare and under a window manager.
TEST(SaveX11, UnderXvfbBareAndUnderOpenbox) {
    testing_support::runUnderXvfb(QStringLiteral("SaveX11Inner.*"), QStringLiteral("2720x1024"),
                                  {testing_support::X11Desktop::Bare, testing_support::X11Desktop::Openbox});
}

#ifdef QUIVER_TEST_XCB

QString tool(const char* name) { return QStringLiteral(QUIVER_BUILD_DIR "/bin/") + QLatin1String(name); }

class ProgramX11Inner : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing_support::isX11InnerRun()) GTEST_SKIP() << "runs only under Xvfb (see ProgramX11.UnderXvfb)";
        if (!testing_support::haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
        ASSERT_TRUE(x_.load()) << "libxcb.so.1 and libxcb-shape.so.0";
        testing_support::startCompositorIfAsked();
        ASSERT_TRUE(pollUntil([] { return platform::Window::isCompositing() == x11RunHasCompositor(); }, 10));
        // Two screens side by side, as the picture scripts have them:
        // 1440 x 900 (primary) and 1280 x 1024 to its right.
        static const int monitors = QProcess::execute(tool("xmonitors"), {QStringLiteral("1440x900+0+0"),
                                                                          QStringLiteral("1280x1024+1440+0")});
        ASSERT_EQ(monitors, 0);
        const QString data = qEnvironmentVariable("XDG_DATA_HOME");
        ASSERT_FALSE(data.isEmpty());
        documents_ = data + QStringLiteral("/Quiver");
        QDir(documents_).removeRecursively();
        QDir(data + QStringLiteral("/Quiver Folders")).removeRecursively();
    }

    void TearDown() override {
        // A test that stopped half-way leaves no button held.
        if (testing_support::isX11InnerRun()) pointer({QStringLiteral("mouseup"), QStringLiteral("1")});
        if (quiver_.state() != QProcess::NotRunning) {
            quiver_.kill();
            quiver_.waitForFinished(5000);
        }
        // The X server takes the program's windows down after it has gone;
        // the next test starts on a display without them.
        if (baseline_ >= 0) pollUntil([&] { return int(x_.viewableWindows().size()) <= baseline_; }, 10);
    }

    // Writes the documents (a note on every edge of both screens, one stored
    // open, a docked folder, and `extraNotes` more spread over the edges) and
    // starts Quiver; waits until all of its tabs are viewable.
    void startQuiver(int extraNotes) {
        const QString data = qEnvironmentVariable("XDG_DATA_HOME");
        const QString docked = qEnvironmentVariable("HOME") + QStringLiteral("/Projects");
        QDir().mkpath(docked + QStringLiteral("/Drafts"));
        ASSERT_EQ(
            QProcess::execute(tool("makefixture"), {documents_, data + QStringLiteral("/Quiver Folders"), docked}), 0);
        if (extraNotes > 0) {
            ASSERT_EQ(QProcess::execute(tool("makefixture"),
                                        {QStringLiteral("--notes"), QString::number(extraNotes), documents_}),
                      0);
        }
        baseline_ = int(x_.viewableWindows().size());
        quiver_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        quiver_.start(tool("Quiver"), {});
        ASSERT_TRUE(quiver_.waitForStarted());
        // 8 notes, one of them open (tab and content), and a folder.
        const int expected = 8 + 1 + 1 + extraNotes;
        ASSERT_TRUE(pollUntil([&] { return int(x_.viewableWindows().size()) - baseline_ >= expected; }, 30))
            << "Quiver's tabs did not come up";
        // The first paints and shapes are done once the program idles.
        pollUntil([] { return false; }, 0.5);
    }

    // The program's processor time so far, in seconds.
    double cpuSeconds() {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(quiver_.processId()));
        if (!stat.open(QIODevice::ReadOnly)) return -1;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
    }

    // The viewable window whose frame holds the point, topmost first, among
    // those that pass the filter.
    template <class Filter>
    std::optional<std::pair<xcb_window_t, QRect>> windowAt(QPoint p, Filter filter) {
        const auto windows = x_.viewableWindows();
        for (auto it = windows.rbegin(); it != windows.rend(); ++it)
            if (it->second.contains(p) && filter(it->second)) return *it;
        return std::nullopt;
    }

    // The open note (a window taller than any tab) over the point.
    std::optional<std::pair<xcb_window_t, QRect>> openNoteAt(QPoint p) {
        return windowAt(p, [](const QRect& r) { return r.height() > 200; });
    }

    // Opens "Groceries" from its tab on the primary screen's bottom edge.
    void openGroceries() {
        ASSERT_TRUE(pointer(moveTo({360, 888}) + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
        ASSERT_TRUE(pollUntil([&] { return openNoteAt({360, 700}).has_value(); }, 5)) << "the note did not open";
        pollUntil([] { return false; }, 1.0); // the end step shows the real note window
    }

    // Opens "Groceries", clicks into its text and types the text.
    void typeIntoGroceries(const QString& text) {
        ASSERT_NO_FATAL_FAILURE(openGroceries());
        ASSERT_TRUE(pointer(moveTo({360, 700}) + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
        ASSERT_TRUE(pointer({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text}));
    }

    // Ends the program with SIGTERM; contents receives the note file of "Groceries".
    void groceriesAfterSigterm(QByteArray* contents) {
        ::kill(pid_t(quiver_.processId()), SIGTERM);
        ASSERT_TRUE(quiver_.waitForFinished(2000)) << "SIGTERM did not end the program";
        QFile saved(documents_ + QStringLiteral("/Groceries.rtf"));
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        *contents = saved.readAll();
    }

    // Closes the note open at (360, 700) by a click on its tab, above it,
    // then ends the program as groceriesAfterSigterm does.
    void closeThenGroceriesAfterSigterm(QByteArray* contents) {
        const QRect note = openNoteAt({360, 700})->second;
        ASSERT_TRUE(pointer(moveTo({360, note.top() - 4}) + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
        EXPECT_TRUE(pollUntil([&] { return !openNoteAt({360, 700}).has_value(); }, 5)) << "the note did not close";
        groceriesAfterSigterm(contents);
    }

    static bool pointer(const QStringList& steps) { return testing_support::xdotool(steps); }
    static QStringList moveTo(QPoint p) {
        return {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())};
    }

    testing_support::X11 x_;
    QProcess quiver_;
    QString documents_;
    int baseline_ = -1; // viewable windows before the program started
};

// The pointer passed over a row of overlapping tabs and resting on them
// leaves the program idle; SIGTERM then ends it at once.
TEST_F(ProgramX11Inner, APointerRestingOnOverlappingTabsLeavesItIdleAndSigtermEndsItAtOnce) {
    ASSERT_NO_FATAL_FAILURE(startQuiver(64)); // eight overlapping tabs on every edge
    for (int x = 100; x <= 1300; x += 40) ASSERT_TRUE(pointer(moveTo({x, 890})));
    for (int y = 100; y <= 800; y += 40) ASSERT_TRUE(pointer(moveTo({1420, y})));
    ASSERT_TRUE(pointer(moveTo({700, 890})));
    // Enter, the level change and the character's frames settle first.
    pollUntil([] { return false; }, 1.0);
    const double start = cpuSeconds();
    pollUntil([] { return false; }, 2.0);
    const double used = cpuSeconds() - start;
    EXPECT_LT(used, 0.2) << "busy while the pointer rests: " << used << " s of processor time in 2 s";

    ::kill(pid_t(quiver_.processId()), SIGTERM);
    EXPECT_TRUE(quiver_.waitForFinished(1000)) << "SIGTERM did not end the program within a second";
    EXPECT_EQ(quiver_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quiver_.exitCode(), 0);
}

// The tab's menu with a real pointer and keyboard: a right-click on the text
// tab "Ideas" opens the menu, "Rename…" opens the rename panel beside the tab
// and the name typed renames the file; "Move to Trash" on "Groceries" puts
// its file in the trash, and its tab does not come back.
TEST_F(ProgramX11Inner, TheTabMenuRenamesAndTrashesNotes) {
    ASSERT_NO_FATAL_FAILURE(startQuiver(0));
    const int shown = int(x_.viewableWindows().size());
    const auto key = [](const QStringList& keys) { return pointer(QStringList{QStringLiteral("key")} + keys); };
    // "Ideas" is a text tab on the primary screen's right edge.
    ASSERT_TRUE(pointer(moveTo({1428, 628}) + QStringList{QStringLiteral("click"), QStringLiteral("3")}));
    ASSERT_TRUE(pollUntil([&] { return int(x_.viewableWindows().size()) > shown; }, 5)) << "no menu";
    pollUntil([] { return false; }, 0.3);
    // Move to Trash, Show in File Manager, Rename…
    ASSERT_TRUE(
        key({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")}));
    ASSERT_TRUE(pollUntil([&] { return int(x_.viewableWindows().size()) > shown; }, 5)) << "no rename panel";
    pollUntil([] { return false; }, 0.5);
    ASSERT_TRUE(key({QStringLiteral("ctrl+a")}));
    ASSERT_TRUE(pointer(
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("Garden plans")}));
    ASSERT_TRUE(key({QStringLiteral("Return")}));
    EXPECT_TRUE(pollUntil([&] { return QFile::exists(documents_ + QStringLiteral("/Garden plans.rtf")); }, 5));
    EXPECT_FALSE(QFile::exists(documents_ + QStringLiteral("/Ideas.rtf")));
    EXPECT_TRUE(pollUntil([&] { return int(x_.viewableWindows().size()) == shown; }, 5)) << "the panel stayed";

    // "Groceries" on the bottom edge: Move to Trash is the first item.
    ASSERT_TRUE(pointer(moveTo({360, 888}) + QStringList{QStringLiteral("click"), QStringLiteral("3")}));
    ASSERT_TRUE(pollUntil([&] { return int(x_.viewableWindows().size()) > shown; }, 5)) << "no menu";
    pollUntil([] { return false; }, 0.3);
    ASSERT_TRUE(key({QStringLiteral("Down"), QStringLiteral("Return")}));
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash");
    EXPECT_TRUE(pollUntil([&] { return QFile::exists(trash + QStringLiteral("/files/Groceries.rtf")); }, 5));
    EXPECT_TRUE(QFile::exists(trash + QStringLiteral("/info/Groceries.rtf.trashinfo")));
    EXPECT_FALSE(QFile::exists(documents_ + QStringLiteral("/Groceries.rtf")));
    // Its tab is gone and stays gone once the folder watch has looked.
    EXPECT_TRUE(pollUntil([&] { return int(x_.viewableWindows().size()) == shown - 1; }, 5));
    pollUntil([] { return false; }, 4.0);
    EXPECT_EQ(int(x_.viewableWindows().size()), shown - 1);
    EXPECT_FALSE(QFile::exists(documents_ + QStringLiteral("/Groceries.rtf")));
    ::kill(pid_t(quiver_.processId()), SIGTERM);
    EXPECT_TRUE(quiver_.waitForFinished(2000)) << "SIGTERM did not end the program";
}

// A picture pasted into the open note "Today" and dragged to its first line
// moves there, and the file written for the drag is gone once it has landed
// in the note.
TEST_F(ProgramX11Inner, APictureDraggedWithinANoteLeavesNoDragFile) {
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty()) GTEST_SKIP() << "xclip is not installed";
    ASSERT_NO_FATAL_FAILURE(startQuiver(0));
    const QString picture = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/picture.png");
    QImage image(120, 60, QImage::Format_RGB32);
    image.fill(QColor(200, 90, 30));
    ASSERT_TRUE(image.save(picture));
    // "Today" is stored open on the second screen's right edge.
    ASSERT_TRUE(pointer(moveTo({2500, 600}) + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(pointer({QStringLiteral("key"), QStringLiteral("ctrl+End"), QStringLiteral("Return")}));
    QProcess clipboard;
    clipboard.start(QStringLiteral("xclip"),
                    {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                     QStringLiteral("image/png"), QStringLiteral("-i"), picture});
    ASSERT_TRUE(clipboard.waitForStarted());
    pollUntil([] { return false; }, 0.5);
    ASSERT_TRUE(pointer({QStringLiteral("key"), QStringLiteral("ctrl+v")}));
    pollUntil([] { return false; }, 0.8);
    // The picture lies below the note's last line of text.
    ASSERT_TRUE(pointer(moveTo({2530, 514}) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")}));
    for (const QPoint p :
         {QPoint(2535, 510), QPoint(2540, 490), QPoint(2545, 450), QPoint(2550, 420), QPoint(2552, 407)}) {
        ASSERT_TRUE(pointer(moveTo(p)));
        pollUntil([] { return false; }, 0.15);
    }
    ASSERT_TRUE(pointer({QStringLiteral("mouseup"), QStringLiteral("1")}));
    pollUntil([] { return false; }, 0.8);
    const QDir drags(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/Quiver Drags"));
    EXPECT_TRUE(drags.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
        << drags.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
    ::kill(pid_t(quiver_.processId()), SIGTERM);
    ASSERT_TRUE(quiver_.waitForFinished(2000)) << "SIGTERM did not end the program";
    clipboard.kill();
    clipboard.waitForFinished(2000);
    // One picture, after the first line.
    const QDir package(documents_ + QStringLiteral("/Today.rtfd"));
    EXPECT_EQ(package.entryList({QStringLiteral("*.tiff")}).size(), 1);
    QFile text(package.filePath(QStringLiteral("TXT.rtf")));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QByteArray rtf = text.readAll();
    EXPECT_LT(rtf.indexOf("NeXTGraphic"), rtf.indexOf("write the report")) << "the picture moved up";
}

// Text typed into an open note is in its file once SIGTERM has ended the
// program (which ends at once, without tearing its windows down).
TEST_F(ProgramX11Inner, TextTypedBeforeSigtermIsInTheNotesFile) {
    ASSERT_NO_FATAL_FAILURE(startQuiver(0));
    ASSERT_NO_FATAL_FAILURE(typeIntoGroceries(QStringLiteral("typed before the signal")));
    pollUntil([] { return false; }, 0.3);
    QByteArray saved;
    ASSERT_NO_FATAL_FAILURE(groceriesAfterSigterm(&saved));
    EXPECT_TRUE(saved.contains("typed before the signal"));
}

// Text typed into an open note, then its tab dragged along the edge: the
// drag's save and the one at SIGTERM leave the text and the new place in the
// note's file, and no second file beside it.
TEST_F(ProgramX11Inner, TextTypedThenTheTabDraggedAreBothInTheNotesFile) {
    ASSERT_NO_FATAL_FAILURE(startQuiver(0));
    ASSERT_NO_FATAL_FAILURE(typeIntoGroceries(QStringLiteral("typed then dragged")));
    // The open note's tab sits on its top edge, above the pointer's column.
    const int left = openNoteAt({360, 700})->second.left();
    const QPoint tab(360, openNoteAt({360, 700})->second.top() - 4);
    ASSERT_TRUE(pointer(moveTo(tab)));
    pollUntil([] { return false; }, 0.3);
    ASSERT_TRUE(pointer({QStringLiteral("mousedown"), QStringLiteral("1")}));
    for (int x = 400; x <= 620; x += 55) {
        ASSERT_TRUE(pointer(moveTo({x, tab.y()})));
        pollUntil([] { return false; }, 0.1);
    }
    ASSERT_TRUE(pointer({QStringLiteral("mouseup"), QStringLiteral("1")}));
    EXPECT_TRUE(pollUntil(
        [&] {
            const auto moved = openNoteAt({620, 700});
            return moved && moved->second.left() > left + 150;
        },
        3))
        << "the note did not follow its tab";
    QByteArray saved;
    ASSERT_NO_FATAL_FAILURE(groceriesAfterSigterm(&saved));
    EXPECT_TRUE(saved.contains("typed then dragged"));
    EXPECT_FALSE(saved.contains("\"locationX\":\".25\"")) << "the new place was not saved";
    EXPECT_EQ(QDir(documents_).entryList({QStringLiteral("Groceries*")}), QStringList{QStringLiteral("Groceries.rtf")});
}

// A tab pulled 128 points out of its edge in one jump: the note unfolds under
// the pointer with its tab at the end, the held tab window shows nothing,
// and no part of the fold stays black.
TEST_F(ProgramX11Inner, APullJumpUnfoldsUnderThePointerWithoutBlackAndWithOneTab) {
    ASSERT_NO_FATAL_FAILURE(startQuiver(0));
    // "Groceries" sits at a quarter of the primary screen's bottom edge; the
    // press goes on its picture (the part of the tab that takes the pointer).
    const auto tab = windowAt({360, 888}, [](const QRect& r) { return r.height() <= 40; });
    ASSERT_TRUE(tab) << "no tab at the bottom edge";
    // The pointer over the tab first: the character's frames start playing
    // and the part that takes the pointer follows them.
    ASSERT_TRUE(pointer(moveTo({360, 888})));
    pollUntil([] { return false; }, 0.3);
    const xcb_shape_kind_t kind = x11RunHasCompositor() ? XCB_SHAPE_SK_INPUT : XCB_SHAPE_SK_BOUNDING;
    const QRegion whole(QRect(QPoint(0, 0), tab->second.size()));
    ASSERT_TRUE(pollUntil([&] { return x_.shape(tab->first, kind) != whole; }, 10)) << "the tab was never shaped";
    const QRegion picture = x_.shape(tab->first, kind);
    QRect biggest;
    for (const QRect& r : picture)
        if (r.width() * r.height() > biggest.width() * biggest.height()) biggest = r;
    ASSERT_FALSE(biggest.isEmpty());
    const QPoint press = tab->second.topLeft() + biggest.center();
    const QPoint pulled = press - QPoint(0, 128);
    ASSERT_TRUE(pointer(moveTo(press) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")}));
    ASSERT_TRUE(pointer(moveTo(press - QPoint(0, 28))));
    ASSERT_TRUE(pointer(moveTo(pulled)));

    // The fold: a big window under the pointer, showing the note down to the edge.
    auto fold = [&] { return windowAt(pulled, [](const QRect& r) { return r.height() > 200; }); };
    ASSERT_TRUE(pollUntil([&] { return fold().has_value(); }, 3)) << "nothing unfolded under the pointer";
    const xcb_window_t foldWindow = fold()->first;
    // Black blocks inside the fold's shape, on the screen, between the pointer and the edge.
    auto blackBlocks = [&] {
        const auto f = fold();
        if (!f) return -1;
        const QRect frame = f->second;
        const QRegion shape = x11RunHasCompositor() ? QRegion(0, 0, frame.width(), frame.height())
                                                    : x_.shape(f->first, XCB_SHAPE_SK_BOUNDING);
        const QRect band = QRect(frame.x(), pulled.y() + 20, frame.width(), 890 - pulled.y() - 20).intersected(frame);
        const QImage screen = x_.screenPixels(band);
        int blocks = 0;
        for (int y = 0; y + 6 <= screen.height(); y += 6)
            for (int x = 0; x + 6 <= screen.width(); x += 6) {
                const QPoint inWindow = band.topLeft() - frame.topLeft() + QPoint(x, y);
                if (!shape.contains(QRect(inWindow, QSize(6, 6)))) continue;
                bool black = true;
                for (int dy = 0; dy < 6 && black; ++dy)
                    for (int dx = 0; dx < 6 && black; ++dx) black = (screen.pixel(x + dx, y + dy) & 0xFFFFFF) == 0;
                blocks += black;
            }
        return blocks;
    };
    EXPECT_TRUE(pollUntil([&] { return blackBlocks() == 0; }, 1.5)) << blackBlocks() << " black blocks in the fold";
    EXPECT_FALSE(x_.shape(foldWindow, XCB_SHAPE_SK_BOUNDING).isEmpty());
    // The held tab window stays mapped (it holds the press) but shows nothing.
    EXPECT_TRUE(x_.isViewable(tab->first));
    if (x11RunHasCompositor()) {
        const std::optional<uint32_t> opacity = x_.cardinal(tab->first, "_NET_WM_WINDOW_OPACITY");
        ASSERT_TRUE(opacity.has_value());
        EXPECT_LT(*opacity, 0x10000000u);
    } else {
        EXPECT_TRUE(x_.shape(tab->first, XCB_SHAPE_SK_BOUNDING).isEmpty());
    }
    ASSERT_TRUE(pointer({QStringLiteral("mouseup"), QStringLiteral("1")}));
}

// Keys typed as soon as a note has unfolded land in it, with no click into
// its text first; closing it keeps them.
TEST_F(ProgramX11Inner, TextTypedAtOnceAfterTheFoldIsInTheNote) {
    ASSERT_NO_FATAL_FAILURE(startQuiver(0));
    ASSERT_TRUE(pointer(moveTo({360, 888}) + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(pollUntil([&] { return openNoteAt({360, 700}).has_value(); }, 5)) << "the note did not open";
    pollUntil([] { return false; }, 1.0); // the fold and its end step
    ASSERT_TRUE(pointer(
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("typed at once")}));
    pollUntil([] { return false; }, 0.3);
    // Closed by a click on its tab, above the note.
    QByteArray saved;
    ASSERT_NO_FATAL_FAILURE(closeThenGroceriesAfterSigterm(&saved));
    EXPECT_TRUE(saved.contains("typed at once")) << saved.left(400).toStdString();
}

// A click on the bottom strip of the second screen makes a note there that
// takes the keys at once; its file holds them and its tab stays at the click.
TEST_F(ProgramX11Inner, AClickOnTheSecondScreensBottomStripMakesANoteThatTakesTheKeys) {
    settings::setInteger(Settings::edgeClickWindowKey(1), 4);
    ASSERT_TRUE(settings::store().synchronize());
    ASSERT_NO_FATAL_FAILURE(startQuiver(0));
    const QPoint click(2000, 1023);
    ASSERT_TRUE(pointer(moveTo(click)));
    pollUntil([] { return false; }, 0.8); // the hover delay (0.3 s by default)
    ASSERT_TRUE(pointer({QStringLiteral("click"), QStringLiteral("1")}));
    auto newNote = [&] { return openNoteAt({2000, 900}); };
    ASSERT_TRUE(pollUntil([&] { return newNote().has_value(); }, 5)) << "no note opened at the click";
    pollUntil([] { return false; }, 1.0);
    ASSERT_TRUE(pointer(
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("made at the edge")}));
    pollUntil([] { return false; }, 0.3);
    const QRect note = newNote()->second;
    ASSERT_TRUE(pointer(moveTo({2000, note.top() - 4}) + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(pollUntil([&] { return !newNote().has_value(); }, 5)) << "the note did not close";
    ::kill(pid_t(quiver_.processId()), SIGTERM);
    ASSERT_TRUE(quiver_.waitForFinished(2000));
    const QStringList made = QDir(documents_).entryList({QStringLiteral("2*.rtf")}, QDir::Files);
    ASSERT_EQ(made.size(), 1) << made.join(QLatin1Char(' ')).toStdString();
    QFile file(documents_ + QLatin1Char('/') + made.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_TRUE(saved.contains("made at the edge"));
    // At the click along the second screen's bottom edge: (2000 - 1440) / 1280.
    EXPECT_TRUE(saved.contains("\"locationX\":\".4375\"")) << saved.left(600).toStdString();
    EXPECT_TRUE(saved.contains("\"anchor\":0")) << saved.left(600).toStdString();
}

// Another program's window with the keyboard focus (the test's own).
class FocusedOtherProgram {
public:
    FocusedOtherProgram() {
        edit_.setWindowTitle(QStringLiteral("another program"));
        edit_.setGeometry(600, 200, 300, 40);
        edit_.show();
        pollUntil([&] { return edit_.windowHandle() && edit_.windowHandle()->isExposed(); }, 10);
        const QString id = QString::number(edit_.winId());
        // As a user's click on it would (a window manager activates it).
        testing_support::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id}) ||
            testing_support::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
    }
    xcb_window_t window() const { return xcb_window_t(edit_.winId()); }
    QString text() const { return edit_.text(); }

private:
    QLineEdit edit_;
};

// Closing a note gives the keyboard back to the program that had it.
TEST_F(ProgramX11Inner, ClosingANoteGivesTheKeyboardBackToTheProgramThatHadIt) {
    ASSERT_NO_FATAL_FAILURE(startQuiver(0));
    FocusedOtherProgram other;
    ASSERT_TRUE(pollUntil([&] { return x_.inputFocus() == other.window(); }, 5)) << "the other program has no focus";
    ASSERT_TRUE(pointer(moveTo({360, 888}) + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(pollUntil([&] { return openNoteAt({360, 700}).has_value(); }, 5)) << "the note did not open";
    pollUntil([] { return false; }, 1.0); // the fold and its end step
    EXPECT_NE(x_.inputFocus(), other.window()) << "the note took no focus";
    const QRect note = openNoteAt({360, 700})->second;
    ASSERT_TRUE(pointer(moveTo({360, note.top() - 4}) + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(pollUntil([&] { return !openNoteAt({360, 700}).has_value(); }, 5)) << "the note did not close";
    EXPECT_TRUE(pollUntil([&] { return x_.inputFocus() == other.window(); }, 3)) << "the focus was not given back";
    ASSERT_TRUE(
        pointer({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("back")}));
    EXPECT_TRUE(pollUntil([&] { return other.text() == QStringLiteral("back"); }, 3)) << other.text().toStdString();
}

// Keys typed at once after the click that opens a note, while it unfolds,
// land in it in order, and none in the program that had the keyboard.
TEST_F(ProgramX11Inner, TextTypedDuringTheFoldIsInTheNote) {
    ASSERT_NO_FATAL_FAILURE(startQuiver(0));
    FocusedOtherProgram other;
    ASSERT_TRUE(pollUntil([&] { return x_.inputFocus() == other.window(); }, 5)) << "the other program has no focus";
    ASSERT_TRUE(
        pointer(moveTo({360, 888}) + QStringList{QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("type"),
                                                 QStringLiteral("--delay"), QStringLiteral("20"),
                                                 QStringLiteral("typed while it unfolds")}));
    ASSERT_TRUE(pollUntil([&] { return openNoteAt({360, 700}).has_value(); }, 5)) << "the note did not open";
    pollUntil([] { return false; }, 1.0); // the fold and its end step
    EXPECT_EQ(other.text().toStdString(), "") << "keys went to the program that had the keyboard";
    QByteArray saved;
    ASSERT_NO_FATAL_FAILURE(closeThenGroceriesAfterSigterm(&saved));
    EXPECT_TRUE(saved.contains("typed while it unfolds")) << saved.right(300).toStdString();
}

// A key pressed in another program closes a tab's hover preview.
TEST_F(ProgramX11Inner, AKeyPressedInAnotherProgramClosesTheHoverPreview) {
    settings::store().setBool(true, Settings::KXBubblePreview);
    ASSERT_TRUE(settings::store().synchronize());
    ASSERT_NO_FATAL_FAILURE(startQuiver(0));
    FocusedOtherProgram other;
    ASSERT_TRUE(pollUntil([&] { return x_.inputFocus() == other.window(); }, 5)) << "the other program has no focus";
    ASSERT_TRUE(pointer(moveTo({360, 888})));
    ASSERT_TRUE(pollUntil([&] { return openNoteAt({360, 700}).has_value(); }, 5)) << "no preview over the tab";
    ASSERT_TRUE(pointer({QStringLiteral("key"), QStringLiteral("x")}));
    EXPECT_TRUE(pollUntil([&] { return !openNoteAt({360, 700}).has_value(); }, 3)) << "the preview stayed";
    EXPECT_TRUE(pollUntil([&] { return other.text() == QStringLiteral("x"); }, 3)) << "the key did not reach it";
}

// A drag that starts in the clear border of an open note resizes it.
TEST_F(ProgramX11Inner, ADragInAHandleBorderResizesTheOpenNote) {
    ASSERT_NO_FATAL_FAILURE(startQuiver(0));
    // "Today" is stored open at the right edge of the second screen.
    auto note = [&]() -> std::optional<std::pair<xcb_window_t, QRect>> {
        for (const auto& w : x_.viewableWindows())
            if (w.second.x() >= 1440 && w.second.width() > 200 && w.second.height() > 300) return w;
        return std::nullopt;
    };
    const auto before = note();
    ASSERT_TRUE(before) << "the open note's window is not on the screen";
    const QRect frame = before->second;
    // Once shaped, the border takes the pointer because it is in the shape.
    const xcb_shape_kind_t kind = x11RunHasCompositor() ? XCB_SHAPE_SK_INPUT : XCB_SHAPE_SK_BOUNDING;
    const QRegion whole(QRect(QPoint(0, 0), frame.size()));
    ASSERT_TRUE(pollUntil([&] { return x_.shape(before->first, kind) != whole; }, 10)) << "the note was never shaped";
    // The left border, above the gap its middle leaves for the tab.
    const QPoint grip(frame.left() + 3, frame.top() + 60);
    EXPECT_TRUE(x_.shape(before->first, kind).contains(grip - frame.topLeft()));
    // A drag at a person's pace: press, two steps, release.
    const QStringList steps[] = {moveTo(grip) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")},
                                 moveTo(grip - QPoint(30, 0)),
                                 moveTo(grip - QPoint(60, 0)),
                                 {QStringLiteral("mouseup"), QStringLiteral("1")}};
    for (const QStringList& step : steps) {
        ASSERT_TRUE(pointer(step));
        pollUntil([] { return false; }, 0.15);
    }
    EXPECT_TRUE(pollUntil(
        [&] {
            const auto now = note();
            return now && now->second.width() >= frame.width() + 50;
        },
        3))
        << "the note's window is still " << (note() ? note()->second.width() : -1) << " wide";
}

class SaveX11Inner : public ProgramX11Inner {
protected:
    void SetUp() override {
        ProgramX11Inner::SetUp();
        recovered_ = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Quiver Recovered");
        QDir(recovered_).removeRecursively();
    }

    QByteArray groceriesOnDisk() const {
        QFile file(documents_ + QStringLiteral("/Groceries.rtf"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Runs xdotool and answers what it printed.
    static QByteArray xdotoolOutput(const QStringList& arguments) {
        QProcess p;
        p.start(QStringLiteral("xdotool"), arguments);
        p.waitForFinished(10000);
        return p.readAllStandardOutput();
    }

    // Drags the file from a dragsource window onto the open note at `onto`
    // with the real pointer; answers the operation the drag ended with.
    QString dragFileOnto(const QString& file, QPoint onto) {
        QProcess source;
        source.setProcessChannelMode(QProcess::MergedChannels);
        source.start(tool("dragsource"), {file});
        if (!source.waitForStarted()) return QStringLiteral("no dragsource");
        const QByteArray id = xdotoolOutput({QStringLiteral("search"), QStringLiteral("--sync"),
                                             QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                             QStringLiteral("^dragsource$")})
                                  .split('\n')
                                  .value(0);
        QPoint centre;
        for (const QByteArray& line :
             xdotoolOutput({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::fromLatin1(id)})
                 .split('\n')) {
            if (line.startsWith("X=")) centre.rx() += line.mid(2).toInt() + 100;
            if (line.startsWith("Y=")) centre.ry() += line.mid(2).toInt() + 50;
        }
        pollUntil([] { return false; }, 0.5);
        pointer(moveTo(centre) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")});
        // At a person's pace: out of the source, then across to the note.
        for (int step = 1; step <= 8; ++step) {
            pointer(moveTo(centre + (onto - centre) * step / 8));
            pollUntil([] { return false; }, 0.1);
        }
        pollUntil([] { return false; }, 0.3);
        pointer({QStringLiteral("mouseup"), QStringLiteral("1")});
        QByteArray said;
        pollUntil(
            [&] {
                said += source.readAll();
                return said.contains("dragsource: ");
            },
            5);
        source.kill();
        source.waitForFinished(2000);
        const int at = said.indexOf("dragsource: ");
        return at < 0 ? QStringLiteral("no answer") : QString::fromLatin1(said.mid(at + 12).trimmed());
    }

    QString recovered_;
};

// Typed text reaches the note's file a few seconds after the last key, so a
// kill loses none of it.
TEST_F(SaveX11Inner, TypingIsInTheNoteAfterTheSaveDelayThoughTheProgramIsKilled) {
    ASSERT_NO_FATAL_FAILURE(startQuiver(0));
    ASSERT_NO_FATAL_FAILURE(typeIntoGroceries(QStringLiteral("kept through a kill")));
    EXPECT_FALSE(groceriesOnDisk().contains("kept through a kill")) << "written before the typing paused";
    EXPECT_TRUE(
        pollUntil([&] { return groceriesOnDisk().contains("kept through a kill"); }, KXDocument::kAutosaveDelay + 2))
        << "not written a few seconds after the typing";
    ::kill(pid_t(quiver_.processId()), SIGKILL);
    ASSERT_TRUE(quiver_.waitForFinished(2000));
    EXPECT_TRUE(groceriesOnDisk().contains("kept through a kill"));
}

// The documents folder turns read-only while a note has unsaved typing: the
// failed save's alert is up when SIGTERM comes, the program ends at once all
// the same, and the text is in the recovery folder.
TEST_F(SaveX11Inner, TypingGoesToTheRecoveryFolderWhenTheFolderIsReadOnlyAndSigtermStillEndsIt) {
    ASSERT_NO_FATAL_FAILURE(startQuiver(0));
    const QByteArray before = groceriesOnDisk();
    ASSERT_NO_FATAL_FAILURE(typeIntoGroceries(QStringLiteral("kept in the recovery folder")));
    testing_support::ScopedMount readOnly = testing_support::ScopedMount::readOnly(documents_);
    if (!readOnly.isMounted()) GTEST_SKIP() << readOnly.error().toStdString();
    const int windows = int(x_.viewableWindows().size());
    EXPECT_TRUE(pollUntil([&] { return int(x_.viewableWindows().size()) > windows; }, KXDocument::kAutosaveDelay + 3))
        << "the failed save told nobody";

    ::kill(pid_t(quiver_.processId()), SIGTERM);
    ASSERT_TRUE(quiver_.waitForFinished(2000)) << "SIGTERM did not end the program";
    EXPECT_EQ(quiver_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quiver_.exitCode(), 0);
    readOnly.unmount();
    EXPECT_EQ(groceriesOnDisk(), before);
    QFile rescued(recovered_ + QStringLiteral("/Groceries.rtf"));
    ASSERT_TRUE(rescued.open(QIODevice::ReadOnly)) << "nothing in " << recovered_.toStdString();
    EXPECT_TRUE(rescued.readAll().contains("kept in the recovery folder"));
}

// A file that is no picture, dropped on an open note, is refused: the source
// hears no move (and so deletes nothing). A picture file is taken.
TEST_F(SaveX11Inner, ADropOfAFileThatIsNoPictureIsRefused) {
    ASSERT_NO_FATAL_FAILURE(startQuiver(0));
    ASSERT_NO_FATAL_FAILURE(openGroceries());
    QTemporaryDir folder;
    const QString text = folder.filePath(QStringLiteral("list.txt"));
    const QString picture = folder.filePath(QStringLiteral("dot.png"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        QImage dot(8, 8, QImage::Format_RGB32);
        dot.fill(Qt::red);
        ASSERT_TRUE(dot.save(picture));
    }
    EXPECT_EQ(dragFileOnto(text, {360, 700}), QStringLiteral("none"));
    EXPECT_TRUE(QFile::exists(text));
    // The drag itself works: a picture is taken.
    EXPECT_NE(dragFileOnto(picture, {360, 700}), QStringLiteral("none"));
    EXPECT_TRUE(QFile::exists(picture));
}

// Outside changes while a note holds unsaved typing, bare and under a window
// manager: a new date on the note's file (touch) changes nothing, and a
// rename is followed; the typing ends in the note's file, under its name.
class ProgramX11Watch : public ProgramX11Inner {
protected:
    void SetUp() override {
        if (testing_support::isX11InnerRun())
            ASSERT_TRUE(testing_support::startWindowManagerIfAsked()) << "openbox did not start";
        ProgramX11Inner::SetUp();
    }

    // Lets the documents-folder watch (3 s of latency) look at the change.
    static void watchLooks() {
        pollUntil([] { return false; }, 4.5);
    }

    QStringList notesNamed(const QString& pattern) const { return QDir(documents_).entryList({pattern}); }
};

TEST_F(ProgramX11Watch, ANewDateOnANoteWithTypingChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(startQuiver(0));
    ASSERT_NO_FATAL_FAILURE(typeIntoGroceries(QStringLiteral("typed then touched")));
    pollUntil([] { return false; }, 0.3);
    const QString file = documents_ + QStringLiteral("/Groceries.rtf");
    QFile touched(file);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(30), QFileDevice::FileModificationTime));
    touched.close();
    watchLooks();
    EXPECT_EQ(notesNamed(QStringLiteral("Groceries*")), QStringList{QStringLiteral("Groceries.rtf")});
    EXPECT_TRUE(openNoteAt({360, 700}).has_value()) << "the note closed";
    QByteArray saved;
    ASSERT_NO_FATAL_FAILURE(groceriesAfterSigterm(&saved));
    EXPECT_TRUE(saved.contains("typed then touched"));
}

TEST_F(ProgramX11Watch, ARenamedNoteWithTypingFollowsItsFile) {
    ASSERT_NO_FATAL_FAILURE(startQuiver(0));
    ASSERT_NO_FATAL_FAILURE(typeIntoGroceries(QStringLiteral("typed then renamed")));
    pollUntil([] { return false; }, 0.3);
    const std::size_t windows = x_.viewableWindows().size();
    ASSERT_TRUE(
        QFile::rename(documents_ + QStringLiteral("/Groceries.rtf"), documents_ + QStringLiteral("/Shopping.rtf")));
    watchLooks();
    EXPECT_TRUE(notesNamed(QStringLiteral("Groceries*")).isEmpty()) << "written back under the old name";
    EXPECT_EQ(x_.viewableWindows().size(), windows) << "a second tab opened";
    EXPECT_TRUE(openNoteAt({360, 700}).has_value()) << "the note closed";
    ::kill(pid_t(quiver_.processId()), SIGTERM);
    ASSERT_TRUE(quiver_.waitForFinished(2000)) << "SIGTERM did not end the program";
    QFile saved(documents_ + QStringLiteral("/Shopping.rtf"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("typed then renamed"));
    EXPECT_TRUE(notesNamed(QStringLiteral("Groceries*")).isEmpty());
}

// The file deleted while the note holds typing: the text comes back in a
// file of that name, the user is told (a dialog), and SIGTERM still ends the
// program at once.
TEST_F(ProgramX11Watch, ADeletedNoteWithTypingComesBackAndSigtermStillEndsTheProgram) {
    ASSERT_NO_FATAL_FAILURE(startQuiver(0));
    ASSERT_NO_FATAL_FAILURE(typeIntoGroceries(QStringLiteral("typed then deleted")));
    pollUntil([] { return false; }, 0.3);
    ASSERT_TRUE(QFile::remove(documents_ + QStringLiteral("/Groceries.rtf")));
    watchLooks();
    QByteArray saved;
    ASSERT_NO_FATAL_FAILURE(groceriesAfterSigterm(&saved));
    EXPECT_TRUE(saved.contains("typed then deleted"));
}

#endif

TEST(ProgramX11, WatchUnderXvfbBareAndUnderOpenbox) {
    testing_support::runUnderXvfb(QStringLiteral("ProgramX11Watch.*"), QStringLiteral("2720x1024"),
                                  testing_support::X11SecondRun::WindowManager);
}

} // namespace
