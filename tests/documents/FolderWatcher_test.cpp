// The documents-folder watch: batching on the test's clock, and real inotify.
#include "QtPrinters.h"
#include "TestEnvironment.h"
#include "FakeFolderEvents.h"
#include "platform/Scheduler.h"
#include "platform/documents/FileWrapper.h"
#include "platform/documents/FolderWatcher.h"

#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <functional>
#include <QTimer>
#include <QTemporaryDir>

using platform::FolderWatcher;
using testing_support::writeFile;

namespace {

// Drives a FolderWatcher from start through changes to its pathsChanged signal, in two ways. The
// batching tests report changes by hand through a fake event source and move a manual clock, so
// the moment a batch comes out can be checked to a hundredth of a second. The inotify tests change
// real files in a temporary folder and run an event loop until the signal arrives. In both, the
// watcher is started before the change it should see, and the expected batches are in path order,
// whatever order the changes came in.
class FolderWatcherBatching : public testing_support::IsolatedTest {
protected:
    FolderWatcherBatching() {
        // Each signal becomes one entry of batches_, so a test can tell one batch of two paths
        // from two batches of one.
        QObject::connect(&watcher_, &FolderWatcher::pathsChanged,
                         [this](const QStringList& paths) { batches_.append(paths); });
    }
    QTemporaryDir dir_;
    platform::ScopedManualScheduler clock_;
    testing_support::ScopedFakeFolderEvents events_;
    // Declared after the clock and the fake events, so both are in place when the watcher is built
    // and still exist when it is destroyed.
    FolderWatcher watcher_;
    QList<QStringList> batches_;
};

TEST_F(FolderWatcherBatching, ChangesWithinTheLatencyArriveOnceWhenItEnds) {
    ASSERT_TRUE(watcher_.start(dir_.path()));
    EXPECT_EQ(watcher_.latency(), 3.0);
    const QString a = dir_.path() + "/a.rtf";
    const QString b = dir_.path() + "/b.rtf";
    // b is reported before a, and once more at 2.5 s. The single {a, b} expected below therefore
    // shows that a batch is sorted and holds a repeated path once.
    ASSERT_TRUE(events_->report(&watcher_, b));
    clock_->advance(1.0);
    ASSERT_TRUE(events_->report(&watcher_, a));
    clock_->advance(1.5);
    ASSERT_TRUE(events_->report(&watcher_, b));
    // The clock now stands at 1.0 + 1.5 + 0.49 = 2.99 s. The wait runs from the first change: if
    // the later reports restarted it, the batch would not come at 3.0 s but at 5.5 s.
    clock_->advance(0.49);
    EXPECT_TRUE(batches_.isEmpty());
    clock_->advance(0.01); // 3.0 s after the first change
    EXPECT_EQ(batches_, (QList<QStringList>{{a, b}}));

    // A later change starts a batch of its own, timed from that change.
    clock_->advance(10);
    ASSERT_TRUE(events_->report(&watcher_, a));
    clock_->advance(2.99);
    EXPECT_EQ(batches_, (QList<QStringList>{{a, b}}));
    clock_->advance(0.01);
    EXPECT_EQ(batches_, (QList<QStringList>{{a, b}, {a}}));
}

TEST_F(FolderWatcherBatching, StoppingDropsTheBatchBeingGathered) {
    ASSERT_TRUE(watcher_.start(dir_.path()));
    ASSERT_TRUE(events_->report(&watcher_, dir_.path() + "/a.rtf"));
    watcher_.stop();
    // Five seconds is well past the latency of three, so a batch that survived stop() would have
    // come out by now.
    clock_->advance(5);
    EXPECT_TRUE(batches_.isEmpty());
    EXPECT_FALSE(watcher_.isWatching());
}

TEST_F(FolderWatcherBatching, AFolderThatCannotBeWatchedIsReported) {
    // Gives the loop two different failures: a path where nothing exists, and one that exists but
    // is a plain file.
    writeFile(dir_.path() + "/file", "x");
    for (const QString& folder : {dir_.path() + "/missing", dir_.path() + "/file"}) {
        platform::DocumentError error;
        EXPECT_FALSE(watcher_.start(folder, &error)) << folder.toStdString();
        EXPECT_TRUE(error.isError());
        EXPECT_FALSE(error.description.isEmpty());
        EXPECT_FALSE(watcher_.isWatching());
    }
}

// These use the real clock: the wait is a bounded event loop, never a sleep.
class FolderWatcherInotify : public testing_support::IsolatedTest {
protected:
    // The next batch, or an empty list when none came within five seconds.
    QStringList waitForBatch(FolderWatcher& watcher) {
        QEventLoop loop;
        QStringList batch;
        // Callers make their change before calling this. The signal is still caught because the
        // watcher gets to emit once the loop below runs, after this connection is made.
        const auto connection = QObject::connect(&watcher, &FolderWatcher::pathsChanged, &loop,
                                                 [&](const QStringList& paths) {
                                                     batch = paths;
                                                     loop.quit();
                                                 });
        // The loop is the timer's context object, so when a batch comes early the pending timeout
        // goes away with the loop. After a timeout, batch is still empty.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        // The lambda holds references to batch and loop, so it is cut off while both still exist.
        QObject::disconnect(connection);
        return batch;
    }
    QTemporaryDir dir_;
};

TEST_F(FolderWatcherInotify, AFileWrittenInTheFolderIsReported) {
    FolderWatcher watcher;
    watcher.setLatency(0.05);
    ASSERT_TRUE(watcher.start(dir_.path()));
    writeFile(dir_.path() + "/new.rtf", "hello");
    EXPECT_EQ(waitForBatch(watcher), QStringList{dir_.path() + "/new.rtf"});
}

TEST_F(FolderWatcherInotify, EveryKindOfChangeIsReported) {
    QTemporaryDir elsewhere;
    // Written before start(), so that creating the file is not part of the first batch.
    writeFile(dir_.path() + "/a.rtf", "a");
    writeFile(elsewhere.path() + "/in.rtf", "from outside");
    FolderWatcher watcher;
    watcher.setLatency(0.05);
    ASSERT_TRUE(watcher.start(dir_.path()));
    const QString d = dir_.path();
    struct Step {
        const char* name;
        std::function<void()> change;
        // The whole batch, not a part of it: a rename within the folder gives the old and the new
        // path, while a move across its edge gives just the path inside.
        QStringList expected;
    } steps[] = {
        {"modified", [&] { writeFile(d + "/a.rtf", "changed"); }, {d + "/a.rtf"}},
        {"renamed", [&] { QFile::rename(d + "/a.rtf", d + "/b.rtf"); }, {d + "/a.rtf", d + "/b.rtf"}},
        {"moved in", [&] { QFile::rename(elsewhere.path() + "/in.rtf", d + "/in.rtf"); }, {d + "/in.rtf"}},
        {"moved out", [&] { QFile::rename(d + "/in.rtf", elsewhere.path() + "/in.rtf"); }, {d + "/in.rtf"}},
        {"deleted", [&] { QFile::remove(d + "/b.rtf"); }, {d + "/b.rtf"}},
        {"package made", [&] { QDir().mkpath(d + "/P.rtfd"); }, {d + "/P.rtfd"}},
        {"package filled", [&] { writeFile(d + "/P.rtfd/TXT.rtf", "x"); }, {d + "/P.rtfd"}},
    };
    // The steps build on each other: "renamed" needs a.rtf, and "deleted" needs the b.rtf it
    // leaves behind. Waiting after each change keeps its paths out of the next step's batch.
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(waitForBatch(watcher), step.expected) << step.name;
    }
}

TEST_F(FolderWatcherInotify, AChangeInsideAPackageIsReportedAsThePackage) {
    QDir().mkpath(dir_.path() + "/Note.rtfd");
    writeFile(dir_.path() + "/Note.rtfd/TXT.rtf", "old");
    FolderWatcher watcher;
    watcher.setLatency(0.05);
    ASSERT_TRUE(watcher.start(dir_.path()));
    writeFile(dir_.path() + "/Note.rtfd/TXT.rtf", "new");
    EXPECT_EQ(waitForBatch(watcher), QStringList{dir_.path() + "/Note.rtfd"});

    // After the package was replaced whole (as a save does), its new contents are watched.
    platform::FileWrapper package = platform::FileWrapper::directory();
    package.addRegularFile("TXT.rtf", "saved");
    ASSERT_TRUE(package.writeToPath(dir_.path() + "/Note.rtfd"));
    // Asks only that the package is among the paths, since replacing it may touch other names in
    // the folder as well.
    EXPECT_TRUE(waitForBatch(watcher).contains(dir_.path() + "/Note.rtfd"));
    // An inotify watch belongs to the directory itself and not to its path, so a watch left on the
    // replaced package would miss this write.
    writeFile(dir_.path() + "/Note.rtfd/TXT.rtf", "edited elsewhere");
    EXPECT_EQ(waitForBatch(watcher), QStringList{dir_.path() + "/Note.rtfd"});
}

} // namespace
