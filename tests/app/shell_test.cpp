// The application shell: start-up, the presentation options, the review
// prompt, the reopen alert, the tray menus, the shortcut matcher, the find
// panel, starting at login, the preferences window and the desktop entry.
#include "TestEnvironment.h"
#include "notes/NotesTestSupport.h"

#include "app/Application.h"
#include "app/BVManager.h"
#include "app/KXAppDelegate.h"
#include "app/KXApplication.h"
#include "app/KXSearchWindow.h"
#include "app/NetworkReachability.h"
#include "app/PreferenceController.h"
#include "app/ShortcutMatcher.h"
#include "app/WelcomeWindowController.h"
#include "notes/KXEdgeDocumentController.h"
#include "settings/Settings.h"
#include "platform/Autostart.h"
#include "platform/DesktopApplications.h"
#include "platform/FileManager.h"
#include "platform/GlobalKeys.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/UserDefaults.h"

#include <QMenu>
#include <QProcess>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidgetAction>

#include "BuildInfo.h"

namespace {

using notes_test::noteRtf;
using notes_test::recorder;
using shortcut::Command;
using shortcut::Press;
using shortcut::Shortcut;

// Answers from a plain flag that a test can turn, so the review prompt can be tried both online
// and offline with no network at all. It starts as reachable.
class FixedReachability : public NetworkReachability {
public:
    bool isInternetReachable() override { return reachable; }
    bool reachable = true;
};

// The addresses handed to the browser.
class RecordingLinks : public platform::FileManager {
public:
    // These three do nothing, so a test that reaches them starts no outside program and leaves no
    // trace in `opened`.
    void showItems(const QStringList&) override {}
    void showItemProperties(const QStringList&) override {}
    void openWithDefaultApplication(const QString&) override {}
    // Records the address unchecked and in call order. Any filtering has to happen in the caller,
    // which is what the Links test relies on when it counts entries here.
    void openURL(const QUrl& url) override { opened.append(url); }
    QList<QUrl> opened;
};

// The grabs asked for; a combination in `held` is refused as another
// program's.
class FakeGlobalKeys : public platform::GlobalKeys {
public:
    bool isAvailable() const override { return true; }
    QList<platform::KeyGrab> grabs() const override { return current; }
    // Replaces the whole set rather than adding to it: the former grabs are dropped first, then
    // each wanted one goes to `current` or to the returned list, in the order asked. With A held
    // and A, B wanted, `current` becomes B and A is returned. An empty list releases everything.
    QList<platform::KeyGrab> setGrabs(const QList<platform::KeyGrab>& wanted) override {
        current.clear();
        QList<platform::KeyGrab> refused;
        // Both arms of the conditional are lvalues of the same type, so append works on the real
        // list and not on a copy.
        for (const platform::KeyGrab& g : wanted) (held.contains(g) ? refused : current).append(g);
        return refused;
    }
    // A test fills `held` before launching, since the sorting is done at the moment setGrabs is
    // called, and reads `current` afterwards.
    QList<platform::KeyGrab> current, held;
};

// Builds a shortcut in the form in which the settings keep it. The casts are needed because
// QVariant takes qlonglong and qulonglong but has no constructor for long. The characters entry is
// "x" whatever the key, so a test that expects T for key code 17 also shows that the code decides
// and not this text.
QVariantMap stored(long keyCode, unsigned long flags) {
    return {{QStringLiteral("keyCode"), qlonglong(keyCode)},
            {QStringLiteral("modifierFlags"), qulonglong(flags)},
            {QStringLiteral("characters"), QStringLiteral("x")}};
}

// ---------------------------------------------------------------- matcher

TEST(ShortcutMatcher, LocalAndGlobalTable) {
    // kCommand is the Ctrl key here, kOption is Alt and kControl is Super;
    // KeyPositionsAndModifiers below pins the first and the last of these.
    constexpr unsigned long ctrlAlt = shortcut::kCommand | shortcut::kOption;
    const Shortcut t{17, ctrlAlt};                                            // Ctrl-Alt-T
    const Shortcut i{shortcut::kKeyI, shortcut::kCommand | shortcut::kShift}; // Ctrl-Shift-I
    // The positions in `shortcuts` are shortcuts 1 to 4, and an empty optional is one that is not
    // set. A local press gives one command at most, while a global press can give several, hence
    // the list.
    struct Case {
        const char* name;
        QList<std::optional<Shortcut>> shortcuts;
        Press press;
        std::optional<Command> local;
        QList<Command> global;
    };
    // A press fires when it holds at least the stored modifiers, so extra Shift is accepted and a
    // missing Alt is not. Locally the first match wins, and the user's shortcuts come before the
    // built-in keys. Globally the matches add up until shortcut 3 matches: 1 and 2 alike give two
    // commands, 3 and 4 alike give FindPanel alone. The built-in Ctrl-Shift-I, Ctrl-W and Ctrl-M
    // give no global command, as other programs use them too.
    const Case cases[] = {
        {"shortcut 1", {t, {}, {}, {}}, {17, ctrlAlt}, Command::BringToFront, {Command::BringToFront}},
        {"extra Shift still fires",
         {t, {}, {}, {}},
         {17, ctrlAlt | shortcut::kShift},
         Command::BringToFront,
         {Command::BringToFront}},
        {"a stored modifier missing", {t, {}, {}, {}}, {17, shortcut::kCommand}, {}, {}},
        {"another key", {t, {}, {}, {}}, {16, ctrlAlt}, {}, {}},
        {"no modifier never fires", {Shortcut{17, 0}, {}, {}, {}}, {17, 0}, {}, {}},
        {"1 and 2 alike: both globally, the first locally",
         {t, t, {}, {}},
         {17, ctrlAlt},
         Command::BringToFront,
         {Command::BringToFront, Command::ExpandAll}},
        {"3 ends the global testing", {{}, {}, t, t}, {17, ctrlAlt}, Command::FindPanel, {Command::FindPanel}},
        {"4", {{}, {}, {}, t}, {17, ctrlAlt}, Command::NewNote, {Command::NewNote}},
        {"Ctrl-Shift-I inserts a checkbox",
         {},
         {shortcut::kKeyI, shortcut::kCommand | shortcut::kShift},
         Command::InsertCheckbox,
         {}},
        {"Ctrl-Shift-I as shortcut 1 runs it only",
         {i, {}, {}, {}},
         {shortcut::kKeyI, shortcut::kCommand | shortcut::kShift},
         Command::BringToFront,
         {Command::BringToFront}},
        {"Ctrl-W collapses", {}, {shortcut::kKeyW, shortcut::kCommand}, Command::Collapse, {}},
        {"Ctrl-M collapses", {}, {shortcut::kKeyM, shortcut::kCommand}, Command::Collapse, {}},
        {"Alt-W does not", {}, {shortcut::kKeyW, shortcut::kOption}, {}, {}},
    };
    // Both matchers get the same press, so a row also shows where the two differ.
    for (const Case& c : cases) {
        EXPECT_EQ(shortcut::matchLocal(c.shortcuts, c.press), c.local) << c.name;
        EXPECT_EQ(shortcut::matchGlobal(c.shortcuts, c.press), c.global) << c.name;
    }
}

// A shortcut is grabbed from all programs, so a bare key or one with Shift alone would swallow
// ordinary typing. Such entries are read as no shortcut.
TEST(ShortcutMatcher, StoredDictionariesNeedCtrlAltOrSuper) {
    EXPECT_EQ(shortcut::shortcutFromSetting(stored(17, shortcut::kOption)), (Shortcut{17, shortcut::kOption}));
    EXPECT_EQ(shortcut::shortcutFromSetting(stored(17, shortcut::kControl)), (Shortcut{17, shortcut::kControl}));
    EXPECT_FALSE(shortcut::shortcutFromSetting(stored(17, 0)));
    EXPECT_FALSE(shortcut::shortcutFromSetting(stored(17, shortcut::kShift)));
    // A value that is absent or is not a dictionary also gives no shortcut, so a damaged setting
    // leaves the shortcut unset.
    EXPECT_FALSE(shortcut::shortcutFromSetting(QVariant()));
    EXPECT_FALSE(shortcut::shortcutFromSetting(QStringLiteral("Ctrl+T")));
}

TEST(ShortcutMatcher, KeyPositionsAndModifiers) {
    // X key codes of the evdev keymap: i 31, w 25, m 58, t 28, Escape 9.
    const std::pair<long, int> positions[] = {{34, 31}, {13, 25}, {46, 58}, {17, 28}, {53, 9}, {0, 38}};
    // Checks the mapping both ways, so a table entry changed in one direction alone is caught.
    // Virtual key 0 is a real key, with X code 38, and so 0 can't serve as the mark for "no key".
    for (const auto& [vk, x] : positions) {
        EXPECT_EQ(shortcut::x11KeyCodeForVirtualKey(vk), x) << vk;
        EXPECT_EQ(shortcut::virtualKeyForX11KeyCode(x), vk) << x;
    }
    // A virtual key without an X counterpart gives -1, which a caller has to tell apart from a key
    // code before asking for a grab.
    EXPECT_EQ(shortcut::x11KeyCodeForVirtualKey(52), -1);
    EXPECT_EQ(shortcut::characterForVirtualKey(34), "i");
    // A key that types no visible character gives an empty string.
    EXPECT_EQ(shortcut::characterForVirtualKey(36), "");
    const Qt::KeyboardModifiers all = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // Ctrl takes the place of Command, and so Super has to take the place of Control. Swapping the
    // two would move the stored shortcuts to other keys.
    EXPECT_EQ(shortcut::flagsForQtModifiers(Qt::ControlModifier), shortcut::kCommand);
    EXPECT_EQ(shortcut::flagsForQtModifiers(Qt::MetaModifier), shortcut::kControl);
    // With all four modifiers the conversion is checked in both directions, so none may be lost or
    // merged with another.
    EXPECT_EQ(shortcut::flagsForQtModifiers(all), shortcut::kAllModifiers);
    EXPECT_EQ(shortcut::qtModifiersForFlags(shortcut::kAllModifiers), all);
}

// ---------------------------------------------------------------- the delegate

class ShellTest : public notes_test::NotesTest {
protected:
    // Empties the settings after the base class has set up its environment, so each test starts
    // like a first run and no value left by an earlier test can decide its outcome.
    void SetUp() override {
        NotesTest::SetUp();
        for (const QString& key : settings::store().allKeys()) settings::store().removeObject(key);
    }
    // The delegate goes first, while the fixtures of the base class that it works with, such as
    // the clock, have not been taken down yet.
    void TearDown() override {
        delegate.reset();
        NotesTest::TearDown();
    }

    // The shared edge document controller over the documents folder.
    void startDocuments() {
        // Reads the folder once and then runs the work queued on the test clock. Notes have to be
        // written before this call, and it comes before launch() where a test needs documents in
        // the menus.
        controller = std::make_unique<KXEdgeDocumentController>();
        controller->init();
        clock->runPending();
    }
    void writeNote(const QString& name, const QString& text, const QByteArray& json = {}) {
        // ASSERT_TRUE returns from this helper alone, not from the test that called it. The
        // failure is still reported, but the test goes on without the file.
        ASSERT_TRUE(testing_support::writeFile(docPath(name), noteRtf(text, json)));
    }
    // A second call plays the next start of the program: the settings stay, the delegate is new.
    // The new delegate is constructed before the old one is destroyed, and the old one is gone
    // before the launch step runs.
    KXAppDelegate* launch() {
        delegate = std::make_unique<KXAppDelegate>();
        delegate->applicationDidFinishLaunching();
        return delegate.get();
    }
    // Turns a menu into text that a test can compare in one go. A separator becomes "-", and the
    // state is added in a fixed order, as in "Bring to Front (off) (hidden)". A separator is not
    // marked as off.
    static QStringList titles(QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions()) {
            QString t = a->isSeparator() ? QStringLiteral("-") : a->text();
            if (!a->isSeparator() && !a->isEnabled()) t += QStringLiteral(" (off)");
            if (!a->isVisible()) t += QStringLiteral(" (hidden)");
            out.append(t);
        }
        return out;
    }
    // Refreshes the status menu and then fills the submenu, because filling is a separate step
    // from building the menu. It needs launch() first, as it uses the delegate unchecked.
    QStringList documentTitles() {
        delegate->updateStatusMenu();
        QMenu* submenu = delegate->documentSubmenu();
        delegate->fillDocumentsMenu(submenu);
        return titles(submenu);
    }

    // The fakes are declared before the delegate. Members are destroyed in reverse order, so they
    // outlive it even if TearDown did not get to reset it.
    platform::ScopedFake<NetworkReachability, FixedReachability> reachability;
    platform::ScopedFake<platform::FileManager, RecordingLinks> links;
    platform::ScopedFake<platform::GlobalKeys, FakeGlobalKeys> keys;
    std::unique_ptr<KXAppDelegate> delegate;
};

// The window comes when the clock reaches exactly one second: nothing at 0.9, shown at 0.9 + 0.1.
// FirstRun is true after that, so despite its name the setting means that the first run has been
// dealt with.
TEST_F(ShellTest, FirstRunShowsTheWelcomeWindowAfterOneSecondAndOnlyOnce) {
    launch();
    clock->advance(0.9);
    EXPECT_EQ(delegate->welcomeController(), nullptr);
    clock->advance(0.1);
    ASSERT_NE(delegate->welcomeController(), nullptr);
    EXPECT_TRUE(delegate->welcomeController()->window()->isVisible());
    EXPECT_TRUE(settings::store().boolForKey(Settings::FirstRun));

    // The start button with the box off switches starting at login off.
    PreferenceController::sharedPreferenceController()->setLaunchOnStartup(true);
    // Starting at login was switched on just before, so the false read below can come only from
    // the button and not from an unset value.
    delegate->welcomeController()->loginButton()->setChecked(false);
    delegate->welcomeController()->startButton()->click();
    EXPECT_FALSE(settings::store().boolForKey(Settings::KXLaunchOnStartup));
    EXPECT_FALSE(delegate->welcomeController()->window()->isVisible());

    // Starts again with the same settings and waits twice the delay, so a window that was merely
    // late would be noticed.
    launch();
    clock->advance(2);
    EXPECT_EQ(delegate->welcomeController(), nullptr);
}

// The stored text is compared with the one built from the running version and build. A difference
// stores the new text and starts the count and the rating flag afresh.
TEST_F(ShellTest, AVersionChangeResetsTheCountAndTheRatingFlag) {
    settings::store().setObject(QStringLiteral("Version 0.9 (1)"), Settings::KXAppLastVersion);
    settings::store().setInteger(30, Settings::KXAppLaunchCountForVersion);
    settings::store().setBool(true, Settings::KXAppRatingDisplayed);
    launch();
    EXPECT_EQ(settings::store().stringForKey(Settings::KXAppLastVersion),
              QStringLiteral("Version %1 (%2)").arg(QUIVER_VERSION_STRING, QUIVER_BUILD_NUMBER));
    // The count is 0 and not 1 after launching: starting up does not count, becoming active does.
    // The 7 that stays 7 further down shows the same.
    EXPECT_EQ(settings::store().integerForKey(Settings::KXAppLaunchCountForVersion), 0);
    EXPECT_FALSE(settings::store().boolForKey(Settings::KXAppRatingDisplayed));

    // The same version keeps both.
    settings::store().setInteger(7, Settings::KXAppLaunchCountForVersion);
    settings::store().setBool(true, Settings::KXAppRatingDisplayed);
    launch();
    EXPECT_EQ(settings::store().integerForKey(Settings::KXAppLaunchCountForVersion), 7);
    EXPECT_TRUE(settings::store().boolForKey(Settings::KXAppRatingDisplayed));
}

// The count goes up at each activation, whether or not the prompt appears: from 19 to 23 in four
// calls. The prompt needs a count above 20, a reachable network and a rating flag that is still
// off. It is not tied to 21 exactly, or the offline activation would have lost it for good.
TEST_F(ShellTest, TheReviewPromptComesAtTheTwentyFirstActivationWhileReachable) {
    launch();
    // Drops whatever start-up may have asked, since the comparison below expects exactly one
    // alert.
    alerts.clear();
    settings::store().setInteger(19, Settings::KXAppLaunchCountForVersion);
    delegate->applicationDidBecomeActive(); // 20
    EXPECT_TRUE(alerts.isEmpty());
    reachability->reachable = false;
    delegate->applicationDidBecomeActive(); // 21, unreachable
    EXPECT_TRUE(alerts.isEmpty());
    // The flag stays off when the prompt was held back, which is what lets the next activation try
    // again.
    EXPECT_FALSE(settings::store().boolForKey(Settings::KXAppRatingDisplayed));
    reachability->reachable = true;
    alertAnswer = KXAlertResponse::Default;
    delegate->applicationDidBecomeActive(); // 22, reachable
    EXPECT_EQ(alerts, QStringList{"Thank you for using"});
    EXPECT_TRUE(settings::store().boolForKey(Settings::KXAppRatingDisplayed));
    delegate->applicationDidBecomeActive();
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_EQ(settings::store().integerForKey(Settings::KXAppLaunchCountForVersion), 23);
    // Passes with an empty list too: it doesn't ask for a link to be opened, only that one that is
    // opened be a web address.
    for (const QUrl& url : links->opened) EXPECT_TRUE(platform::isWebAddress(url)) << url.toString().toStdString();
}

// 2 and 8 hide by themselves, while 1 and 4 hide only together, as 5. Testing for a non-zero value
// or for a single bit would therefore fail some of these rows.
TEST_F(ShellTest, PresentationOptionsHideForFullScreenOnly) {
    launch();
    const std::pair<unsigned, bool> table[] = {{5, true},  {2, true},  {8, true}, {10, true},
                                               {0, false}, {1, false}, {4, false}};
    for (const auto& [options, hides] : table) {
        delegate->applyPresentationOptions(options);
        EXPECT_EQ(delegate->isApplicationHidden(), hides) << options;
        // Returns to 0 between the rows, so each starts from the visible state and also proves
        // that the way back works.
        delegate->applyPresentationOptions(0);
        EXPECT_FALSE(delegate->isApplicationHidden()) << options;
    }
}

// The delegate remembers whether it was hidden before full screen began. The second change arrives
// while it is already hidden; taking that as the original state would leave the tabs hidden after
// the return to 0.
TEST_F(ShellTest, TabsComeBackAfterTwoFullScreenChangesInARow) {
    launch();
    delegate->applyPresentationOptions(10);
    delegate->applyPresentationOptions(10); // another full-screen window, still hidden
    EXPECT_FALSE(delegate->applicationIsHiddenOriginally());
    delegate->applyPresentationOptions(0);
    EXPECT_FALSE(delegate->isApplicationHidden());
}

TEST_F(ShellTest, TheSiblingNoticeNamesTheEditionsFoundInOrder) {
    // Nothing is found before the entries exist, so the names further down come from the files
    // written here.
    EXPECT_TRUE(KXAppDelegate::siblingApplicationNames().isEmpty());
    const QString apps = xdg_->dataHome() + "/applications";
    QDir().mkpath(apps);
    // Writes the few lines that make a desktop entry readable as an application.
    auto entry = [&](const char* id, const char* name) {
        testing_support::writeFile(apps + "/" + id,
                                   QByteArray("[Desktop Entry]\nType=Application\nName=") + name + "\nExec=true\n");
    };
    entry("quiver-free.desktop", "Quiver Free");
    entry("pinwick.desktop", "Pinwick");
    const QStringList names = KXAppDelegate::siblingApplicationNames();
    // The entries were written in the other order, so the names follow an order of their own and
    // not that in which the files were made.
    EXPECT_EQ(names, (QStringList{"Pinwick", "Quiver Free"}));
    const QString message = KXAppDelegate::siblingNoticeMessage(names);
    EXPECT_TRUE(message.contains("Pinwick, Quiver Free")) << message.toStdString();
    // A name is never taken as a format.
    EXPECT_TRUE(KXAppDelegate::siblingNoticeMessage({"100%@ %1"}).contains("100%@ %1"));

    // Shown one second after launching; "OK" leaves it for the next start.
    alertAnswer = KXAlertResponse::Default;
    // Three starts in a row: the default answer leaves CompatibilityWarning off, the alternate one
    // turns it on, and the third start then stays silent. True in this setting means "do not show
    // again".
    launch();
    clock->advance(1);
    EXPECT_TRUE(alerts.contains("Please Note"));
    EXPECT_FALSE(settings::store().boolForKey(Settings::CompatibilityWarning));
    alerts.clear();
    alertAnswer = KXAlertResponse::Alternate;
    launch();
    clock->advance(1);
    EXPECT_TRUE(settings::store().boolForKey(Settings::CompatibilityWarning));
    alerts.clear();
    launch();
    clock->advance(1);
    EXPECT_FALSE(alerts.contains("Please Note"));
}

TEST_F(ShellTest, ReopenShowsTheAlertUntilSilencedAndAlwaysAnswersNo) {
    launch();
    // Lets the alerts that start-up delays by one second come first, so clearing the list removes
    // them and they can't be mistaken for the reopen alert.
    clock->advance(1);
    alerts.clear();
    alertAnswer = KXAlertResponse::Default;
    // The message takes the same path as the direct calls below. The default answer silences
    // nothing, so the next call asks again and gets the alternate answer, which sets
    // DoubleClickWarning.
    delegate->handleMessage("reopen");
    EXPECT_EQ(alerts, QStringList{"Please Note"});
    alertAnswer = KXAlertResponse::Alternate;
    EXPECT_FALSE(delegate->applicationShouldHandleReopen());
    EXPECT_TRUE(settings::store().boolForKey(Settings::DoubleClickWarning));
    alerts.clear();
    EXPECT_FALSE(delegate->applicationShouldHandleReopen());
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(ShellTest, StatusMenuTables) {
    startDocuments();
    launch();
    // The fixed end of the menu is kept apart from the part that depends on the documents and the
    // settings.
    const QStringList tail{"-", "Preferences…", "-", "Quick Tutorial", "Brenvale Website", "-", "Quit Quiver"};
    QStringList none{"Find Notes", "-", "Bring to Front", "Expand All (off)", "Documents"};
    EXPECT_EQ(titles(delegate->statusMenu()), none + tail);
    EXPECT_EQ(documentTitles(), QStringList{"No documents (off)"});
    // The first item carries a widget, the search field, though its text still reads like that of
    // a plain item.
    EXPECT_NE(dynamic_cast<QWidgetAction*>(delegate->statusMenu()->actions().first()), nullptr);

    // Floating on top hides Bring to Front; shortcut 1 is shown beside it.
    settings::store().setBool(true, Settings::KXFloatOnTop);
    delegate->updateStatusMenu();
    // The item is hidden and not removed, so the positions of the items after it stay the same.
    EXPECT_EQ(titles(delegate->statusMenu()).at(2), "Bring to Front (off) (hidden)");
    settings::store().setBool(false, Settings::KXFloatOnTop);
    settings::store().setObject(stored(17, shortcut::kCommand | shortcut::kOption), Settings::shortcutKey(1));
    delegate->updateStatusMenu();
    // Key code 17 with Ctrl and Alt is shown as Ctrl+Alt+T. The letter comes from the key code, as
    // the stored characters are "x".
    EXPECT_EQ(delegate->statusMenu()->actions().at(2)->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_T));
}

TEST_F(ShellTest, DocumentsSubmenuOfNotesAndFolders) {
    writeNote("Plain.rtf", "a note");
    writeNote("Titled.rtf", "a text tab", R"({"themeKey":"TAB1","themeID":"TAB1"})");
    startDocuments();
    launch();
    ASSERT_EQ(controller->kxDocuments().size(), 2);
    QStringList notes = documentTitles();
    // One heading and two notes make three entries. The second note carries a theme of its own,
    // which does not set it apart in this list.
    ASSERT_EQ(notes.size(), 3);
    EXPECT_EQ(notes.first(), "Notes (off)");
    EXPECT_FALSE(notes.contains("-")) << "no separator without folders";
    EXPECT_FALSE(notes.contains("Folders (off)"));

    // Picking an entry opens the note.
    KXDocument* document = controller->kxDocuments().first();
    // Entry 0 is the disabled heading, so entry 1 is the first note and must be the first document
    // of the controller: the submenu keeps the controller's order.
    delegate->documentSubmenu()->actions().at(1)->trigger();
    EXPECT_TRUE(recorder(document)->calls.contains("expand"));
    EXPECT_EQ(titles(delegate->statusMenu()).at(3), "Expand All");
    // The item turns into Collapse All once all documents are expanded, and it takes
    // updateStatusMenu() to show it.
    for (KXDocument* d : controller->kxDocuments()) d->model()->setExpanded(true);
    delegate->updateStatusMenu();
    EXPECT_EQ(titles(delegate->statusMenu()).at(3), "Collapse All");

    // The dock menu: every document by name, then Expand All.
    std::unique_ptr<QMenu> dock(delegate->applicationDockMenu());
    const QStringList dockTitles = titles(dock.get());
    // Skips the two document names. The item still reads Expand All although all documents are
    // expanded at this point, so the dock menu does not follow the status menu's change of
    // wording.
    EXPECT_EQ(dockTitles.mid(2), (QStringList{"-", "Expand All"}));
}

TEST_F(ShellTest, DocumentsSubmenuWithFolders) {
    // A folder record alone: its heading first, no separator before it.
    ASSERT_TRUE(testing_support::writeFile(DefaultFolderDocumentsFolderPath() + "/Drafts.kxqvr", "{\"anchor\":2}"));
    startDocuments();
    launch();
    ASSERT_EQ(controller->kxDocuments().size(), 1);
    // This local variable hides the fixture's titles() for the rest of the test, so the menu is
    // read through documentTitles().
    QStringList titles = documentTitles();
    ASSERT_EQ(titles.size(), 2);
    EXPECT_EQ(titles.first(), "Folders (off)");

    // With a note: notes, a separator, then the folders.
    delegate.reset();
    // The delegate has gone first, then the controller, and the queued work is run before anything
    // new is made. The folder record is still on disk, so the second start finds it together with
    // the new note.
    controller.reset();
    clock->runPending();
    writeNote("Plain.rtf", "a note");
    startDocuments();
    launch();
    titles = documentTitles();
    // Heading, note, separator, heading, folder: five entries.
    ASSERT_EQ(titles.size(), 5);
    EXPECT_EQ(titles.at(0), "Notes (off)");
    EXPECT_EQ(titles.at(2), "-");
    EXPECT_EQ(titles.at(3), "Folders (off)");
}

TEST_F(ShellTest, ShortcutsAreGrabbedAndAHeldOneIsReported) {
    settings::store().setObject(stored(17, shortcut::kCommand | shortcut::kOption), Settings::shortcutKey(1));
    settings::store().setObject(stored(11, shortcut::kControl), Settings::shortcutKey(3));
    settings::store().setObject(stored(12, shortcut::kShift), Settings::shortcutKey(4)); // no Ctrl, Alt, Super
    // Shortcut 3, with key code 11 and Super, belongs to another program. It has to be set before
    // launch(), which is when the grabs are asked for.
    keys->held = {{shortcut::x11KeyCodeForVirtualKey(11), Qt::MetaModifier}};
    platform::LogCapture log;
    launch();
    // Of three stored shortcuts one is left: 3 was refused and 4, with Shift alone, was not asked
    // for. That is why 4 is missing from the refused list as well.
    EXPECT_EQ(keys->current, (QList<platform::KeyGrab>{{28, Qt::ControlModifier | Qt::AltModifier}}));
    EXPECT_EQ(delegate->refusedShortcuts(), QList<int>{3});
    EXPECT_TRUE(log.contains("Shortcut 3 is held by another program"));

    // A grabbed press while another program is active runs shortcut 1.
    QList<Command> ran;
    QObject::connect(delegate.get(), &KXAppDelegate::commandRan, [&](Command c) { ran.append(c); });
    // While the application is inactive a grabbed press goes through the global matching; the key
    // code is the X one, 28, and has to be turned back into 17 before it can match.
    application->active = false;
    emit keys->pressed(28, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(ran, QList<Command>{Command::BringToFront});
    // False hands the key on to the text field; true would eat the letter.
    EXPECT_TRUE(delegate->handleLocalKey({12, shortcut::kShift}) == false) << "Shift-Q is typing";
    delegate->applicationWillTerminate();
    // Quitting gives the combinations back, so other programs can use them again.
    EXPECT_TRUE(keys->current.isEmpty());
}

TEST_F(ShellTest, WithoutAStatusAreaShortcutThreeAndTheReopenAlertBringTheMenuToThePointer) {
    settings::store().setObject(stored(3, shortcut::kCommand | shortcut::kOption), Settings::shortcutKey(3));
    launch();
    clock->advance(1);
    ASSERT_FALSE(delegate->hasTray()); // Qt's offscreen platform has no status area
    // Without a tray the find panel has no icon to belong to, so shortcut 3 opens the whole menu
    // and findPanel() stays null.
    application->active = false;
    emit keys->pressed(shortcut::x11KeyCodeForVirtualKey(3), Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(delegate->statusMenu()->isVisible());
    EXPECT_EQ(delegate->findPanel(), nullptr);
    delegate->statusMenu()->close();

    alertAnswer = KXAlertResponse::Default; // "Where is the menu?"
    delegate->handleMessage("reopen");
    EXPECT_TRUE(delegate->statusMenu()->isVisible());
    delegate->statusMenu()->close();
}

TEST_F(ShellTest, EveryMenuIconAndToolbarPictureIsAmongTheResources) {
    for (bool small : {false, true})
        for (bool dark : {false, true}) {
            const QString name = KXAppDelegate::menuIconName(small, dark);
            const QString path = platform::pathForResource("images/" + name, "svg");
            ASSERT_FALSE(path.isEmpty()) << name.toStdString();
            // An empty pixmap means that the picture exists but can't be drawn, which the path
            // check alone would miss.
            EXPECT_FALSE(QIcon(path).pixmap(22, 22).isNull()) << name.toStdString();
        }
    // Pins one name of each size, so the first flag can't be swapped with the second unnoticed.
    EXPECT_EQ(KXAppDelegate::menuIconName(true, false), "QVRMenuIconSmall");
    EXPECT_EQ(KXAppDelegate::menuIconName(false, true), "QVRMenuIconNormalSelected");
    for (const char* picture : {"PinSample1", "ToolbarQVR", "KeyBinding"})
        EXPECT_FALSE(platform::pathForResource(QStringLiteral("images/") + picture, "svg").isEmpty()) << picture;
}

TEST_F(ShellTest, TheTutorialOpensEachTimeAndTheWelcomeWindowStays) {
    WelcomeWindowController welcome;
    welcome.showWindow();
    welcome.showTutorial();
    welcome.showTutorial();
    ASSERT_EQ(links->opened.size(), 2);
    // Looks the address up in the same way as the window does, so the test holds in any language.
    EXPECT_EQ(links->opened.first(), QUrl(platform::localizedString("QVR_VIDEO_PATH")));
    EXPECT_TRUE(welcome.window()->isVisible());
    welcome.window()->close();
}

// ---------------------------------------------------------------- find panel

TEST_F(ShellTest, TypingSearchesEveryKeystrokeAndOpensWithoutTheKeyboard) {
    writeNote("First.rtf", "abc and more");
    writeNote("Second.rtf", "a note");
    startDocuments();
    launch();
    delegate->openFindPanel();
    KXSearchWindow* panel = delegate->findPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isIndependent());
    EXPECT_EQ(panel->size(), QSize(300, 30));
    EXPECT_EQ(panel->windowTitle(), "Quiver");
    // "a" occurs in both notes, so each is opened once by this single key.
    QTest::keyClicks(panel->searchBox(), "a");
    KXDocument* first = document("First.rtf");
    KXDocument* second = document("Second.rtf");
    EXPECT_EQ(recorder(first)->calls.count("expandWithoutMakingKeyWindow"), 1);
    EXPECT_EQ(recorder(second)->calls.count("expandWithoutMakingKeyWindow"), 1);
    QTest::keyClicks(panel->searchBox(), "b");
    EXPECT_EQ(panel->stringValue(), "ab");
    // The search runs again on the whole text. "abc and more" still contains "ab" and stays open,
    // while "a note" no longer matches and is closed.
    EXPECT_TRUE(recorder(second)->calls.contains("collapse")) << "\"ab\" is not in the second note";
    EXPECT_FALSE(recorder(first)->calls.contains("collapse"));
    EXPECT_FALSE(recorder(first)->calls.contains("expand")) << "a found note does not take the keyboard";

    // Escape in a non-empty field leaves the panel; in an empty one closes it.
    QPointer<KXSearchWindow> alive = panel;
    // The field still holds "ab" here, and the panel must survive the key.
    QTest::keyClick(panel->searchBox(), Qt::Key_Escape);
    EXPECT_FALSE(panel->isClosing());
    panel->searchBox()->clear();
    QTest::keyClick(panel->searchBox(), Qt::Key_Escape);
    EXPECT_TRUE(panel->isClosing());
    // Closing has two stages: the panel is marked as closing at once and deleted after the delay.
    // No event loop is running here, so the deferred deletion has to be delivered by hand before
    // the pointer can turn null.
    clock->advance(KXSearchWindow::kCloseDelay);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

TEST_F(ShellTest, TheMenuFormCoversTheItemAndAnyMenuClosesIt) {
    launch();
    MySearchField* field = KXSearchMenuItemView::openSearchWindow(false, QRect(100, 100, 100, 30));
    auto* panel = static_cast<KXSearchWindow*>(field->window());
    EXPECT_FALSE(panel->isIndependent());
    // The panel is 4 pixels taller than the item at the top and at the bottom: y goes from 100 to
    // 96 and the height from 30 to 38. Left edge and width stay.
    EXPECT_EQ(panel->geometry(), QRect(100, 96, 100, 38));
    QMenu menu;
    menu.addAction("x");
    // A menu that has nothing to do with the application is enough to close the panel.
    menu.popup(QPoint(0, 0));
    EXPECT_TRUE(panel->isClosing());
    menu.close();
    clock->advance(1);
}

// ---------------------------------------------------------------- login, links, window

TEST_F(ShellTest, TheAutostartEntryRoundTripsAndOffRemovesIt) {
    PreferenceController* prefs = PreferenceController::sharedPreferenceController();
    // The file name is derived from the bundle identifier through loginItemIdentifier(), the same
    // step that the test then relies on to find what setLaunchOnStartup() wrote.
    const QString entry = platform::autostartEntryPath(
        PreferenceController::loginItemIdentifier(BVManager().bundleID()));
    EXPECT_EQ(QFileInfo(entry).absolutePath(), xdg_->configHome() + "/autostart");
    prefs->setLaunchOnStartup(true);
    ASSERT_TRUE(QFileInfo::exists(entry));
    EXPECT_TRUE(settings::store().boolForKey(Settings::KXLaunchOnStartup));
    const platform::DesktopApplication app = platform::readDesktopEntry(entry, "x.desktop");
    QStringList argv;
    ASSERT_TRUE(platform::splitExecLine(app.exec, &argv));
    // Reads the written line back as a login session would, into exactly one argument: the path of
    // the running program, which is the test itself here.
    EXPECT_EQ(argv, QStringList{QCoreApplication::applicationFilePath()});
    prefs->setLaunchOnStartup(false);
    EXPECT_FALSE(QFileInfo::exists(entry));
    EXPECT_FALSE(settings::store().boolForKey(Settings::KXLaunchOnStartup));
}

TEST_F(ShellTest, ExecQuotingKeepsAnyPathOneArgument) {
    // Each path has characters with a meaning in an Exec line: a space splits arguments, quotes,
    // backquote, dollar and backslash need escaping, and a percent sign starts a field code unless
    // it is doubled.
    const QString paths[] = {"/opt/Quiver/bin/Quiver",
                             "/home/a b/Quiver",
                             "/tmp/\"q\"/Quiver",
                             "/tmp/$HOME/`x`/Quiver",
                             "/tmp/100%/Quiver",
                             "/tmp/back\\slash/Quiver",
                             "/tmp/semi;colon & 'single'/Quiver"};
    for (const QString& path : paths) {
        // The same entry is written again for each path, which works because it is our own; a
        // foreign one is refused.
        ASSERT_TRUE(platform::setAutostartEntry("probe", true, path, "Quiver"));
        const platform::DesktopApplication app = platform::readDesktopEntry(platform::autostartEntryPath("probe"), "p");
        // With no files to open, the entry must give one command consisting of the path alone,
        // unchanged after quoting and unquoting.
        EXPECT_EQ(platform::commandLinesForFiles(app, {}), QList<QStringList>{{path}}) << app.exec.toStdString();
    }
    // A relative path is refused, as it would depend on the folder the session happens to start
    // in.
    EXPECT_FALSE(platform::setAutostartEntry("probe", true, "relative/Quiver", "Quiver"));
}

// An entry of that name that we did not write (the user's own) is neither
// replaced nor removed.
TEST_F(ShellTest, AnotherProgramsAutostartEntryIsLeftAlone) {
    QDir().mkpath(platform::autostartFolder());
    const QByteArray theirs = "[Desktop Entry]\nType=Application\nName=Mine\nExec=/usr/bin/mine\n";
    ASSERT_TRUE(testing_support::writeFile(platform::autostartEntryPath("probe"), theirs));
    // Both switching on and switching off report failure, and the file keeps its bytes. The name
    // alone therefore doesn't make an entry ours.
    EXPECT_FALSE(platform::setAutostartEntry("probe", true, "/opt/Quiver/bin/Quiver", "Quiver"));
    EXPECT_FALSE(platform::setAutostartEntry("probe", false, "/opt/Quiver/bin/Quiver", "Quiver"));
    EXPECT_EQ(testing_support::readFile(platform::autostartEntryPath("probe")), theirs);
}

TEST_F(ShellTest, ARefusedChangeStoresTheStateThatHolds) {
    // A file where the autostart folder should be: nothing can be written.
    QDir().mkpath(xdg_->configHome());
    // A file in the way stops the folder from being made even for root, whom missing write
    // permission would not stop.
    ASSERT_TRUE(testing_support::writeFile(xdg_->configHome() + "/autostart", "not a folder"));
    platform::LogCapture log;
    PreferenceController::sharedPreferenceController()->setLaunchOnStartup(true);
    // The setting was asked to be on but is stored as off, so the box in the preferences shows
    // what will really happen at the next login.
    EXPECT_FALSE(settings::store().boolForKey(Settings::KXLaunchOnStartup));
    EXPECT_TRUE(log.contains("Couldn't change the setting."));
}

TEST(Links, OnlyWebAddressesOpen) {
    // This test has no fixture, so it puts its own fake in place for as long as it runs.
    platform::ScopedFake<platform::FileManager, RecordingLinks> links;
    const std::pair<const char*, bool> table[] = {
        {"https://apps.brenvale.org/", true},
        {"http://example.org/x", true},
        {"HTTPS://EXAMPLE.ORG", true},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"ftp://example.org/", false},
        {"javascript:alert(1)", false},
        {"", false},
        {"quiver.desktop", false},
        {"https:///no-host", false},
    };
    for (const auto& [address, opens] : table) {
        links->opened.clear();
        EXPECT_EQ(KXApplication::openLink(QUrl(QString::fromLatin1(address))), opens) << address;
        EXPECT_EQ(links->opened.size(), opens ? 1 : 0) << address;
    }
}

TEST_F(ShellTest, ThePreferencesWindowHasFivePanesAndKeepsItsTopEdge) {
    PreferenceController* prefs = PreferenceController::sharedPreferenceController();
    prefs->openPreferences();
    QWidget* window = prefs->window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Preferences");
    EXPECT_EQ(prefs->toolbarIdentifiersShown(), PreferenceController::toolbarItemIdentifiers());
    EXPECT_EQ(prefs->selectedTabIndex(), 0);
    auto* tall = new QWidget;
    tall->setMinimumHeight(400);
    // Pane 3 is not on show yet, so its 400 pixels must not affect the window until it is chosen.
    prefs->setPaneView(3, tall);
    auto* low = new QWidget;
    low->setMinimumHeight(200);
    prefs->setPaneView(0, low);
    // The window follows the pane on show at once: 200 for the pane and 90 for the rest. The same
    // 90 on top of 400 gives the 490 below.
    EXPECT_EQ(window->height(), 290);
    // Kept to show that a taller pane makes the window grow downwards, with its top edge in place.
    const int top = window->geometry().top();
    prefs->keyBindingPane();
    EXPECT_EQ(prefs->selectedTabIndex(), 3);
    EXPECT_EQ(prefs->selectedToolbarItemIdentifier(), "KeyBindings");
    EXPECT_EQ(window->height(), 490);
    EXPECT_EQ(window->geometry().top(), top);
    // The order of the rows is the tab order, as the loop takes the index for the expected tab.
    const std::pair<void (PreferenceController::*)(), const char*> panes[] = {
        {&PreferenceController::generalPane, "General"},
        {&PreferenceController::displayPane, "Dogcow"},
        {&PreferenceController::qvrSizePane, "Quiver"},
        {&PreferenceController::keyBindingPane, "KeyBindings"},
        {&PreferenceController::infoPane, "Info"}};
    for (int i = 0; i < 5; ++i) {
        (prefs->*panes[i].first)();
        EXPECT_EQ(prefs->selectedTabIndex(), i);
        EXPECT_EQ(prefs->selectedToolbarItemIdentifier(), panes[i].second);
        EXPECT_EQ(window->findChild<QStackedWidget*>()->currentIndex(), i);
    }
    EXPECT_EQ(prefs->editLabel(), "Edit");
    // The controller is shared with other tests, so the window is hidden and not deleted.
    window->hide();
}

TEST(WindowSystemChoice, WaylandSessionsAskForXcbUnlessTheUserChose) {
    // The environment belongs to the whole process, and later tests depend on it. qgetenv gives a
    // null array for an unset variable and an empty one for a variable set to nothing, so the
    // restoring at the end can tell the two apart.
    const QByteArray saved[] = {qgetenv("QT_QPA_PLATFORM"), qgetenv("XDG_SESSION_TYPE"), qgetenv("WAYLAND_DISPLAY")};
    struct Case {
        const char* platform; // null: unset
        const char* session;
        const char* display;
        const char* expected;
    };
    // Either of the two session variables is enough to choose xcb. A platform that is already set
    // is kept whatever the session, and an x11 session leaves the variable unset.
    const Case cases[] = {{nullptr, "wayland", nullptr, "xcb"},
                          {nullptr, nullptr, "wayland-0", "xcb"},
                          {"wayland", "wayland", "wayland-0", "wayland"},
                          {nullptr, "x11", nullptr, nullptr},
                          {"offscreen", "wayland", nullptr, "offscreen"}};
    // A null value removes the variable, which is not the same as setting it to an empty text.
    auto set = [](const char* name, const char* value) {
        if (value) qputenv(name, value);
        else qunsetenv(name);
    };
    for (const Case& c : cases) {
        set("QT_QPA_PLATFORM", c.platform);
        set("XDG_SESSION_TYPE", c.session);
        set("WAYLAND_DISPLAY", c.display);
        chooseWindowSystem();
        // QByteArray made from a null pointer equals an empty one, so a null `expected` matches
        // the unset case.
        EXPECT_EQ(qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ? qgetenv("QT_QPA_PLATFORM") : QByteArray(),
                  QByteArray(c.expected))
            << (c.session ? c.session : "-") << " " << (c.display ? c.display : "-");
    }
    set("QT_QPA_PLATFORM", saved[0].isNull() ? nullptr : saved[0].constData());
    set("XDG_SESSION_TYPE", saved[1].isNull() ? nullptr : saved[1].constData());
    set("WAYLAND_DISPLAY", saved[2].isNull() ? nullptr : saved[2].constData());
}

TEST(DesktopEntry, ValidatesAndOffersNewNote) {
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (validator.isEmpty()) GTEST_SKIP() << "desktop-file-validate is not installed (desktop-file-utils)";
    const QString entry = QStringLiteral(QUIVER_SOURCE_DIR "/resources/desktop/quiver.desktop");
    QProcess run;
    // Puts both output streams together, so the message of a failed check holds all that the
    // validator said.
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(validator, {entry});
    // Also false if the program could not be started, so the exit code below is read only after a
    // real run.
    ASSERT_TRUE(run.waitForFinished(20000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAll().toStdString();
    const QByteArray text = testing_support::readFile(entry);
    EXPECT_TRUE(text.contains("Categories=Utility;"));
    EXPECT_TRUE(text.contains("Exec=Quiver --new-note"));
    for (const char* icon :
         {"/resources/images/Quiver.svg", "/resources/desktop/quiver-48.png", "/resources/desktop/quiver-256.png"})
        EXPECT_TRUE(QFileInfo::exists(QStringLiteral(QUIVER_SOURCE_DIR) + QLatin1String(icon))) << icon;
    // An icon theme sorts pictures by folder of a given size, so a picture whose real size differs
    // from its name would be scaled wrongly.
    EXPECT_EQ(QImage(QStringLiteral(QUIVER_SOURCE_DIR "/resources/desktop/quiver-48.png")).size(), QSize(48, 48));
    EXPECT_EQ(QImage(QStringLiteral(QUIVER_SOURCE_DIR "/resources/desktop/quiver-256.png")).size(), QSize(256, 256));
}

TEST(DesktopEntry, InstallPutsTheEntryAndTheIconsInTheirThemes) {
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (validator.isEmpty()) GTEST_SKIP() << "desktop-file-validate is not installed (desktop-file-utils)";
    QTemporaryDir prefix;
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    // Runs the real install step of the build folder into a temporary prefix, which is removed
    // together with its contents when the test ends. The project has to be built before, since the
    // install copies the finished program.
    install.start("cmake", {"--install", QUIVER_BUILD_DIR, "--prefix", prefix.path()});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
    const QString entry = prefix.path() + "/share/applications/quiver.desktop";
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    // Checks the installed copy and not the source, so a change made to the entry on the way is
    // covered too.
    run.start(validator, {entry});
    ASSERT_TRUE(run.waitForFinished(20000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAll().toStdString();
    // Desktops look icons up by name in these size folders of the hicolor theme; a file put
    // elsewhere would leave the entry without a picture.
    for (const char* icon : {"scalable/apps/quiver.svg", "48x48/apps/quiver.png", "256x256/apps/quiver.png"})
        EXPECT_TRUE(QFileInfo::exists(prefix.path() + "/share/icons/hicolor/" + icon)) << icon;
    EXPECT_TRUE(QFileInfo(prefix.path() + "/bin/Quiver").isExecutable());
}

} // namespace
