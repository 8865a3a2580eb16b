// The folder popup on a folder of 10,000 files, each figure beside a plain
// QListView over QFileSystemModel on the same folder in the same run:
//
//   ListAndSort    the folder listed, made into items and sorted (<= 150 ms)
//   FirstScreen    a folder screen made, laid out and drawn once (<= 250 ms)
//   MergeOneChange one added file merged into the shown items (<= 100 ms)
//   ScrollFrame    one scroll step drawn (<= 16 ms; the live cells are the
//                  visible rows and one row either side: counter "cells")
//   FortyIcons     40 visible generic icons loaded (<= 300 ms)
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
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QImage>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <atomic>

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

void BM_MergeOneChange_QFileSystemModel(benchmark::State& state) {
    QFileSystemModel model;
    const QModelIndex root = model.setRootPath(gBig);
    waitLoaded(model, gBig);
    int n = 0;
    for (auto _ : state) {
        const int before = model.rowCount(root);
        touch(QStringLiteral("%1/Model %2.txt").arg(gBig).arg(n++));
        while (model.rowCount(root) == before) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    for (int i = 0; i < n; ++i) QFile::remove(QStringLiteral("%1/Model %2.txt").arg(gBig).arg(i));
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

void BM_FortyIcons_QFileIconProvider(benchmark::State& state) {
    QFileIconProvider provider;
    const QStringList names = QDir(gForty).entryList(QDir::Files);
    for (auto _ : state)
        for (const QString& name : names)
            benchmark::DoNotOptimize(provider.icon(QFileInfo(gForty + QLatin1Char('/') + name)).pixmap(70).width());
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

} // namespace

BENCHMARK(BM_ListAndSort_Quiver)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListAndSort_QFileSystemModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstScreen_Quiver)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstScreen_QListView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeOneChange_Quiver)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeOneChange_QFileSystemModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollFrame_Quiver)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollFrame_QListView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FortyIcons_Quiver)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FortyIcons_QFileIconProvider)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconStall_Quiver)->Unit(benchmark::kMillisecond);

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
