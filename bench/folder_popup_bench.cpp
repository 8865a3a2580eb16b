// The folder popup on a folder of 10,000 files, each figure beside a plain
// Qt program doing the same work in the same run (a QListView over
// QFileSystemModel where a view is shown; direct calls where ours are
// direct; the same MIME look-up and icon theme):
//
//   ListAndSort    the folder listed, made into items and sorted (<= 150 ms)
//   FirstScreen    a folder screen made, laid out and drawn once (<= 250 ms)
//   MergeOneChange one added file merged into the shown items, a direct call
//                  on both sides (<= 100 ms)
//   ScrollFrame    one scroll step drawn (<= 16 ms; the live cells are the
//                  visible rows and one row either side: counter "cells")
//   FortyIcons     40 visible MIME-typed theme icons loaded (<= 300 ms)
//   IconStall      the longest main-thread step while 40 thumbnails and 40
//                  icons load (counter "longest_ms", goal <= 16 ms)
//
// Headless (offscreen platform), in private XDG folders.
#include "folderpopup/FolderIcons.h"
#include "folderpopup/FolderItem.h"
#include "folderpopup/QVRViewController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QThreadPool>
#include <QFileSystemModel>
#include <QImage>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <algorithm>
#include <atomic>
#include <iterator>

namespace {

constexpr int kFiles = 10000;
const char* const kExtensions[] = {"txt", "png", "pdf", "rtf", "csv", "mp3", "zip", "html", "json", "c"};

QTemporaryDir* gRoot = nullptr;
QString gBig;    // 10,000 files
QString gForty;  // 40 files of other kinds
QString gThumbs; // 40 pictures

// The longest single event handled on the main thread since the last reset.
std::atomic<qint64> gLongestEventNs{0};

class TimingApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        QElapsedTimer timer;
        timer.start();
        const bool result = QApplication::notify(receiver, event);
        const qint64 ns = timer.nsecsElapsed();
        if (ns > gLongestEventNs.load()) gLongestEventNs = ns;
        return result;
    }
};

void touch(const QString& path, const QByteArray& bytes = QByteArray()) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

void makeFolders() {
    gRoot = new QTemporaryDir;
    gBig = gRoot->filePath(QStringLiteral("big"));
    gForty = gRoot->filePath(QStringLiteral("forty"));
    gThumbs = gRoot->filePath(QStringLiteral("thumbs"));
    for (const QString& f : {gBig, gForty, gThumbs}) QDir().mkpath(f);
    for (int i = 0; i < kFiles; ++i)
        touch(QStringLiteral("%1/File %2.%3").arg(gBig).arg(i).arg(QLatin1String(kExtensions[i % 10])));
    const char* const kinds[] = {"txt", "pdf", "rtf", "csv", "mp3", "zip", "html", "json"};
    for (int i = 0; i < 40; ++i)
        touch(QStringLiteral("%1/Item %2.%3").arg(gForty).arg(i).arg(QLatin1String(kinds[i % 8])));
    QImage picture(640, 480, QImage::Format_RGB32);
    for (int i = 0; i < 40; ++i) {
        picture.fill(QColor::fromHsv(i * 9, 200, 220));
        picture.save(QStringLiteral("%1/Photo %2.png").arg(gThumbs).arg(i));
    }
}

// Waits until the model has listed the folder.
void waitLoaded(QFileSystemModel& model, const QString& folder) {
    bool loaded = false;
    QObject::connect(&model, &QFileSystemModel::directoryLoaded, [&](const QString& p) {
        if (p == folder) loaded = true;
    });
    while (!loaded) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

void BM_ListAndSort_Quiver(benchmark::State& state) {
    for (auto _ : state) {
        QList<FolderEntry> entries;
        listFolderEntries(gBig, &entries);
        FolderItemList items;
        items.reserve(entries.size());
        for (const FolderEntry& e : entries)
            if (isListedName(e.path.mid(e.path.lastIndexOf(QLatin1Char('/')) + 1))) items.append(makeFolderItem(e));
        sortFolderItems(items, kFolderSortName, true);
        benchmark::DoNotOptimize(items.size());
    }
}

void BM_ListAndSort_QFileSystemModel(benchmark::State& state) {
    for (auto _ : state) {
        QFileSystemModel model;
        const QModelIndex root = model.setRootPath(gBig);
        waitLoaded(model, gBig);
        model.sort(0, Qt::AscendingOrder);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(model.rowCount(root));
    }
}

void BM_FirstScreen_Quiver(benchmark::State& state) {
    for (auto _ : state) {
        QVRViewController screen(gBig, nullptr, {}, {});
        screen.view()->resize(400, 500);
        screen.view()->show();
        const QImage frame = screen.view()->grab().toImage();
        benchmark::DoNotOptimize(frame.width());
        state.PauseTiming();
        screen.view()->hide();
        FolderIcons::waitForIconLoads();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// An icon-mode list of the big folder, shown and listed.
void showPlainList(QFileSystemModel& model, QListView& view) {
    view.setViewMode(QListView::IconMode);
    view.setModel(&model);
    view.setRootIndex(model.setRootPath(gBig));
    view.resize(400, 500);
    view.show();
    waitLoaded(model, gBig);
}

void BM_FirstScreen_QListView(benchmark::State& state) {
    for (auto _ : state) {
        QFileSystemModel model;
        QListView view;
        showPlainList(model, view);
        const QImage frame = view.grab().toImage();
        benchmark::DoNotOptimize(frame.width());
    }
}

void BM_MergeOneChange_Quiver(benchmark::State& state) {
    QVRViewController screen(gBig, nullptr, {}, {});
    screen.view()->resize(400, 500);
    screen.view()->show();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString added = QStringLiteral("%1/Added %2.txt").arg(gBig).arg(n++);
        touch(added);
        state.ResumeTiming();
        screen.fileModifiedAtPath(gBig);
        state.PauseTiming();
        QFile::remove(added);
        screen.fileModifiedAtPath(gBig);
        FolderIcons::waitForIconLoads();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// The same work done directly with Qt: the folder listed again, sorted by
// name, and the added file found among the shown names.
void BM_MergeOneChange_QDir(benchmark::State& state) {
    QStringList shown = QDir(gBig).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString name = QStringLiteral("Added %1.txt").arg(n++);
        touch(gBig + QLatin1Char('/') + name);
        state.ResumeTiming();
        const QStringList listed = QDir(gBig).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
        QStringList merged;
        merged.reserve(listed.size());
        std::set_union(shown.cbegin(), shown.cend(), listed.cbegin(), listed.cend(), std::back_inserter(merged));
        benchmark::DoNotOptimize(merged.size());
        state.PauseTiming();
        QFile::remove(gBig + QLatin1Char('/') + name);
        state.ResumeTiming();
    }
}

void BM_ScrollFrame_Quiver(benchmark::State& state) {
    QVRViewController screen(gBig, nullptr, {}, {});
    screen.view()->resize(400, 500);
    screen.view()->show();
    screen.view()->grab();
    FolderIcons::waitForIconLoads();
    QCoreApplication::processEvents();
    QScrollBar* bar = screen.collectionView()->parentWidget()->parentWidget()->findChild<QScrollBar*>();
    int y = 0;
    for (auto _ : state) {
        y = (y + 37) % std::max(1, bar->maximum());
        bar->setValue(y);
        const QImage frame = screen.view()->grab().toImage();
        benchmark::DoNotOptimize(frame.width());
    }
    state.counters["cells"] = screen.collectionView()->liveCellCount();
    state.counters["columns"] = double(screen.collectionView()->numberOfColumns());
    FolderIcons::waitForIconLoads();
    QCoreApplication::processEvents();
}

void BM_ScrollFrame_QListView(benchmark::State& state) {
    QFileSystemModel model;
    QListView view;
    showPlainList(model, view);
    view.grab();
    int y = 0;
    for (auto _ : state) {
        y = (y + 37) % std::max(1, view.verticalScrollBar()->maximum());
        view.verticalScrollBar()->setValue(y);
        const QImage frame = view.grab().toImage();
        benchmark::DoNotOptimize(frame.width());
    }
}

void loadAll(const QString& folder, int size) {
    QList<FolderEntry> entries;
    listFolderEntries(folder, &entries);
    auto cache = std::make_shared<FolderIconCache>();
    QObject context;
    int done = 0;
    std::vector<FolderItemPtr> items;
    for (const FolderEntry& e : entries) {
        items.push_back(makeFolderItem(e));
        FolderIcons::loadIconAsynchronously(e.path, QSize(size, size), items.back(), cache, &context, [&] { ++done; });
    }
    while (done < int(entries.size())) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

void BM_FortyIcons_Quiver(benchmark::State& state) {
    for (auto _ : state) loadAll(gForty, 70);
}

// The icon a plain Qt program shows for a file of a MIME type: the type from
// the name, its theme icon (or the generic one) at the size.
QImage themeIcon(const QMimeDatabase& db, const QString& path, int size) {
    const QMimeType type = db.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
    return icon.pixmap(QSize(size, size)).toImage();
}

// The same MIME look-up and theme, on the main thread.
void BM_FortyIcons_QIconFromTheme(benchmark::State& state) {
    FolderIcons::genericIcon(QStringLiteral("text/plain"), 70); // picks the same theme ours uses
    const QMimeDatabase db;
    const QStringList names = QDir(gForty).entryList(QDir::Files);
    for (auto _ : state)
        for (const QString& name : names) benchmark::DoNotOptimize(themeIcon(db, gForty + QLatin1Char('/') + name, 70));
}

void BM_IconStall_Quiver(benchmark::State& state) {
    qint64 longest = 0;
    for (auto _ : state) {
        gLongestEventNs = 0;
        loadAll(gThumbs, 70);
        loadAll(gForty, 70);
        longest = std::max(longest, gLongestEventNs.load());
    }
    state.counters["longest_ms"] = double(longest) / 1e6;
}

// A plain Qt program loading the same 80 pictures: thumbnails scaled on the
// thread pool (QImageReader), icons by the same MIME look-up and theme, one
// queued step each on the main thread.
void BM_IconStall_QtConcurrent(benchmark::State& state) {
    FolderIcons::genericIcon(QStringLiteral("text/plain"), 70);
    const QMimeDatabase db;
    qint64 longest = 0;
    for (auto _ : state) {
        gLongestEventNs = 0;
        QObject context;
        int done = 0;
        const QStringList thumbs = QDir(gThumbs).entryList(QDir::Files);
        const QStringList forty = QDir(gForty).entryList(QDir::Files);
        for (const QString& name : thumbs) {
            const QString path = gThumbs + QLatin1Char('/') + name;
            QThreadPool::globalInstance()->start([path, &context, &done] {
                QImageReader reader(path);
                const QSize size = reader.size().scaled(70, 70, Qt::KeepAspectRatio);
                reader.setScaledSize(size);
                const QImage image = reader.read();
                QMetaObject::invokeMethod(&context, [image, &done] {
                    benchmark::DoNotOptimize(image.width());
                    ++done;
                });
            });
        }
        for (const QString& name : forty) {
            const QString path = gForty + QLatin1Char('/') + name;
            QMetaObject::invokeMethod(
                &context,
                [&db, path, &done] {
                    benchmark::DoNotOptimize(themeIcon(db, path, 70));
                    ++done;
                },
                Qt::QueuedConnection);
        }
        while (done < int(thumbs.size() + forty.size()))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        longest = std::max(longest, gLongestEventNs.load());
    }
    state.counters["longest_ms"] = double(longest) / 1e6;
}

} // namespace

BENCHMARK(BM_ListAndSort_Quiver)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListAndSort_QFileSystemModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstScreen_Quiver)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstScreen_QListView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeOneChange_Quiver)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeOneChange_QDir)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollFrame_Quiver)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollFrame_QListView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FortyIcons_Quiver)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FortyIcons_QIconFromTheme)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconStall_Quiver)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconStall_QtConcurrent)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(v, QFile::encodeName(home.filePath(QString::fromLatin1(v))));
    TimingApplication app(argc, argv);
    makeFolders();
    const int status = runBenchmarks(argc, argv);
    delete gRoot;
    return status;
}
