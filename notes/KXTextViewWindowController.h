#pragma once
// The window controller of one docked note: the tab and content windows of
// KXWindowController, with the note's text view (KXNoteTextView inside a
// KXNoteScrollView) as content, the note colour, the text-checking switches
// shared by all notes, the hover preview and the poof close.
//
// The text view holds its own copy of the note's text while the note is
// open; the document saves from it (textStorage()), and a collapse hands it
// back to the model. Every expand reads the note file again, unless the model
// holds changes not yet written (then its text is the one shown).
//
// Made by the application's window-controller factory for every note
// document (two-phase: KXWindowController::create<KXTextViewWindowController>).
// Main thread only.
#include "docked/KXWindowController.h"
#include "themes/ThemeMenuItemViewDelegate.h"
#include "notes/KXDocument.h"
#include "notes/KXNoteScrollView.h"
#include "notes/KXNoteTextView.h"
#include "platform/Service.h"

#include <QColor>
#include <QMenu>
#include <QFont>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class KXNoteScrollView;
class KXNoteTextView;

class KXTextViewWindowController : public KXWindowController,
                                   public NoteTextViewDelegate,
                                   public ThemeMenuItemViewDelegate {
    Q_OBJECT
public:
    explicit KXTextViewWindowController(KXDocument* document) : KXWindowController(document) {}
    ~KXTextViewWindowController() override;

    // The note's document (the one given to the constructor).
    KXDocument* document() const override { return static_cast<KXDocument*>(KXWindowController::document()); }

    // The typing font and colour of an empty note (the preferences' default
    // note font and colour), given by the TypingDefaultsProvider service.
    struct TypingDefaults {
        std::optional<QFont> font;
        std::optional<QColor> color;
    };

    // The nine switch keys, in their order.
    static const QStringList& textCheckingKeys();

    // The base set-up (tab, and the content window of a note stored open),
    // then the document's note colour.
    void setUp() override;

    // ---- hooks
    void loadNib() override;
    void unloadNib() override;
    std::unique_ptr<ContentWindow> generateContentWindowInScreen(
        const std::optional<platform::ScreenInfo>& screen) override;
    void setContentWindow(std::unique_ptr<ContentWindow> window) override;
    void save() override;
    std::unique_ptr<QWidget> viewControllerInPopover() override;
    // The tab's menu, made anew at every call (the last one is kept until
    // the next): trash (or close, for a note outside the documents folder),
    // show in the file manager, rename (text tabs), collapse or expand, open
    // with, print, the note colour, and the place of the character themes.
    // The one menu of a note, whoever shows it (the tab, the tray).
    QMenu* contextualMenu() override;
    // Only the colour row.
    QMenu* basicContextualMenu();
    // A right press on the tab (not on a resize handle) pops the menu up.
    void windowDraggingRightMouseDown(MovableView* view) override;
    // Whether the note's file lies in the documents folder (a plain prefix
    // test of the paths).
    bool isInsideDocumentsFolder() const;
    int popoverAppearance() override { return 0; }

    // ---- DocumentWindowController
    void setBackgroundColor(const QColor& color) override;
    QTextDocument* textStorage() const override;
    void setText(const QTextDocument& text) override;
    void showFindIndicatorForRange(int location, int length) override;

    // ---- the text view
    KXNoteTextView* textView() const { return textView_.data(); }
    KXNoteScrollView* scrollView() const { return scrollView_.data(); }

    // ---- colours
    static QList<QColor> backgroundColors();
    static QStringList backgroundColorLabels();
    // The index of the note's colour among the colours; 0 for none or another colour.
    int currentlySelectedLabel(const QList<QColor>& colors) const;
    // A colour row's choice: applies the colour (none for 0 and out of range),
    // marks the note dirty, saves, and remembers the index for new notes.
    void applyLabelToSelectedRows(int selectedLabel, const QList<QColor>& colors);

    // ---- character theme
    // Gives the tab the registry's character of that identifier (titled by
    // the file name, tinted by the note colour), re-lays the tab at once,
    // makes it the first recent and the default character, and saves the
    // note (also when it is closed).
    void setThemeIdentifier(const QString& identifier) override;
    QString themeIdentifier() const override;

    // ---- printing
    // Saves the note through the one save path, then prints it (also when
    // the save failed).
    void printNote();

    // ---- poof close
    // The size of the poof for a window frame.
    static double poofSize(const platform::Rect& frame);
    // Saves the live text, then hides the windows, plays the poof and closes
    // the document.
    void closeTemporaryDocument(QObject* sender);

    // ---- NoteTextViewDelegate
    bool textView(ZoomTextView* view, int location, int length, const QString& replacement) override;
    void textDidChange(ZoomTextView* view) override;

private:
    // The character themes' part of the menu: the grid of the recent
    // characters, one grid per enabled collection (up to 7 directly, 6 when
    // there are exactly 8; the rest under "More Themes..."), then
    // "Customize Themes...", which shows the theme manager window.
    void addCharacterThemeItems(QMenu* menu);
    // Appends an item that runs the block through performBlock.
    QAction* addBlockItem(QMenu* menu, const QString& title, MenuBlock block);
    void applyTextCheckingSwitches();
    void poofAnimationEffectDidEnd();
    // Tells the user, once the current step is over, why the note being
    // opened is read-only. A note stored open says nothing at start-up.
    void alertReadOnlyWhenOpened();
    void showReadOnlyAlertWhenStill();

    bool isSetUp_ = false;
    bool readOnlyAlertPending_ = false;

    QPointer<KXNoteScrollView> scrollView_;
    QPointer<KXNoteTextView> textView_;
    std::unique_ptr<QMenu> menu_;
};

// Gives the typing font and colour of an empty note: a process-wide service
// that the application installs (the preferences' defaults). The process's
// own one gives none, and an empty note then types in the view's own format.
class TypingDefaultsProvider {
    QUIVER_SERVICE(TypingDefaultsProvider)
public:
    virtual ~TypingDefaultsProvider() = default;
    virtual std::optional<KXTextViewWindowController::TypingDefaults> typingDefaults() = 0;
};
