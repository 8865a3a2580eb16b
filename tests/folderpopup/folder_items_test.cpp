/*
 * Checks the folder model beneath the popup's screens: how items are ordered, when a path lies
 * inside a folder, how a fresh listing is merged into existing items, and how type descriptions
 * and icons are found. The sort, path and merge tests work on items or entries built in memory, so
 * their dates, gaps and order are exact. The listing and thumbnail tests create real files in the
 * FolderTest fixture's folder and read them back. Sorting and merging change the list they are
 * given, which is why several tests hold on to an item or rebuild the list before the next step.
 */
#include "FolderTestSupport.h"

#include "folderpopup/FolderItem.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageWriter>
#include <QSet>
#include <QTimeZone>
#include <QUrl>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace folder_test;

namespace {

// Noon UTC on a day of January 2024, so day has to be 1 to 31. The fixed zone keeps results
// independent of the machine's own.
QDateTime at(int day) { return QDateTime(QDate(2024, 1, day), QTime(12, 0), Qt::UTC); }

// Fills the item directly instead of going through makeFolderItem, so that a date or type can be
// left out. Omitted arguments stay nullopt, which the missing-value cases depend on.
FolderItemPtr item(const QString& name, std::optional<QDateTime> mod, std::optional<QString> type = std::nullopt,
                   std::optional<QDateTime> created = std::nullopt) {
    auto i = std::make_shared<FolderItem>();
    i->name = name;
    i->path = QStringLiteral("/f/") + name;
    i->modDate = mod;
    i->filetype = type;
    i->creationDate = created;
    return i;
}

QStringList names(const FolderItemList& items) {
    QStringList out;
    for (const FolderItemPtr& i : items) out << i->name;
    return out;
}

} // namespace

TEST(FolderSort, KeysDirectionsAndMissingValues) {
    struct Case {
        QString key;
        bool ascending;
        QStringList expected;
    };
    // An empty key gives the same order as modification date descending: apple (day 3), Banana
    // (2), cherry (1), then elder and date, which have no date. By creation date, date (1), cherry
    // (2) and Banana (3) lead, and apple and elder follow in listing order.
    const QList<Case> cases = {
        // Case-insensitive names: "apple" before "Banana".
        {kFolderSortName, true, {"apple", "Banana", "cherry", "date", "elder", "Reveal"}},
        {kFolderSortName, false, {"elder", "date", "cherry", "Banana", "apple", "Reveal"}},
        // Items without a date come after all dated ones, in either
        // direction, in their listing order.
        {kFolderSortModDate, true, {"cherry", "Banana", "apple", "elder", "date", "Reveal"}},
        {kFolderSortModDate, false, {"apple", "Banana", "cherry", "elder", "date", "Reveal"}},
        {QString(), false, {"apple", "Banana", "cherry", "elder", "date", "Reveal"}},
        {kFolderSortCreationDate, true, {"date", "cherry", "Banana", "apple", "elder", "Reveal"}},
    };
    for (const Case& c : cases) {
        // Built afresh for each case because the sort works in place. A list left over from the
        // previous case would change the order in which undated items are expected.
        FolderItemList items = {
            item("Banana", at(2), QStringLiteral("PNG image"), at(3)),
            item("apple", at(3), QStringLiteral("Text"), std::nullopt),
            item("elder", std::nullopt, std::nullopt, std::nullopt),
            item("cherry", at(1), QStringLiteral("Plain text"), at(2)),
            item("date", std::nullopt, std::nullopt, at(1)),
        };
        // Reveal has the latest modification date, day 9, and starts in the middle of the list. It
        // would lead a descending date sort by value, so its last place in each case must come
        // from the special mark.
        auto reveal = item("Reveal", at(9));
        reveal->special = 1;
        items.insert(2, reveal);
        sortFolderItems(items, c.key, c.ascending);
        EXPECT_EQ(names(items), c.expected) << c.key.toStdString() << (c.ascending ? " ascending" : " descending");
    }
}

// Sorting by type also writes to the items: those without a filetype get one. The texts are
// compared with what typeDescription returns instead of with literals, so the test holds whatever
// wording that gives.
TEST(FolderSort, ByTypeDescribesItemsFromTheirNamesAndComparesCaseSensitively) {
    FolderItemList items = {item("b.png", at(1)), item("a.txt", at(1)), item("Folder", at(1)),
                            item("Explicit", at(1), QStringLiteral("aaa"))};
    // "Folder" has no extension to judge by, so the flag is what leads to the inode/directory
    // description.
    items.at(2)->isDirectory = true;
    // The second pass starts from items the first one has already described, so it covers sorting
    // with every description present.
    for (bool ascending : {true, false}) {
        sortFolderItems(items, kFolderSortFileType, ascending);
        QStringList descriptions;
        for (const FolderItemPtr& i : items) {
            ASSERT_TRUE(i->filetype.has_value()) << i->name.toStdString();
            descriptions << *i->filetype;
        }
        EXPECT_TRUE(descriptions.contains(FolderIcons::typeDescription(QStringLiteral("image/png"))));
        EXPECT_TRUE(descriptions.contains(FolderIcons::typeDescription(QStringLiteral("inode/directory"))));
        EXPECT_TRUE(descriptions.contains(QStringLiteral("aaa"))); // a known description is kept
        // QString's own less-than compares code units and so respects case: "aaa" sorts after a
        // description that starts with a capital letter. A case-insensitive sort would put it
        // first and fail here.
        QStringList sorted = descriptions;
        std::sort(sorted.begin(), sorted.end());
        if (!ascending) std::reverse(sorted.begin(), sorted.end());
        EXPECT_EQ(descriptions, sorted);
    }
}

TEST(FolderSort, EqualItemsKeepTheirOrderAndTheOrderIsStrict) {
    // Many equal and missing values: a comparator that is not a strict weak
    // order makes std::sort read out of bounds or loop; a stable sort keeps
    // equal items as listed.
    FolderItemList items;
    // Every third item has no date and the rest alternate by parity: 0 is missing, 1 gets day 2, 2
    // gets day 1, 3 is missing, 4 gets day 1, 5 gets day 2. The names are the listing positions,
    // which makes stability checkable afterwards.
    for (int i = 0; i < 200; ++i)
        items.append(item(QString::number(i), i % 3 == 0 ? std::nullopt : std::optional<QDateTime>(at(1 + i % 2))));
    sortFolderItems(items, kFolderSortModDate, true);
    ASSERT_EQ(items.size(), 200);
    int previous = -1;
    int phase = 0; // day 1, day 2, missing
    for (const FolderItemPtr& i : items) {
        const int n = i->name.toInt();
        const int p = !i->modDate ? 2 : (i->modDate == at(1) ? 0 : 1);
        // The phase may stay or grow but never fall back, so the three groups must be contiguous
        // and in order.
        ASSERT_GE(p, phase);
        // Each group starts again from its own lowest number, 2 for day 1, 1 for day 2 and 0 for
        // missing, so the comparison restarts at every change of phase.
        if (p != phase) previous = -1;
        phase = p;
        EXPECT_GT(n, previous);
        previous = n;
    }
}

// A plain prefix test would accept "/x/Foobar" for "/x/Foo", so the match has to end at a slash or
// at the end of the path. The folder itself counts as inside, a trailing slash on the folder makes
// no difference, and an empty path or folder gives false.
TEST(FolderPaths, WithinComparesWholeComponents) {
    struct Case {
        const char* path;
        const char* folder;
        bool within;
    };
    // clang-format off
    const Case cases[] = {
        {"/x/Foo/a.txt", "/x/Foo", true},   {"/x/Foo", "/x/Foo", true},         {"/x/Foobar", "/x/Foo", false},
        {"/x/Foobar/a", "/x/Foo", false},   {"/x/Foo/a", "/x/Foo/", true},      {"/x/Fo", "/x/Foo", false},
        {"/anything", "/", true},           {"", "/x", false},                  {"/x/Foo/a", "", false},
        {"RevealInFinder", "/x/Foo", false}};
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(pathIsWithin(QString::fromUtf8(c.path), QString::fromUtf8(c.folder)), c.within)
            << c.path << " in " << c.folder;
}

// Sets the path alone and leaves the other fields at their defaults, which is enough for the merge
// test.
static FolderEntry entryAt(const QString& path) {
    FolderEntry e;
    e.path = path;
    return e;
}

// The merge has no notion of a rename: the old path counts as removed and the new one as added.
// That is why one removal and one rename give two of each.
TEST(FolderMerge, OneAddOneRemoveOneRenameIntoAThousandItems) {
    QList<FolderEntry> listing;
    for (int i = 0; i < 1000; ++i) listing.append(entryAt(QStringLiteral("/f/file %1.txt").arg(i)));
    FolderItemList items;
    for (const FolderEntry& e : listing) items.append(makeFolderItem(e));
    auto reveal = makeRevealItem();
    items.append(reveal);
    const FolderItemPtr kept = items.at(500);

    QList<FolderEntry> fresh = listing;
    fresh.removeAt(10);                                  // removed
    // Removing index 10 has moved every later entry down by one, so index 20 now holds file 21.
    fresh[20].path = QStringLiteral("/f/renamed.txt");   // file 21 renamed
    fresh.append(entryAt(QStringLiteral("/f/new.txt"))); // added
    fresh.append(entryAt(QStringLiteral("/f/.hidden"))); // never listed
    fresh.append(entryAt(QStringLiteral("/f/Icon\r")));  // never listed

    const FolderMergeResult result = mergeFolderListing(items, fresh);
    EXPECT_EQ(result.removed, 2);
    ASSERT_EQ(result.added.size(), 2);
    // Collected into a set because the order of the added items is not part of what is checked.
    QSet<QString> addedPaths;
    for (const FolderItemPtr& a : result.added) addedPaths.insert(a->path);
    EXPECT_EQ(addedPaths, (QSet<QString>{QStringLiteral("/f/renamed.txt"), QStringLiteral("/f/new.txt")}));
    // 1000 files less the two removed, plus the two added, plus the reveal item makes 1001. The
    // two names that are never listed must not raise the count.
    EXPECT_EQ(items.size(), 1000 - 2 + 2 + 1);
    QSet<QString> paths;
    for (const FolderItemPtr& i : items) paths.insert(i->path);
    EXPECT_FALSE(paths.contains(QStringLiteral("/f/file 10.txt")));
    EXPECT_FALSE(paths.contains(QStringLiteral("/f/file 21.txt")));
    EXPECT_TRUE(paths.contains(QStringLiteral("/f/file 22.txt")));
    // Items that stay are the same objects (their loaded icons stay), and
    // the reveal item is never removed.
    EXPECT_TRUE(items.contains(kept));
    // Comparing shared pointers compares addresses, so a rebuilt item with the same path would not
    // satisfy contains.
    EXPECT_TRUE(items.contains(reveal));
}

class FolderListingTest : public FolderTest {};

TEST_F(FolderListingTest, ListsDirectEntriesWithTheirValuesAndSkipsHiddenNames) {
    // The modification time is set explicitly and compared in epoch seconds below, so neither the
    // time of the run nor the time zone matters.
    makeFile(QStringLiteral("notes.txt"), "hello", 1700000000);
    makeFile(QStringLiteral(".secret"));
    makeFile(QStringLiteral("Icon\r"));
    QDir().mkpath(folder_ + QStringLiteral("/Sub"));
    makeFile(QStringLiteral("deep.txt"), "x", 0, folder_ + QStringLiteral("/Sub"));
    const QString labelled = makeFile(QStringLiteral("red.png"));
    setLabel(labelled, 6);

    QList<FolderEntry> entries;
    ASSERT_TRUE(listFolderEntries(folder_, &entries));
    QHash<QString, FolderEntry> byName;
    for (const FolderEntry& e : entries) byName.insert(QFileInfo(e.path).fileName(), e);
    // The five are notes.txt, .secret, Icon with its carriage return, Sub and red.png. The file
    // inside Sub is missing because the listing does not descend.
    EXPECT_EQ(byName.size(), 5); // hidden names are listed; the items skip them
    EXPECT_FALSE(byName.contains(QStringLiteral("deep.txt")));
    const FolderEntry text = byName.value(QStringLiteral("notes.txt"));
    ASSERT_TRUE(text.modDate.has_value());
    EXPECT_EQ(text.modDate->toSecsSinceEpoch(), 1700000000);
    EXPECT_TRUE(byName.value(QStringLiteral("Sub")).isDirectory);
    EXPECT_EQ(byName.value(QStringLiteral("red.png")).labelNumber, 6);

    const FolderItemPtr redItem = makeFolderItem(byName.value(QStringLiteral("red.png")));
    // The label number read from disk becomes the item's colour; an entry without a label leaves
    // the colour unset instead of giving it a default.
    EXPECT_TRUE(redItem->color.has_value());
    EXPECT_FALSE(makeFolderItem(text)->color.has_value());
    // Type descriptions come with the first sort by type.
    FolderItemList items = {makeFolderItem(text), makeFolderItem(byName.value(QStringLiteral("Sub")))};
    // A new item has no description yet, so a folder that is not sorted by type does not pay for
    // the lookups.
    EXPECT_FALSE(items.at(0)->filetype.has_value());
    sortFolderItems(items, kFolderSortFileType, true);
    for (const FolderItemPtr& item : items) {
        const QString expected = item->name == QLatin1String("Sub")
                                     ? FolderIcons::typeDescription(QStringLiteral("inode/directory"))
                                     : FolderIcons::typeDescription(QStringLiteral("text/plain"));
        EXPECT_EQ(item->filetype, expected) << item->name.toStdString();
    }

    EXPECT_FALSE(isListedName(QStringLiteral(".secret")));
    EXPECT_FALSE(isListedName(QStringLiteral("Icon\r")));
    // Only the name ending in a carriage return is left out; an ordinary file called Icon stays
    // visible.
    EXPECT_TRUE(isListedName(QStringLiteral("Icon")));

    // Failure is reported through the return value, because an empty list alone could not be told
    // apart from an empty folder.
    QList<FolderEntry> none;
    EXPECT_FALSE(listFolderEntries(folder_ + QStringLiteral("/missing"), &none));
    EXPECT_TRUE(none.isEmpty());
}

TEST_F(FolderListingTest, TypeDescriptionsAreCachedAndUnknownTypesDescribeThemselves) {
    const QString unknown = QStringLiteral("application/x-quiver-made-up");
    EXPECT_EQ(FolderIcons::typeDescription(unknown), unknown);
    // Read after the unknown type has been described once. Of the three calls that follow, only
    // the first for text/plain may need a lookup, and not even that one if an earlier test has
    // asked for it, hence at most one more instead of exactly one.
    const int lookups = FolderIcons::typeDescriptionLookups();
    EXPECT_FALSE(FolderIcons::typeDescription(QStringLiteral("text/plain")).isEmpty());
    FolderIcons::typeDescription(QStringLiteral("text/plain"));
    FolderIcons::typeDescription(unknown);
    EXPECT_LE(FolderIcons::typeDescriptionLookups(), lookups + 1);
}

// ---------------------------------------------------------------- thumbnails

class ThumbnailTest : public FolderTest {
protected:
    // A thumbnail cache entry for the file, as a thumbnailer writes it.
    void writeCacheEntry(const QString& path, const QColor& colour, const QString& sizeClass, qint64 mtime) {
        const QString entry = FolderIcons::xdgThumbnailPath(path, sizeClass);
        QDir().mkpath(QFileInfo(entry).absolutePath());
        QImage image(128, 96, QImage::Format_ARGB32);
        image.fill(colour);
        // The entry names the picture by its encoded URI and carries a modification time; the test
        // varies that time alone to make the entry current or stale.
        image.setText(QStringLiteral("Thumb::URI"), QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded()));
        image.setText(QStringLiteral("Thumb::MTime"), QString::number(mtime));
        // A fatal assertion in a helper returns from the helper only; the calling test carries on
        // and fails at its own checks.
        ASSERT_TRUE(image.save(entry, "png"));
    }
};

TEST_F(ThumbnailTest, TheCacheEntryComesFirstWhenItIsCurrent) {
    // The space in the name matters: it must be escaped to %20 before hashing, or the md5 would
    // name a different cache entry.
    const QString picture = makeFile(QStringLiteral("photo 1.png"),
                                     testing_support::encodedImage({400, 200}, Qt::red, "png"), 1700000000);
    // The cache key is the md5 of the escaped file URI.
    const QByteArray uri = QUrl::fromLocalFile(picture).toEncoded();
    EXPECT_TRUE(uri.contains("photo%201.png"));
    EXPECT_TRUE(FolderIcons::xdgThumbnailPath(picture, QStringLiteral("normal"))
                    .endsWith(QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) +
                              QStringLiteral(".png")));

    struct Case {
        const char* what;
        qint64 cachedMTime;
        QRgb expected;
    };
    // The file is red and the cached thumbnail blue, so the colour tells which was used. A cached
    // time of 1700000000 equals the file's and gives blue; 1600000000 differs and the picture
    // itself is read, giving red.
    const Case cases[] = {{"current entry", 1700000000, qRgb(0, 0, 255)}, {"stale entry", 1600000000, qRgb(255, 0, 0)}};
    for (const Case& c : cases) {
        // Both cases write to the same cache path, so the second replaces the entry left by the
        // first.
        writeCacheEntry(picture, Qt::blue, QStringLiteral("normal"), c.cachedMTime);
        const QImage thumb = FolderIcons::thumbnailForPath(picture, 64);
        ASSERT_FALSE(thumb.isNull()) << c.what;
        EXPECT_LE(std::max(thumb.width(), thumb.height()), 64) << c.what;
        // The mask drops the alpha byte, so only the colour is compared.
        EXPECT_EQ(thumb.pixel(thumb.width() / 2, thumb.height() / 2) & 0xffffff, c.expected & 0xffffff) << c.what;
    }
}

TEST_F(ThumbnailTest, WithoutACacheEntryPicturesAreReadScaledAndOtherFilesHaveNone) {
    const QString png = makeFile(QStringLiteral("wide.png"),
                                 testing_support::encodedImage({400, 100}, Qt::green, "png"));
    const QString svg = makeFile(QStringLiteral("drawing.svg"),
                                 testing_support::solidSvg(50, 100, QStringLiteral("#0000ff")));
    const QString text = makeFile(QStringLiteral("notes.txt"), "not a picture");
    const QString broken = makeFile(QStringLiteral("broken.png"), "\x89PNG garbage");

    const QImage fromPng = FolderIcons::thumbnailForPath(png, 64);
    // The longer side is brought to 64 and the proportions are kept: 400 by 100 shrinks by 0.16 to
    // 64 by 16. The drawing below, 50 by 100, becomes 32 by 64 in the same way.
    EXPECT_EQ(fromPng.size(), QSize(64, 16));
    EXPECT_EQ(fromPng.pixel(32, 8) & 0xffffff, 0x00ff00u);
    const QImage fromSvg = FolderIcons::thumbnailForPath(svg, 64);
    EXPECT_EQ(fromSvg.size(), QSize(32, 64));
    EXPECT_TRUE(FolderIcons::thumbnailForPath(text, 64).isNull());
    // The picture extension and the first bytes of a PNG are not enough; data that cannot be
    // decoded gives a null image.
    EXPECT_TRUE(FolderIcons::thumbnailForPath(broken, 64).isNull());
}

// Opening a pipe for reading waits until someone writes, and /dev/zero never ends, so either could
// hold a loading thread for good. The kind of file has to be judged after following links: a link
// to a regular picture still works, while links to a pipe, device, folder or nothing give no
// picture.
TEST_F(ThumbnailTest, OnlyRegularFilesAreReadForPictures) {
    const QString picture = makeFile(QStringLiteral("real.png"),
                                     testing_support::encodedImage({40, 20}, Qt::red, "png"));
    const QString pipe = folder_ + QStringLiteral("/pipe.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString pipeDrawing = folder_ + QStringLiteral("/pipe.svg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipeDrawing).constData(), 0600), 0);
    const QStringList fifos = {pipe, pipeDrawing};
    struct Case {
        const char* name;
        QString target; // empty: the file made above, else a link to it
        bool picture;
    };
    // clang-format off
    const Case cases[] = {
        {"pipe.png", {}, false},          {"pipe.svg", {}, false},
        {"to-pipe.png", pipe, false},     {"to-pipe.svg", pipeDrawing, false},
        {"zero.png", "/dev/zero", false}, {"zero.svg", "/dev/zero", false},
        {"gone.png", folder_ + QStringLiteral("/nowhere.png"), false},
        {"to-folder.png", folder_, false}, {"to-real.png", picture, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        const QString path = folder_ + QLatin1Char('/') + QLatin1String(c.name);
        if (!c.target.isEmpty()) QFile::link(c.target, path);
        // Run on a thread of its own: a read that blocks on a pipe is let go
        // by opening the pipe for writing, and fails the case.
        auto result = std::async(std::launch::async, [path] { return FolderIcons::thumbnailForPath(path, 16); });
        const bool finished = result.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        // Both get() below and the destructor of a std::async future wait for the thread, so a
        // stuck read has to be released or the whole test run would hang with it.
        if (!finished)
            for (const QString& fifo : fifos) {
                // With O_NONBLOCK, opening a pipe that has no reader fails at once instead of
                // blocking here too, hence the check of fd. Where a reader is waiting, the open
                // lets it go on and the close gives it end of file.
                const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) ::close(fd);
            }
        EXPECT_TRUE(finished) << c.name << " blocked the loading thread";
        EXPECT_EQ(!result.get().isNull(), c.picture) << c.name;
    }
}

TEST_F(ThumbnailTest, BackgroundLoadsFillLiveItemsAndTheCacheOnly) {
    const QString png = makeFile(QStringLiteral("a.png"), testing_support::encodedImage({40, 40}, Qt::red, "png"));
    const QString text = makeFile(QStringLiteral("b.txt"));
    auto cache = std::make_shared<FolderIconCache>();
    EXPECT_EQ(cache->countLimit(), 500);
    auto live = std::make_shared<FolderItem>();
    auto dropped = std::make_shared<FolderItem>();
    QObject context;
    int completions = 0;
    FolderIcons::loadIconAsynchronously(png, {32, 32}, live, cache, &context, [&] { ++completions; });
    FolderIcons::loadIconAsynchronously(text, {32, 32}, dropped, cache, &context, [&] { ++completions; });
    // Only a weak pointer is kept, so that the test itself does not hold the item alive. If it has
    // expired after the loads, nothing in the loading code still owns it.
    std::weak_ptr<FolderItem> watch = dropped;
    dropped.reset(); // the screen let it go while it loaded
    finishIconLoads();
    // The completion for the dropped item runs as well; its icon goes to the cache, as checked
    // below.
    EXPECT_EQ(completions, 2);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(live->icon.size(), QSize(32, 32));
    // The item was created without a name, so the load has set this one from the path.
    EXPECT_EQ(live->name, QStringLiteral("a.png"));
    // A file that is no picture gets its type's icon at the size asked.
    EXPECT_EQ(cache->icon(text).size(), QSize(32, 32));
    EXPECT_FALSE(cache->icon(png).isNull());

    // A completion whose context has gone is not run.
    {
        auto gone = std::make_unique<QObject>();
        // The context is destroyed at the closing brace, before finishIconLoads is called, so this
        // load must leave the count at 2. The callback refers to a local variable, which is why
        // the test waits for the load before returning.
        FolderIcons::loadIconAsynchronously(png, {32, 32}, live, cache, gone.get(), [&] { ++completions; });
    }
    finishIconLoads();
    EXPECT_EQ(completions, 2);
}
