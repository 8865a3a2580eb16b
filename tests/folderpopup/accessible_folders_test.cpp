/*
 * Checks how links and unreadable paths are resolved, and how the list of accessible folders is
 * shown, edited and stored. A readable link goes straight to its target, while an unreadable path
 * is looked up in the shared controller's bookmarks and, if the caller permits it, leads to an
 * alert that is answered "No" here. The controller and the resolver share that bookmark list, so
 * adding a folder to one changes the answers of the other. Tests that work with rows call
 * reloadData first, because row numbers refer to the table as last loaded.
 */
#include "FolderTestSupport.h"
#include "fixtures/notes/NoteServiceFakes.h"

#include "folderpopup/KXAliasSolverWindowController.h"
#include "windowstate/DataModel.h"
#include "notes/KXDocument.h"
#include "notes/KXDocumentController.h"
#include "platform/PropertyList.h"

#include <QLabel>
#include <optional>

using namespace folder_test;

class AccessibleFoldersTest : public FolderTest {
protected:
    void SetUp() override {
        // The base set-up comes first because it prepares the settings that the new controller
        // reads; TearDown undoes the two in reverse order.
        FolderTest::SetUp();
        freshSolver();
    }
    void TearDown() override {
        solver_.reset();
        FolderTest::TearDown();
    }
    // Installs a new shared window controller, which reads the stored list.
    void freshSolver() {
        // The old controller is destroyed first, so whatever the new one knows must come from the
        // settings. On the first call there is nothing to destroy and reset() does nothing.
        solver_.reset();
        solver_.emplace();
    }
    QString makeFolder(const QString& name) {
        const QString path = scratch(name);
        QDir().mkpath(path);
        return path;
    }
    std::vector<std::string> alerts_;
    // Records the text of each alert and then declines it. The callback writes to alerts_, which
    // is declared earlier and so outlives it.
    platform::ScopedFake<AlertPresenter, note_fakes::AnsweringAlerts> alertsAnsweredNo_{[this](const KXAlert& alert) {
        alerts_.push_back(alert.messageText.toStdString());
        return KXAlertResponse::Alternate; // "No"
    }};
    // Puts a real controller in the place of the shared one. It is optional so that a test can
    // destroy and rebuild it midway, as a restart would.
    std::optional<platform::ScopedFake<KXAliasSolverWindowController, KXAliasSolverWindowController>> solver_;
};

TEST_F(AccessibleFoldersTest, LinksResolveRelativeToTheirFolder) {
    const QString target = makeFile(QStringLiteral("target.txt"));
    const QString elsewhere = makeFile(QStringLiteral("other.txt"), "x", 0, makeFolder(QStringLiteral("Elsewhere")));
    // The link holds only a bare file name, so it resolves correctly only against the folder of
    // the link and not against the working directory.
    QFile::link(QStringLiteral("target.txt"), folder_ + QStringLiteral("/relative"));
    QFile::link(elsewhere, folder_ + QStringLiteral("/absolute"));
    struct Case {
        QString link;
        QString expected;
    };
    const QList<Case> cases = {{folder_ + QStringLiteral("/relative"), target},
                               {folder_ + QStringLiteral("/absolute"), elsewhere},
                               {target, target}};
    for (const Case& c : cases) {
        // The marker address shows whether the output is touched: a path that can be read needs no
        // bookmark, so the argument must come back unchanged.
        QUrl bookmark(QStringLiteral("file:///untouched"));
        const QUrl resolved = FileManagerAliases::aliasResolvedTest(QUrl::fromLocalFile(c.link), &bookmark, true);
        EXPECT_EQ(resolved.toLocalFile(), c.expected) << c.link.toStdString();
        EXPECT_EQ(bookmark.toString(), QStringLiteral("file:///untouched"));
    }
    EXPECT_TRUE(FileManagerAliases::isAlias(folder_ + QStringLiteral("/relative")));
    EXPECT_FALSE(FileManagerAliases::isAlias(target));
    EXPECT_TRUE(alerts_.empty());
}

TEST_F(AccessibleFoldersTest, UnreadablePathsFindTheirGrantedFolderOrAskForOne) {
    const QString granted = makeFolder(QStringLiteral("Granted"));
    makeFolder(QStringLiteral("Granted Other"));
    KXAliasSolverWindowController::sharedController()->addPaths({granted});
    // Paths we cannot read (they do not exist, which reads the same).
    const QString inside = granted + QStringLiteral("/gone.txt");
    const QString sibling = scratch(QStringLiteral("Granted Other/gone.txt"));

    QUrl bookmark;
    EXPECT_EQ(FileManagerAliases::aliasResolvedTest(QUrl::fromLocalFile(inside), &bookmark, true).toLocalFile(),
              inside);
    // The path itself comes back unchanged, and the bookmark output names the granted folder that
    // covers it.
    EXPECT_EQ(bookmark.toLocalFile(), granted);
    EXPECT_TRUE(alerts_.empty());

    // "/x/Granted" does not cover "/x/Granted Other".
    QUrl none;
    // With the last argument false nobody is asked and the path comes back as it was. With true
    // the alert appears, and the answer "No" gives an empty URL. That is why exactly one alert is
    // recorded for the two calls.
    EXPECT_EQ(FileManagerAliases::aliasResolvedTest(QUrl::fromLocalFile(sibling), &none, false).toLocalFile(), sibling);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(FileManagerAliases::aliasResolvedTest(QUrl::fromLocalFile(sibling), &none, true).isEmpty());
    EXPECT_EQ(alerts_, std::vector<std::string>{"Not permitted"});
    EXPECT_EQ(KXAliasSolverWindowController::sharedController()->bookmarks().size(), 1); // "No" adds nothing
}

// The window's own texts are keys of the string table, never shown as such.
TEST_F(AccessibleFoldersTest, TheWindowsTextsComeFromTheStringTable) {
    auto* controller = KXAliasSolverWindowController::sharedController();
    controller->openWindow();
    // The table below reads the title and the label from the window, so both must exist before it
    // is filled in.
    ASSERT_NE(controller->window(), nullptr);
    const QLabel* description = controller->window()->findChild<QLabel*>();
    ASSERT_NE(description, nullptr);
    struct Case {
        const char* key;
        QString shown;
    } const cases[] = {
        {"KXAliasSolverWindowController_QVR", controller->textForRow(0)},
        {"KXAliasSolverWindowController_AdditionalItems", controller->textForRow(1)},
        {"KXAliasSolverTitle", controller->window()->windowTitle()},
        {"accessibleFoldersDetailedDescription", description->text()},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.shown.isEmpty()) << c.key;
        EXPECT_NE(c.shown, QLatin1String(c.key)) << c.key;
    }
    controller->window()->close();
}

TEST_F(AccessibleFoldersTest, RowsListTheDockedFoldersAndRemovingStoresTheRest) {
    const QString a = makeFolder(QStringLiteral("A")), b = makeFolder(QStringLiteral("B")),
                  c = makeFolder(QStringLiteral("C"));
    auto* window = KXAliasSolverWindowController::sharedController();
    window->addPaths({a, b, c, scratch(QStringLiteral("not there"))}); // the last cannot be recorded
    window->reloadData();
    ASSERT_EQ(window->numberOfRows(), 5); // no folder popup open: two group rows, then the items
    EXPECT_TRUE(window->isGroupRow(0));
    EXPECT_TRUE(window->isGroupRow(1));
    EXPECT_FALSE(window->shouldSelectRow(1));
    EXPECT_TRUE(window->shouldSelectRow(2));
    EXPECT_EQ(window->textForRow(2), a);

    // The rows are given out of order and all refer to the table before the removal. Rows 2 and 4
    // are A and C; if A were taken out first and the rows counted again, C would be at 3 and row 4
    // would not exist.
    window->removeRows({2, 4, 0, 1}); // group rows are not removable
    ASSERT_EQ(window->bookmarks().size(), 1);
    EXPECT_EQ(window->textForRow(2), b);

    // The stored list holds the one item, and a new controller reads it.
    freshSolver();
    auto* again = KXAliasSolverWindowController::sharedController();
    ASSERT_EQ(again->bookmarks().size(), 1);
    // A path inside a recorded folder leads to that folder, and the removed A no longer answers
    // for itself.
    EXPECT_EQ(again->bookmarkedURLForPath(b + QStringLiteral("/x")).toLocalFile(), b);
    EXPECT_TRUE(again->bookmarkedURLForPath(a).isEmpty());

    // A record whose item has gone shows as "Unknown".
    ASSERT_TRUE(QDir(b).removeRecursively());
    // Deleting the folder on disk does not drop its record; the row stays and only its text
    // changes.
    again->reloadData();
    EXPECT_EQ(again->textForRow(2), QStringLiteral("Unknown"));
}

TEST_F(AccessibleFoldersTest, AnUnreadableStoredListIsLeftAsItIs) {
    const QByteArray garbage("not a property list");
    settings::store().setObject(garbage, QLatin1String(Settings::KXAliasSolverWindowControllerBookmarks));
    freshSolver();
    auto* window = KXAliasSolverWindowController::sharedController();
    EXPECT_TRUE(window->bookmarks().isEmpty());
    window->reloadData();
    // Neither construction nor a reload may write an empty list over data that could not be read,
    // so the stored bytes are compared exactly.
    EXPECT_EQ(settings::store().dataForKey(QLatin1String(Settings::KXAliasSolverWindowControllerBookmarks)), garbage);
}

TEST_F(AccessibleFoldersTest, RowsMapThroughTheTableAsItWasShown) {
    const QString a = makeFolder(QStringLiteral("A")), b = makeFolder(QStringLiteral("B"));
    KXDocumentController documents;
    auto folderDocument = [&](const QString& folder) {
        auto* document = new KXDocument;
        auto model = modelAt({720, 0});
        model->setFolderURL(QUrl::fromLocalFile(folder));
        document->setModel(std::move(model));
        document->setFileType(kFolderDocumentType);
        documents.addDocument(document);
    };
    folderDocument(folder_);
    auto* window = KXAliasSolverWindowController::sharedController();
    window->addPaths({a, b});
    window->reloadData();
    ASSERT_EQ(window->numberOfRows(), 5); // group, the docked folder, group, A, B
    EXPECT_EQ(window->rowFolders(), QStringList{folder_});
    EXPECT_EQ(window->textForRow(3), a);

    // Another folder docks while the table shows: row 3 is still A.
    folderDocument(makeFolder(QStringLiteral("Docked Later")));
    // Counted afresh, the rows would be group, two docked folders, group, A, B, and row 3 would be
    // a group row that cannot be removed. Using the rows as loaded, A is removed and B stays.
    window->removeRows({3});
    ASSERT_EQ(window->bookmarks().size(), 1);
    EXPECT_EQ(window->bookmarkedURLForPath(b).toLocalFile(), b);
    EXPECT_EQ(window->rowFolders().size(), 2); // the reload after the removal counts it
}
