// The window-state model: defaults of a new item, the remembered window size,
// the size clamps, copying, the settings-backed setters, the bookmark of the
// item's folder with its log lines, and the theme's user info.
#include "fixtures/windowstate/WindowStateFixtures.h"

#include "settings/Settings.h"
#include "platform/Log.h"
#include "platform/documents/FileWrapper.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTextDocument>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>
#include <sys/xattr.h>

using namespace windowstate_fixtures;

namespace {

// Comparisons with NaN are false, so a plain min/max clamp cannot be relied on to catch it. These
// two constants feed the rows of the size table where a side is not finite.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

using WindowStateModel = WindowStateTest;

// ---------------------------------------------------------------- window size

TEST_F(WindowStateModel, WindowSizeStaysBetween170And2000RoundedUp) {
    // Sides are rounded up and held between 170 and 2000: 170.2 becomes 171, 169.5 becomes 170,
    // and 2000.4 would round to 2001 but ends at 2000. One side that is not finite discards both,
    // so {NaN, 300} gives {260, 347} and not {260, 300}.
    struct Case {
        Size given, stored;
    } const cases[] = {
        {{100, 5000}, {170, 2000}},
        {{170.2, 300}, {171, 300}},
        {{2000.4, 170}, {2000, 170}},
        {{2500, 2500}, {2000, 2000}},
        {{169.5, 165}, {170, 170}},
        {{170, 170}, {170, 170}},
        {{-50, -50}, {170, 170}},
        {{0, 0}, {170, 170}},
        {{1999.01, 171.0001}, {2000, 172}},
        {{260, 347}, {260, 347}},
        // Sides that are not finite give the default size.
        {{kNaN, 300}, {260, 347}},
        {{300, kNaN}, {260, 347}},
        {{kInf, 300}, {260, 347}},
        {{300, -kInf}, {260, 347}},
    };
    for (const Case& c : cases) {
        // A fresh model for each row keeps a size stored by one row from passing as the result of
        // the next.
        DataModel m;
        m.setWindowSize(c.given);
        EXPECT_EQ(m.windowSize(), c.stored) << c.given.width << " x " << c.given.height;
    }
}

TEST_F(WindowStateModel, WindowSizeChangesAreAnnounced) {
    DataModel m;
    int announced = 0;
    // The lambda has no receiver object and runs directly inside the emit, so the counter is
    // already up to date when setWindowSize returns and no event loop is needed.
    QObject::connect(&m, &DataModel::windowSizeChanged, [&] { ++announced; });
    m.setWindowSize({300, 300});
    EXPECT_EQ(announced, 1);
}

// ---------------------------------------------------------------- defaults

TEST_F(WindowStateModel, NewItemsTakeTheRememberedSizeOfTheirKind) {
    // The type chooses the key: RTF and RTFD share one, folders and a null type share the other,
    // and a size under the wrong key is ignored. A remembered side outside 150 to 2000 is not
    // clamped but drops the whole size: 149 gives {260, 347}. An accepted side then passes the
    // usual clamp, so {150, 150} becomes {170, 170} and 300.5 becomes 301.
    struct Case {
        QString type;
        const char* key;
        const char* stored;
        Size expected;
    } const cases[] = {
        {kRTFDocumentType, Settings::DataModelWindowSizeRTFDocumentType, "{400, 500}", {400, 500}},
        {kRTFDDocumentType, Settings::DataModelWindowSizeRTFDocumentType, "{400, 500}", {400, 500}},
        {kFolderDocumentType, Settings::DataModelWindowSizeRTFDocumentType, "{400, 500}", {260, 347}},
        {QString(), Settings::DataModelWindowSizeRTFDocumentType, "{400, 500}", {260, 347}},
        {QString(), Settings::DataModelWindowSize, "{400, 500}", {400, 500}},
        {kFolderDocumentType, Settings::DataModelWindowSize, "{400, 500}", {400, 500}},
        {kRTFDocumentType, Settings::DataModelWindowSize, "{400, 500}", {260, 347}},
        {kRTFDocumentType, Settings::DataModelWindowSizeRTFDocumentType, "{150, 150}", {170, 170}},
        {kRTFDocumentType, Settings::DataModelWindowSizeRTFDocumentType, "{149, 300}", {260, 347}},
        {kRTFDocumentType, Settings::DataModelWindowSizeRTFDocumentType, "{300, 149}", {260, 347}},
        {kRTFDocumentType, Settings::DataModelWindowSizeRTFDocumentType, "{2001, 300}", {260, 347}},
        {kRTFDocumentType, Settings::DataModelWindowSizeRTFDocumentType, "{300, 2000}", {300, 2000}},
        {kRTFDocumentType, Settings::DataModelWindowSizeRTFDocumentType, "{300.5, 400}", {301, 400}},
        {kRTFDocumentType, Settings::DataModelWindowSizeRTFDocumentType, "garbage", {260, 347}},
        {kRTFDocumentType, Settings::DataModelWindowSizeRTFDocumentType, "{nan, 300}", {260, 347}},
        {kRTFDocumentType, Settings::DataModelWindowSizeRTFDocumentType, "", {260, 347}},
    };
    for (const Case& c : cases) {
        // Both keys are cleared before one is stored. Otherwise the size left by an earlier row
        // could answer for rows that expect the default because their own key is missing.
        settings::store().removeObject(Settings::DataModelWindowSizeRTFDocumentType);
        settings::store().removeObject(Settings::DataModelWindowSize);
        settings::store().setObject(QString::fromLatin1(c.stored), c.key);
        const auto m = DataModel::defaultModelForType(c.type);
        EXPECT_EQ(m->windowSize(), c.expected) << c.type.toStdString() << " " << c.key << " " << c.stored;
        EXPECT_EQ(m->fileType(), c.type);
    }
}

TEST_F(WindowStateModel, NewItemsSitInTheMiddleOfTheBottomEdgeWithACopyOfTheDefaultTheme) {
    ThemeManager* registry = registryWithPins();
    const auto m = DataModel::defaultModelForType(kRTFDocumentType);
    EXPECT_EQ(m->location(), (Point{0.5, 0}));
    EXPECT_EQ(m->anchor(), EdgeAnchorBottom);
    EXPECT_EQ(m->screenIndex(), 0u);
    EXPECT_EQ(m->headerPosition(), (Point{0, 0}));
    EXPECT_FALSE(m->isDetached());
    EXPECT_FALSE(m->isExpanded());
    EXPECT_FALSE(m->isDirty());
    EXPECT_TRUE(m->bookmarkData().isEmpty());
    ASSERT_NE(m->theme(), nullptr);
    // A different pointer with the same identifier shows that the item holds its own copy of the
    // registry's default theme, not the registry's object.
    EXPECT_NE(m->theme(), registry->defaultCharacterTheme());
    EXPECT_EQ(m->theme()->identifier(), registry->defaultCharacterTheme()->identifier());
    // The check is isNull, which is stricter than isEmpty: a null type has to stay null and must
    // not turn into an empty string.
    EXPECT_TRUE(DataModel::defaultModelForType(QString())->fileType().isNull());
}

TEST_F(WindowStateModel, NewItemsTakeTheRememberedSortSettings) {
    // This first item is made while none of the three sort settings is stored, so it shows the
    // fallbacks: a null key, 0 and descending order.
    auto m = DataModel::defaultModelForType(kFolderDocumentType);
    EXPECT_TRUE(m->sortKey().isNull());
    EXPECT_EQ(m->folderStackType(), 0);
    EXPECT_FALSE(m->ascending());

    // The values go straight into the store, not through the setters, so the next item can have
    // them only by reading the settings.
    settings::store().setObject(QStringLiteral("modDate"), Settings::KXSortKey);
    settings::store().setInteger(1, Settings::KXFolderStackType);
    settings::store().setBool(true, Settings::KXSortInAscending);
    m = DataModel::defaultModelForType(kFolderDocumentType);
    EXPECT_EQ(m->sortKey(), "modDate");
    EXPECT_EQ(m->folderStackType(), 1);
    EXPECT_TRUE(m->ascending());

    // Removing the sort key reaches the next new item.
    m->setSortKey(QString());
    // A null key removes the entry instead of storing an empty string, which is why the next new
    // item gets a null key again.
    EXPECT_FALSE(settings::store().hasKey(Settings::KXSortKey));
    EXPECT_TRUE(DataModel::defaultModelForType(kFolderDocumentType)->sortKey().isNull());
}

TEST_F(WindowStateModel, SortSettersWriteTheirSettings) {
    DataModel m;
    m.setSortKey("filetype");
    m.setAscending(true);
    m.setFolderStackType(1);
    // The setters write through to the shared store at once, with no separate save step.
    EXPECT_EQ(settings::store().stringForKey(Settings::KXSortKey), "filetype");
    EXPECT_TRUE(settings::store().boolForKey(Settings::KXSortInAscending));
    EXPECT_EQ(settings::store().integerForKey(Settings::KXFolderStackType), 1);
    m.setAscending(false);
    m.setFolderStackType(0);
    // boolForKey is false for a missing key as well as for a stored false, so hasKey is needed to
    // show that false is written as a value and the entry is not removed.
    EXPECT_TRUE(settings::store().hasKey(Settings::KXSortInAscending));
    EXPECT_FALSE(settings::store().boolForKey(Settings::KXSortInAscending));
    EXPECT_EQ(settings::store().integerForKey(Settings::KXFolderStackType), 0);
    // The key is kept as given; no copy of the settings is involved.
    EXPECT_EQ(m.sortKey(), "filetype");
    // Sort choices live in the settings, so changing them does not mark the item as dirty.
    EXPECT_FALSE(m.isDirty());
}

// ---------------------------------------------------------------- copy

TEST_F(WindowStateModel, CopyTakesThePlaceButNotTheBookmarkOrSortSettings) {
    const QString folder = scratch("Folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Place, size and screen all differ from those of a new item, {0.5, 0}, {260, 347} and 0, so a
    // field that the copy leaves out shows up as a default.
    auto m = modelAt({1, 0.25}, {400, 500}, 1);
    m->setDetached(true);
    m->setExpanded(true);
    m->setVertical(true);
    m->setDirty(true);
    m->setHeaderPosition({12, 34});
    m->setFileType(kFolderDocumentType);
    m->setFolderURL(QUrl::fromLocalFile(folder));
    m->setSortKey("name");
    m->setAscending(true);
    m->setFolderStackType(1);
    m->setExpandedHeaderOriginAdjusted(true);
    QTextDocument text;
    text.setPlainText("Milk, eggs");
    m->setAttributedString(&text);
    // Without a bookmark on the source, the empty bookmark expected of the copy further down would
    // prove nothing.
    ASSERT_FALSE(m->bookmarkData().isEmpty());

    // Copying writes no setting.
    settings::store().setObject(QStringLiteral("modDate"), Settings::KXSortKey);
    // The store now says "modDate" while the model says "name". A copy that went through
    // setSortKey would overwrite or remove the stored key, so finding "modDate" afterwards shows
    // that the setter was not used.
    const auto c = m->copy();
    EXPECT_EQ(settings::store().stringForKey(Settings::KXSortKey), "modDate");

    EXPECT_EQ(c->windowSize(), (Size{400, 500}));
    EXPECT_TRUE(c->isDetached());
    EXPECT_TRUE(c->isExpanded());
    EXPECT_EQ(c->headerPosition(), (Point{12, 34}));
    EXPECT_EQ(c->location(), (Point{1, 0.25}));
    EXPECT_EQ(c->screenIndex(), 1u);
    EXPECT_EQ(c->fileType(), kFolderDocumentType);
    ASSERT_NE(c->attributedString(), nullptr);
    // The copy has its own document with the same text, so editing one item leaves the text of the
    // other alone.
    EXPECT_NE(c->attributedString(), m->attributedString());
    EXPECT_EQ(c->attributedString()->toPlainText(), "Milk, eggs");
    ASSERT_NE(c->theme(), nullptr);
    EXPECT_NE(c->theme(), m->theme());
    // The themes are separate objects, so equality is checked through a value they should share,
    // the size for the bottom edge.
    EXPECT_EQ(c->theme()->sizeForAnchor(EdgeAnchorBottom), m->theme()->sizeForAnchor(EdgeAnchorBottom));

    EXPECT_TRUE(c->bookmarkData().isEmpty());
    EXPECT_TRUE(c->folderURL().isEmpty());
    // These stay at their bare defaults although the store holds "modDate", true and 1 at this
    // point. Unlike defaultModelForType, copy neither carries over the source's sort values nor
    // reads the settings.
    EXPECT_TRUE(c->sortKey().isNull());
    EXPECT_FALSE(c->ascending());
    EXPECT_EQ(c->folderStackType(), 0);
    // The source had these three flags set to true, so false here means that copy leaves them
    // behind on purpose of its contract: a copy starts clean, horizontal and with no header
    // adjustment.
    EXPECT_FALSE(c->isVertical());
    EXPECT_FALSE(c->isDirty());
    EXPECT_FALSE(c->expandedHeaderOriginAdjusted());
}

// A text left in its file is loaded by the first question for it, once;
// a copy asks for it too, and a text set meanwhile replaces the load.
TEST_F(WindowStateModel, ATextWaitingInItsFileLoadsAtTheFirstQuestionOnly) {
    DataModel m;
    int loads = 0;
    // The loader asks the model for its text while it is itself running. The model has to answer
    // null here; if the loader were still armed during its own run, this question would start it
    // again without end.
    const auto loadFirst = [&m, &loads] {
        ++loads;
        EXPECT_EQ(m.attributedString(), nullptr) << "a question while loading gets the text as it is";
        // The document dies when the loader returns. That works because setAttributedString takes
        // a copy and does not keep the pointer.
        QTextDocument text;
        text.setPlainText("from the file");
        m.setAttributedString(&text);
    };
    // Arming a loader does not run it: the model reports its text as not loaded and the count
    // stays at 0 until somebody asks.
    m.setTextLoader(loadFirst);
    EXPECT_FALSE(m.isTextLoaded());
    EXPECT_EQ(loads, 0);
    // The copy is the first to ask, so the load happens here and fills the source as well. The
    // later questions to both models find the text in place, and the count stays at 1.
    const auto c = m.copy();
    EXPECT_EQ(c->attributedString()->toPlainText(), "from the file");
    EXPECT_EQ(m.attributedString()->toPlainText(), "from the file");
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(m.isTextLoaded());

    // The loader is armed a second time, but now a text is set before anyone asks. Setting it has
    // to disarm the loader, or the next question would replace "set meanwhile" with the text of
    // the file and raise the count to 2.
    m.setTextLoader(loadFirst);
    QTextDocument typed;
    typed.setPlainText("set meanwhile");
    m.setAttributedString(&typed);
    EXPECT_TRUE(m.isTextLoaded());
    EXPECT_EQ(m.attributedString()->toPlainText(), "set meanwhile");
    EXPECT_EQ(loads, 1);
}

TEST_F(WindowStateModel, TextAndThemeAreTheModelsOwnCopies) {
    DataModel m;
    QTextDocument text;
    text.setPlainText("first");
    m.setAttributedString(&text);
    // The caller's document changes after it was handed over. The model still answers "first", so
    // the copy is made when the text is set and not when it is asked for.
    text.setPlainText("changed");
    EXPECT_EQ(m.attributedString()->toPlainText(), "first");
    // Null is a valid argument and clears the text; the theme setter below follows the same rule.
    m.setAttributedString(nullptr);
    EXPECT_EQ(m.attributedString(), nullptr);

    FixedTheme theme;
    m.setTheme(&theme);
    theme.setTitle("changed");
    EXPECT_NE(m.theme(), &theme);
    // The theme had no title when it was set. The title given to the original afterwards must not
    // reach the model's copy.
    EXPECT_TRUE(m.theme()->title().isNull());
    m.setTheme(nullptr);
    EXPECT_EQ(m.theme(), nullptr);
}

// ---------------------------------------------------------------- bookmark

TEST_F(WindowStateModel, FolderURLWithoutBookmarkIsEmptyAndQuiet) {
    DataModel m;
    // The capture starts after the setup, so the lines it holds come from the question for the
    // folder alone. The other bookmark tests keep the same order.
    platform::LogCapture log;
    EXPECT_TRUE(m.folderURL().isEmpty());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(WindowStateModel, FolderURLResolvesTheBookmarkedFolder) {
    const QString folder = scratch("Projects");
    ASSERT_TRUE(QDir().mkpath(folder));
    DataModel m;
    m.setFolderURL(QUrl::fromLocalFile(folder));
    platform::LogCapture log;
    // A bookmark whose folder is unchanged resolves at the first attempt, without a stale line or
    // a retry line.
    EXPECT_EQ(m.folderURL(), QUrl::fromLocalFile(QDir(folder).absolutePath()));
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(WindowStateModel, AStaleBookmarkIsLoggedAndStillAnswered) {
    const QString folder = scratch("Projects");
    ASSERT_TRUE(QDir().mkpath(folder));
    DataModel m;
    m.setFolderURL(QUrl::fromLocalFile(folder));
    const QByteArray before = m.bookmarkData();
    // Another folder now stands at the path (the old one still exists, so it
    // cannot share its inode).
    ASSERT_TRUE(QDir().rename(folder, scratch("Projects moved")));
    ASSERT_TRUE(QDir().mkpath(folder));
    platform::LogCapture log;
    EXPECT_EQ(m.folderURL(), QUrl::fromLocalFile(folder));
    EXPECT_EQ(log.lines(), QStringList{"** stale **"});
    // Resolving a stale bookmark does not renew it. The model keeps the old bytes, and asking for
    // the folder changes nothing in the item.
    EXPECT_EQ(m.bookmarkData(), before);
}

// Notes are saved by replacing their file, so the note's own bookmark sees a
// new inode after every save: that alone must not make it stale, or every
// use of a saved note's record logs "** stale **". Anything else at the path
// still does, and folders keep the full check.
TEST_F(WindowStateModel, ANoteFileReplacedByItsOwnSaveIsNotStale) {
    enum Item { File, Package, Folder };
    enum Change { SavedAsFile, SavedAsPackage, Removed };
    // The outcome depends on the type and on what stands at the path afterwards. An RTF item
    // accepts any regular file and an RTFD item any directory, whatever the inode. The wrong kind
    // or nothing at all is stale. A folder or an item of no type gets no such allowance, so a
    // replacement of the same kind is stale too.
    struct Case {
        const char* name;
        QString type;
        Item before;
        Change change;
        bool stale;
    } const cases[] = {
        {"rtf saved", kRTFDocumentType, File, SavedAsFile, false},
        {"rtfd saved", kRTFDDocumentType, Package, SavedAsPackage, false},
        {"rtf replaced by a package", kRTFDocumentType, File, SavedAsPackage, true},
        {"rtfd replaced by a file", kRTFDDocumentType, Package, SavedAsFile, true},
        {"rtf removed", kRTFDocumentType, File, Removed, true},
        {"rtfd removed", kRTFDDocumentType, Package, Removed, true},
        {"folder replaced", kFolderDocumentType, Folder, SavedAsPackage, true},
        {"file of no type replaced", QString(), File, SavedAsFile, true},
    };
    // A package is a directory with one text file in it. The folder row uses it as well, to put
    // another directory in the place of the bookmarked one.
    const auto package = [] {
        platform::FileWrapper p = platform::FileWrapper::directory();
        p.addRegularFile("TXT.rtf", "{\\rtf1 x}");
        return p;
    };
    int n = 0;
    for (const Case& c : cases) {
        // The counter gives each row its own path, item-1, item-2 and so on, so nothing left by
        // one row is found by the next.
        const QString path = scratch(QStringLiteral("item-%1").arg(++n));
        if (c.before == File) ASSERT_TRUE(platform::FileWrapper::regularFile("one").writeToPath(path)) << c.name;
        else if (c.before == Package) ASSERT_TRUE(package().writeToPath(path)) << c.name;
        else ASSERT_TRUE(QDir().mkpath(path)) << c.name;
        DataModel m;
        m.setFileType(c.type);
        m.setFolderURL(QUrl::fromLocalFile(path));
        ASSERT_FALSE(m.bookmarkData().isEmpty()) << c.name;
        // The inode is noted after the bookmark is made and before the change, as the reference
        // for the check that the item was really replaced.
        struct stat before;
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0) << c.name;

        switch (c.change) {
        case SavedAsFile: ASSERT_TRUE(platform::FileWrapper::regularFile("two").writeToPath(path)) << c.name; break;
        case SavedAsPackage: ASSERT_TRUE(package().writeToPath(path)) << c.name; break;
        case Removed:
            // QFile::remove does not delete directories, so a package has to be removed with its
            // contents.
            if (c.before == Package) ASSERT_TRUE(QDir(path).removeRecursively()) << c.name;
            else ASSERT_TRUE(QFile::remove(path)) << c.name;
            break;
        }
        struct stat after;
        // After a removal there is nothing to examine, and the second stat result stays unfilled;
        // it is read only inside this branch.
        if (c.change != Removed) {
            ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0) << c.name;
            // This guards the test itself. If the write had kept the inode, the rows that expect
            // no stale line would pass without touching the rule about replaced files.
            ASSERT_NE(after.st_ino, before.st_ino) << c.name << ": the write did not replace the item";
        }

        platform::LogCapture log;
        // The path is answered in all rows, even where the item was removed: staleness adds a log
        // line but does not withhold the URL.
        EXPECT_EQ(m.folderURL(), QUrl::fromLocalFile(path)) << c.name;
        EXPECT_EQ(log.lines(), c.stale ? QStringList{"** stale **"} : QStringList()) << c.name;
    }
}

// The record a note writes holds the bookmark made when the note was read;
// the save that writes it replaces the file. Reading that record again (the
// next start, or a revert) finds the note's path and logs nothing.
TEST_F(WindowStateModel, ANoteRecordReadAfterItsFileWasSavedLogsNothing) {
    const QString path = scratch("Shopping.rtf");
    ASSERT_TRUE(platform::FileWrapper::regularFile("{\\rtf1 milk}").writeToPath(path));
    ThemeManager* registry = registryWithPins();
    auto note = DataModel::defaultModelForType(kRTFDocumentType);
    note->setTheme(registry->themeForKey("PIN1"));
    note->setFolderURL(QUrl::fromLocalFile(path));
    // The record has to be taken before the second write. Its bookmark then describes the first
    // file, while the path holds the replacement by the time the record is read.
    const QByteArray record = note->jsonData();
    // The theme rule resolves the bookmark, twice (title and user info).
    ASSERT_TRUE(note->dictionaryRepresentation().contains("themeKey"));
    ASSERT_TRUE(platform::FileWrapper::regularFile("{\\rtf1 milk, eggs}").writeToPath(path));

    // The reading item is new and has no bookmark of its own, so the folder it answers with below
    // comes from the record.
    auto read = DataModel::defaultModelForType(kRTFDocumentType);
    platform::LogCapture log;
    read->loadFromJsonString(QString::fromUtf8(record));
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(" | ").toStdString();
    EXPECT_EQ(read->folderURL(), QUrl::fromLocalFile(path));
    EXPECT_EQ(read->theme()->title(), "Shopping.rtf");
}

TEST_F(WindowStateModel, ABookmarkThatDoesNotResolveIsTriedTwice) {
    const QString folder = scratch("Projects");
    ASSERT_TRUE(QDir().mkpath(folder));
    DataModel m;
    m.setFolderURL(QUrl::fromLocalFile(folder));
    QByteArray forged = m.bookmarkData();
    // Flipping the lowest bit of the last byte keeps the length but makes the data invalid. The
    // length matters because the expected log line contains it.
    forged[forged.size() - 1] = char(forged[forged.size() - 1] ^ 1);
    m.setBookmarkData(forged);
    platform::LogCapture log;
    EXPECT_TRUE(m.folderURL().isEmpty());
    // Both attempts work on the same bytes, so both fail. The first failure logs the size of the
    // bookmark in bytes, the second logs the closing line, and the answer is an empty URL.
    EXPECT_EQ(log.lines(),
              (QStringList{QStringLiteral("*** failed to resolve bookmark %1. Try agian **").arg(forged.size()),
                           "** still nill **"}));
    // Data that does not resolve is kept unchanged, so a failed question does not cost the item
    // its bookmark.
    EXPECT_EQ(m.bookmarkData(), forged);
}

TEST_F(WindowStateModel, ABookmarkThatResolvesOnTheSecondAttemptLogsOnce) {
    // This resolver fails once and then answers with a fixed path. It ignores the bytes it is
    // given, so the test controls the retry without needing a bookmark that really behaves this
    // way.
    struct ResolvesOnTheSecondAttempt : BookmarkResolver {
        int attempts = 0;
        std::optional<Bookmark::Resolution> resolve(const QByteArray&) override {
            if (++attempts == 1) return std::nullopt;
            return Bookmark::Resolution{"/srv/shared", false};
        }
    };
    // The replacement has to be in place before folderURL is called, and it lasts until the end of
    // the test.
    platform::ScopedFake<BookmarkResolver, ResolvesOnTheSecondAttempt> resolver;
    DataModel m;
    // The content does not matter to this resolver, but the length does: 100 bytes give the 100 in
    // the expected line.
    m.setBookmarkData(QByteArray(100, 'b'));
    platform::LogCapture log;
    EXPECT_EQ(m.folderURL(), QUrl::fromLocalFile("/srv/shared"));
    // Success on the second attempt leaves just the line of the first failure, without the closing
    // line that follows two failures.
    EXPECT_EQ(log.lines(), QStringList{"*** failed to resolve bookmark 100. Try agian **"});
}

TEST_F(WindowStateModel, SettingAFolderThatIsNotThereLogsAndKeepsNoBookmark) {
    DataModel m;
    // The old value is there to tell clearing from doing nothing. It is put back before each of
    // the next two calls for the same reason.
    m.setBookmarkData("old");
    platform::LogCapture log;
    m.setFolderURL(QUrl::fromLocalFile(scratch("missing")));
    EXPECT_TRUE(m.bookmarkData().isEmpty());
    // Only the start of the line is compared, which leaves the rest of the error text free to
    // vary.
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().front().startsWith("error ")) << log.lines().front().toStdString();

    m.setBookmarkData("old");
    // A web address is not a local file and cannot be bookmarked. Like the null URL below, it
    // clears the old bookmark instead of leaving it to point at the previous folder.
    m.setFolderURL(QUrl("https://example.org/folder"));
    EXPECT_TRUE(m.bookmarkData().isEmpty());

    m.setBookmarkData("old");
    m.setFolderURL(QUrl());
    EXPECT_TRUE(m.bookmarkData().isEmpty());
}

// ---------------------------------------------------------------- theme user info

TEST_F(WindowStateModel, UserInfoHoldsTheIconAndLabelOfTheFolder) {
    const QString folder = scratch("Photos");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The value is the single character 5, written with length 1 and so without its terminating
    // zero. Not all file systems support such attributes, so a failure here skips the test instead
    // of failing it.
    if (::setxattr(QFile::encodeName(folder).constData(), kLabelAttributeName, "5", 1, 0) != 0)
        GTEST_SKIP() << "the file system keeps no extended attributes";
    auto m = modelAt({0.5, 0});
    m->setFolderURL(QUrl::fromLocalFile(folder));
    // The background colour is planted so that its absence afterwards shows that
    // updateThemeUserInfo replaces the whole map and does not merge into it.
    m->theme()->setUserInfo({{kThemeDocumentBackgroundColorKey, QColor(Qt::yellow)}});
    m->updateThemeUserInfo();
    const QVariantMap info = m->theme()->userInfo();
    EXPECT_EQ(info.value(kThemeLabelColorKey).toInt(), 5);
    // value<QImage>() gives a null image when the entry holds another type, so the type is checked
    // first to tell a wrong entry from an empty icon.
    ASSERT_TRUE(info.value(kThemeIconKey).canConvert<QImage>());
    EXPECT_FALSE(info.value(kThemeIconKey).value<QImage>().isNull());
    EXPECT_FALSE(info.contains(kThemeDocumentBackgroundColorKey));
}

TEST_F(WindowStateModel, UserInfoOfAFolderThatIsGoneHoldsOnlyTheUnknownIcon) {
    const QString folder = scratch("Old");
    ASSERT_TRUE(QDir().mkpath(folder));
    auto m = modelAt({0.5, 0});
    m->setFolderURL(QUrl::fromLocalFile(folder));
    // The folder goes after the bookmark was made, so the item still has bookmark data but nothing
    // is left at its path to read an icon or label from.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    m->theme()->setUserInfo({{kThemeLabelColorKey, 2}, {kThemeDocumentBackgroundColorKey, QColor(Qt::red)}});
    m->updateThemeUserInfo();
    const QVariantMap info = m->theme()->userInfo();
    // Comparing the full key list also shows that the planted label 2 and the red background are
    // gone, not merely that an icon was added.
    EXPECT_EQ(info.keys(), QStringList{kThemeIconKey});
    const QImage icon = info.value(kThemeIconKey).value<QImage>();
    EXPECT_FALSE(icon.isNull()) << "the resource UnknownIcon is missing";
    EXPECT_EQ(icon, DataModel::unknownIcon());

    // No bookmark at all: the same.
    auto plain = modelAt({0.5, 0});
    plain->updateThemeUserInfo();
    EXPECT_EQ(plain->theme()->userInfo().keys(), QStringList{kThemeIconKey});
}

TEST_F(WindowStateModel, LabelsAreReadFromTheAttribute) {
    const QString file = scratch("note.rtf");
    ASSERT_TRUE(testing_support::writeFile(file, "{\\rtf1}"));
    const QByteArray native = QFile::encodeName(file);
    // A file without the attribute has label 0, meaning none. That differs from no answer at all,
    // which is kept for unreadable values and missing files.
    EXPECT_EQ(labelNumberOfPath(file), 0);
    // clang-format off
    struct Case {
        // A single digit from 0 to 7 is a label. The value 8 is out of range, 12 has two digits,
        // and x is no number. An attribute that exists but is empty gives no answer, unlike a
        // missing attribute, which gives 0.
        QByteArray value;
        std::optional<int> label;
    } const cases[] = {{"0", 0}, {"1", 1}, {"7", 7}, {"8", std::nullopt}, {"12", std::nullopt},
                       {"x", std::nullopt}, {"", std::nullopt}};
    // clang-format on
    for (const Case& c : cases) {
        // With flags 0 the call creates the attribute or replaces it, so the rows can share one
        // file. The length is passed explicitly, which lets the empty row write an attribute of
        // zero bytes.
        if (::setxattr(native.constData(), kLabelAttributeName, c.value.constData(), size_t(c.value.size()), 0) != 0)
            GTEST_SKIP() << "the file system keeps no extended attributes";
        EXPECT_EQ(labelNumberOfPath(file), c.label) << c.value.constData();
    }
    EXPECT_EQ(labelNumberOfPath(scratch("nothing here")), std::nullopt);
}

} // namespace
