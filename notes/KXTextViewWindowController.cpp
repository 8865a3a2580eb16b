/*
 * Runs the window side of a text note: it fills a text view from the model, takes edits back, and
 * carries out the colour, theme, print and close commands of the tab's menu. loadNib puts the
 * model's text into the view; unloadNib and closeTemporaryDocument hand the live text back before
 * the view goes, so the model can serve the preview and the save. Typing only marks the model
 * dirty. A closed note has no text view, so methods that use it check for null first.
 */
#include "notes/KXTextViewWindowController.h"
#include <QWidgetAction>
#include <QPainter>
#include "themes/CharacterThemeEntry.h"
#include "themes/ThemeCollectionSubMenuItemView.h"
#include "themes/RecentThemeMenuItemView.h"
#include "settings/Settings.h"

#include "docked/CCTColorLabelMenuItemView.h"
#include "docked/PoofEffect.h"
#include "notes/KXDocument.h"
#include "notes/NotePrinting.h"
#include "notes/KXDocumentController.h"
#include "notes/KXNoteScrollView.h"
#include "notes/KXNoteTextView.h"
#include "notes/KXTextViewPreviewController.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/Window.h"
#include "platform/WindowLevels.h"
#include "platform/OpenWithMenu.h"
#include "themes/Theme.h"
#include "themes/ThemeManager.h"

#include <QCursor>
#include <QFileInfo>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int kTextInsetX = 3;
constexpr int kTextInsetY = 6;

class NoTypingDefaults : public TypingDefaultsProvider {
public:
    // With no defaults, generateContentWindowInScreen leaves the typing format of an empty note as
    // the text view has it.
    std::optional<KXTextViewWindowController::TypingDefaults> typingDefaults() override { return std::nullopt; }
};

NoTypingDefaults& noTypingDefaults() {
    // Built on first use, so it does not depend on the order in which static objects are
    // initialised.
    static NoTypingDefaults provider;
    return provider;
}

} // namespace

QUIVER_DEFINE_SERVICE(TypingDefaultsProvider, noTypingDefaults())

KXTextViewWindowController::~KXTextViewWindowController() = default;

const QStringList& KXTextViewWindowController::textCheckingKeys() { return ZoomTextView::textCheckingKeys(); }

namespace {
// The pointers lead into the struct passed in, which must outlive the array. Entry i belongs to
// key i of textCheckingKeys, so the two orders have to stay the same.
std::array<bool*, 9> switchFields(TextCheckingSwitches& s) { return ZoomTextView::switchFields(s); }
} // namespace

void KXTextViewWindowController::setUp() {
    KXWindowController::setUp();
    // Until this is set, alertReadOnlyWhenOpened does nothing.
    isSetUp_ = true;
    // Setting the document's own colour again carries it into the theme and the tab.
    if (KXDocument* d = document()) setBackgroundColor(d->backgroundColor());
}

// ---------------------------------------------------------------- the content

void KXTextViewWindowController::loadNib() {
    auto* scroll = new KXNoteScrollView;
    auto* view = new KXNoteTextView;
    view->setContentsMargins(0, 0, 0, 0);
    // The document margin is removed so that the inset below is the spacing that counts.
    view->document()->setDocumentMargin(0);
    view->setTextContainerInset(kTextInsetX, kTextInsetY);
    scrollView_ = scroll;
    textView_ = view;
    // Needs textView_, so it follows the assignment above.
    applyTextCheckingSwitches();
    view->setAcceptRichText(true);
    if (DataModel* m = model(); m && m->attributedString()) view->setNoteText(m->attributedString());
    view->setReadOnly(document() && document()->isTextReadOnly());
    // Set after the text went in: filling the view here cannot reach textView() and mark an
    // unedited note dirty.
    view->setDelegate(this);
    scroll->setDocumentView(view);
    setContentView(scroll);
}

void KXTextViewWindowController::alertReadOnlyWhenOpened() {
    // The pending flag keeps a second opening from queueing another alert while one still waits.
    if (!isSetUp_ || readOnlyAlertPending_) return;
    readOnlyAlertPending_ = true;
    showReadOnlyAlertWhenStill();
}

void KXTextViewWindowController::showReadOnlyAlertWhenStill() {
    // A modal alert inside a fold step or under a held pointer would stop
    // the animation or strand the drag: it waits until the tab is still.
    platform::runAfter(isDragging() || isResizing() || isAnimating() ? 0.1 : 0, this, [this] {
        // Tested again when the timer fires, since a drag or a fold may have begun in the
        // meantime. Each failed test leads to another wait of 0.1 seconds.
        if (isDragging() || isResizing() || isAnimating()) {
            showReadOnlyAlertWhenStill();
            return;
        }
        // Cleared before the alert runs, so a later opening can ask for one again.
        readOnlyAlertPending_ = false;
        KXDocument* d = document();
        // The document may have gone, or have no reason left, while the alert waited; then nothing
        // is shown.
        const QString reason = d ? d->readOnlyReason() : QString();
        if (reason.isEmpty()) return;
        KXDocumentController::runAlert(
            {reason,
             platform::localizedString(QStringLiteral("OK")),
             {},
             QStringLiteral("The note is shown read-only: nothing typed in it is saved, and its file is left as it "
                            "is.")});
    });
}

void KXTextViewWindowController::applyTextCheckingSwitches() {
    if (!textView_) return;
    TextCheckingSwitches switches = textView_->textCheckingSwitches();
    const auto fields = switchFields(switches);
    for (int i = 0; i < 9; ++i) {
        const QString& key = textCheckingKeys().at(i);
        // A key that was never stored leaves the view's own switch alone, so a missing setting is
        // not taken for "off".
        if (settings::store().hasKey(key)) *fields[i] = settings::store().boolForKey(key);
    }
    textView_->setTextCheckingSwitches(switches);
}

std::unique_ptr<ContentWindow> KXTextViewWindowController::generateContentWindowInScreen(
    const std::optional<platform::ScreenInfo>& screen) {
    KXDocument* d = document();
    DataModel* m = model();
    // Changes not yet written stay what the note shows; a note whose file
    // could not be read shows its empty, read-only text without reading it
    // again, and the user is told why.
    if (d && m && !m->isDirty() && !d->isTextReadOnly()) {
        platform::DocumentError error;
        // A failed load is reported and answered with null: no content window is made.
        if (!d->loadAttributedString(&error, nullptr)) {
            KXDocumentController::runAlert(
                {error.description, platform::localizedString(QStringLiteral("OK")), {}, {}});
            return nullptr;
        }
        // Replaces what the view got from loadNib with the text just read. Nothing typed is lost,
        // because this branch needs a model that is not dirty.
        if (textView_) textView_->setNoteText(m->attributedString());
    }
    if (d && d->isTextReadOnly()) alertReadOnlyWhenOpened();
    std::unique_ptr<ContentWindow> window = KXWindowController::generateContentWindowInScreen(screen);
    if (scrollView_) {
        scrollView_->setBackgroundColor(d ? d->backgroundColor() : QColor());
        auto* vertical = new ColorScroller(Qt::Vertical);
        vertical->setColor(d ? d->backgroundColor() : QColor());
        // The scroll view owns the scroller and deletes the one from an earlier opening, so each
        // opening can bring new ones.
        scrollView_->setVerticalScroller(vertical);
        auto* horizontal = new ColorScroller(Qt::Horizontal);
        horizontal->setVertical(true);
        horizontal->setColor(d ? d->backgroundColor() : QColor());
        scrollView_->setHorizontalScroller(horizontal);
        scrollView_->setBackgroundColor(d ? d->backgroundColor() : QColor());
    }
    const bool empty = m && (!m->attributedString() || m->attributedString()->isEmpty());
    // Only an empty note asks for defaults; text that exists keeps its own formatting.
    const std::optional<TypingDefaults> typing = textView_ && empty
                                                     ? TypingDefaultsProvider::instance().typingDefaults()
                                                     : std::nullopt;
    if (typing) {
        QTextCharFormat format;
        // Font and colour are optional separately: a provider may give one and leave the other as
        // it is.
        if (typing->font) format.setFont(*typing->font);
        if (typing->color) format.setForeground(*typing->color);
        QTextCursor c = textView_->textCursor();
        c.setCharFormat(format);
        textView_->setTextCursor(c);
        textView_->setCurrentCharFormat(format);
    }
    return window;
}

void KXTextViewWindowController::setContentWindow(std::unique_ptr<ContentWindow> window) {
    // Read before the move, which leaves window null in every case.
    const bool none = !window;
    KXWindowController::setContentWindow(std::move(window));
    // Without a content window the note has no live text: textStorage answers null and later calls
    // skip the view.
    if (none) textView_ = nullptr;
}

void KXTextViewWindowController::unloadNib() {
    // What the view holds goes back to the model (the hover preview shows it).
    if (textView_) {
        // Taken first, while the view still exists.
        if (DataModel* m = model()) m->setAttributedString(textView_->document());
        // Detached before the teardown, so changes in the view no longer call back into this
        // controller.
        textView_->setDelegate(nullptr);
    }
    if (scrollView_) {
        scrollView_->setVerticalScroller(nullptr);
        scrollView_->setHorizontalScroller(nullptr);
    }
    textView_ = nullptr;
    scrollView_ = nullptr;
    KXWindowController::unloadNib();
}

void KXTextViewWindowController::save() {
    if (textView_) {
        // The switches of the note saved last become the stored ones, which
        // applyTextCheckingSwitches gives to the next view that is loaded.
        TextCheckingSwitches switches = textView_->textCheckingSwitches();
        const auto fields = switchFields(switches);
        for (int i = 0; i < 9; ++i) settings::store().setBool(*fields[i], textCheckingKeys().at(i));
    }
    KXWindowController::save();
}

QTextDocument* KXTextViewWindowController::textStorage() const { return textView_ ? textView_->document() : nullptr; }

void KXTextViewWindowController::setText(const QTextDocument& text) {
    if (!textView_) return;
    textView_->setNoteText(&text);
    textView_->setReadOnly(document() && document()->isTextReadOnly());
}

// Selects the range and scrolls to it, with both ends held inside the text. In a text of length
// 10, location 8 with length 5 selects 8 to 10, and location 20 gives an empty selection at the
// end.
void KXTextViewWindowController::showFindIndicatorForRange(int location, int length) {
    if (!textView_) return;
    QTextCursor c(textView_->document());
    const int end = textView_->fullLength();
    c.setPosition(std::clamp(location, 0, end));
    // KeepAnchor leaves the anchor at the first position, which makes the span between the two the
    // selection.
    c.setPosition(std::clamp(location + length, 0, end), QTextCursor::KeepAnchor);
    textView_->setTextCursor(c);
    textView_->ensureCursorVisible();
}

std::unique_ptr<QWidget> KXTextViewWindowController::viewControllerInPopover() {
    // The preview is built from the model's text and not from a live view, which is why unloadNib
    // has to hand the text back. Without a model there is no preview.
    DataModel* m = model();
    if (!m) return nullptr;
    const KXDocument* d = document();
    return std::unique_ptr<QWidget>(
        KXTextViewPreviewController::loadView(m->attributedString(), d ? d->backgroundColor() : QColor()));
}

// ---------------------------------------------------------------- typing

bool KXTextViewWindowController::textView(ZoomTextView*, int, int, const QString&) {
    KXDocument* d = document();
    // Answers before the dirty flag is set, so an attempt to type into a read-only note does not
    // mark it as changed.
    if (d && d->isTextReadOnly()) return false;
    if (DataModel* m = model()) m->setDirty(true);
    if (d) d->noteTextEdited();
    return true;
}

void KXTextViewWindowController::textDidChange(ZoomTextView*) {
    if (HeaderWindow* tab = headerWindow()) tab->startAnimation();
}

// ---------------------------------------------------------------- colours

QList<QColor> KXTextViewWindowController::backgroundColors() {
    // The position in this table is the label number, shared with backgroundColorLabels and the
    // menu's colour row. Entry 0 stands for no colour and is only displayed as white. If an
    // entry's values change, a note still carrying the old colour no longer matches and counts as
    // label 0.
    static const int table[7][3] = {{255, 255, 255}, {254, 243, 139}, {160, 242, 254}, {166, 255, 144},
                                    {253, 186, 187}, {167, 189, 255}, {234, 234, 234}};
    QList<QColor> colors;
    for (const auto& rgb : table)
        colors.append(QColor::fromRgbF(float(rgb[0] / 255.0), float(rgb[1] / 255.0), float(rgb[2] / 255.0), 1.0f));
    return colors;
}

QStringList KXTextViewWindowController::backgroundColorLabels() {
    QStringList labels;
    // Same order as the colour table: label 1 is "Yellow", (254, 243, 139).
    for (const char* key : {"None", "Yellow", "Blue", "Green", "Pink", "Purple", "Gray"})
        labels.append(platform::localizedString(QLatin1String(key)));
    return labels;
}

int KXTextViewWindowController::currentlySelectedLabel(const QList<QColor>& colors) const {
    const KXDocument* d = document();
    const QColor color = d ? d->backgroundColor() : QColor();
    // No colour, a colour outside the list and a missing document all answer 0, "None".
    if (!color.isValid()) return 0;
    const qsizetype i = colors.indexOf(color);
    return i < 0 ? 0 : int(i);
}

void KXTextViewWindowController::applyLabelToSelectedRows(int selectedLabel, const QList<QColor>& colors) {
    // Label 0 and numbers outside the list give an invalid colour, which means "none". Picking
    // label 0 therefore removes the colour and does not store white.
    const QColor color = (selectedLabel != 0 && selectedLabel > 0 && selectedLabel < colors.size())
                             ? colors.at(selectedLabel)
                             : QColor();
    setBackgroundColor(color);
    // Marked dirty before save, so the new colour counts as a change to be written.
    if (DataModel* m = model()) m->setDirty(true);
    save();
    // What is stored is the label number, not the colour, so it depends on the order of the table.
    settings::store().setInteger(selectedLabel, QLatin1String(Settings::KXDefaultBackgroundColor));
}

void KXTextViewWindowController::setBackgroundColor(const QColor& color) {
    KXDocument* d = document();
    if (!d) return;
    if (scrollView_) scrollView_->setBackgroundColor(color);
    d->setBackgroundColor(color);
    if (KXDocumentController::shared()) {
        if (DataModel* m = model(); m && m->theme()) {
            // The map replaces the theme's whole userInfo: with no colour it is empty, which
            // removes the old one. It is set before updateThemeImage, so the image is renewed with
            // the new value in place.
            QVariantMap info;
            if (color.isValid()) info.insert(kThemeDocumentBackgroundColorKey, color);
            m->theme()->setUserInfo(info);
            m->theme()->updateThemeImage();
            // The tab and the fold's copy of it (a note made open already
            // has its animation window) take the new colour.
            updateHeaderWindow();
        }
    }
    // The fold of an open note shows the new colour; it stays off the screen
    // until the next animation.
    if (DataModel* m = model(); m && m->isExpanded() && contentWindow() && !isAnimating()) {
        updateAnimatingWindow(false);
        if (AnimationWindow* fold = animationWindow()) fold->setAlphaValue(0.0);
    }
}

// ---------------------------------------------------------------- the tab's menu

bool KXTextViewWindowController::isInsideDocumentsFolder() const {
    // Decides whether the tab's menu offers "Move to Trash" or "Close". Without a controller or a
    // document the answer is false, hence "Close".
    auto* controller = KXDocumentController::shared();
    const KXDocument* d = document();
    return controller && d && d->filePath().startsWith(controller->documentsFolderPath());
}

QAction* KXTextViewWindowController::addBlockItem(QMenu* menu, const QString& title, MenuBlock block) {
    QAction* item = menu->addAction(title);
    // The block travels in the action's data and lives as long as the action; performBlock gets
    // the action to find it.
    item->setData(QVariant::fromValue(std::move(block)));
    connect(item, &QAction::triggered, this, [this, item] { performBlock(item); });
    return item;
}

QMenu* KXTextViewWindowController::basicContextualMenu() {
    // menu_ owns the menu, and assigning a new one deletes the last. The pointer returned is good
    // only until the next menu is built.
    menu_ = std::make_unique<QMenu>(QStringLiteral("Contextual Menu"));
    QMenu* menu = menu_.get();
    CCTColorLabelMenuItemView* row = CCTColorLabelMenuItemView::addToMenu(menu, 180);
    row->setLabelTitle(platform::localizedString(QStringLiteral("Background Color")));
    row->setLabelTitles(backgroundColorLabels());
    row->setColors(backgroundColors());
    // The callbacks hold a guarded pointer: once the controller is gone they answer 0 or do
    // nothing.
    QPointer<KXTextViewWindowController> self(this);
    row->currentlySelectedLabel = [self](CCTColorLabelMenuItemView* view) -> qint64 {
        return self ? self->currentlySelectedLabel(view->colors()) : 0;
    };
    row->action = [self](CCTColorLabelMenuItemView* view) {
        if (self) self->applyLabelToSelectedRows(int(view->selectedLabel()), view->colors());
    };
    return menu;
}

QMenu* KXTextViewWindowController::contextualMenu() {
    if (!KXDocumentController::shared()) return basicContextualMenu();
    // Kept in a local until the end, because basicContextualMenu below assigns menu_ and would
    // delete a menu already stored there.
    auto menu = std::make_unique<QMenu>(QStringLiteral("Contextual Menu"));
    const auto text = [](const char* key) { return platform::localizedString(QLatin1String(key)); };
    QPointer<KXTextViewWindowController> self(this);
    const KXDocument* d = document();
    const DataModel* m = model();
    if (isInsideDocumentsFolder())
        connect(menu->addAction(text("Move to Trash")), &QAction::triggered, this, [this] { delete_(nullptr); });
    else
        connect(menu->addAction(text("Close")), &QAction::triggered, this, [this] { closeTemporaryDocument(nullptr); });
    menu->addSeparator();
    connect(menu->addAction(text("Reveal in Finder")), &QAction::triggered, this, [this] { reveal(nullptr); });
    if (m && m->theme() && m->theme()->identifier().startsWith(QLatin1String("TAB")))
        connect(menu->addAction(text("Rename Title")), &QAction::triggered, this, [this] { rename(nullptr); });
    if (m && m->isExpanded())
        connect(menu->addAction(text("Collapse")), &QAction::triggered, this, [this] { collapse(nullptr); });
    else connect(menu->addAction(text("Expand")), &QAction::triggered, this, [this] { expand(nullptr); });
    platform::addOpenWithMenu(menu.get(), text("Open With"), d ? d->filePath() : QString());
    // No "Share": the desktop offers no sharing services.
    addBlockItem(menu.get(), text("Print..."), [self] {
        if (self) self->printNote();
    });
    menu->addSeparator();
    // The colour row, as in the basic menu.
    QMenu* basic = basicContextualMenu();
    // actions() returns a list of its own, so removing items from the menu does not disturb the
    // loop.
    for (QAction* item : basic->actions()) {
        basic->removeAction(item);
        // The new parent takes ownership. Left with the basic menu, the colour row would be
        // deleted with it when menu_ is assigned below.
        item->setParent(menu.get());
        menu->addAction(item);
    }
    addCharacterThemeItems(menu.get());
    menu_ = std::move(menu);
    return menu_.get();
}

void KXTextViewWindowController::addCharacterThemeItems(QMenu* menu) {
    ThemeManager* registry = ThemeManager::sharedManager();
    const auto text = [](const char* key) { return platform::localizedString(QLatin1String(key)); };
    menu->addSeparator();
    // The recent characters, when there are any.
    const CharacterThemeEntry* recents = registry->recentEntry();
    if (recents && !recents->characters().isEmpty()) {
        auto* recentsView = new RecentThemeMenuItemView(220, 64);
        recentsView->setDelegate(this);
        auto* item = new QWidgetAction(menu);
        item->setText(text("Collection"));
        // The action takes ownership of the widget, and the menu owns the action, so all of it
        // goes with the menu.
        item->setDefaultWidget(recentsView);
        menu->addAction(item);
        menu->addSeparator();
    }
    // One item per enabled collection with an icon, up to the direct limit;
    // the rest under "More Themes...".
    const QList<CharacterThemeEntry*> collections = registry->allCharacterThemes();
    // Seven collections fit directly, and nine split into 7 and 2. Eight would leave a submenu
    // with a single entry, so they split into 6 and 2.
    const int limit = collections.size() == 8 ? 6 : 7;
    const auto addCollection = [this](QMenu* to, const CharacterThemeEntry* collection) {
        QImage picture(40, 40, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels; without the fill the area around the icon would show
        // garbage.
        picture.fill(Qt::transparent);
        {
            // The inner block ends the painter before the picture is turned into a pixmap.
            const QImage icon = collection->icon();
            QPainter painter(&picture);
            const QSizeF size = icon.deviceIndependentSize();
            // Centred across and standing on the bottom edge: a 30 x 24 icon is drawn at (5, 16)
            // of the 40 x 40 picture.
            painter.drawImage(QRectF((40 - size.width()) / 2, 40 - size.height(), size.width(), size.height()), icon);
        }
        QMenu* themes = to->addMenu(QIcon(QPixmap::fromImage(picture)), collection->title());
        auto* grid = new ThemeCollectionSubMenuItemView(220, 200);
        grid->setDelegate(this);
        grid->setCollectionKey(collection->key());
        auto* item = new QWidgetAction(themes);
        item->setDefaultWidget(grid);
        themes->addAction(item);
    };
    int shown = 0, position = 0;
    QMenu* more = nullptr;
    for (const CharacterThemeEntry* collection : collections) {
        // Counted before the icon test, so a collection without an icon uses up its place: with
        // one among the first seven, six show directly and none moves up from the submenu.
        const int at = position++;
        if (collection->icon().isNull()) continue;
        if (at < limit && shown < limit) {
            addCollection(menu, collection);
            ++shown;
        } else if (collections.size() > limit && at >= limit) {
            // Made when the first entry needs it, so an empty "More Themes..." never appears.
            if (!more) {
                more = menu->addMenu(QIcon(platform::resourcesPath() + QStringLiteral("/images/ThemeMenuMore.png")),
                                     text("More Themes..."));
            }
            addCollection(more, collection);
        }
    }
    menu->addSeparator();
    addBlockItem(menu, text("Customize Themes..."), [] { ThemeManager::sharedManager()->showWindow(); });
}

void KXTextViewWindowController::windowDraggingRightMouseDown(MovableView* view) {
    // Only a view that moves its window opens the menu.
    if (!view || view->moveType() != MoveTypeMove) return;
    QMenu* menu = contextualMenu();
    if (!menu) return;
    const platform::Point at = view->mouseDownLocationInScreen();
    // popup returns at once while the menu stays open; menu_ keeps it alive after this method
    // ends.
    menu->popup(platform::Screens::instance().toQt(at).toPoint());
}

// ---------------------------------------------------------------- character theme

QString KXTextViewWindowController::themeIdentifier() const {
    const DataModel* m = model();
    return m && m->theme() ? m->theme()->identifier() : QString();
}

void KXTextViewWindowController::setThemeIdentifier(const QString& identifier) {
    DataModel* m = model();
    KXDocument* d = document();
    ThemeManager* registry = ThemeManager::sharedManager();
    if (!m || !d || !registry) return;
    m->setTheme(registry->themeForKey(identifier));
    // Only the last extension is dropped: "Plan.v2.rtf" gives the title "Plan.v2".
    if (Theme* theme = m->theme()) theme->setTitle(QFileInfo(d->filePath()).completeBaseName());
    // Gives the document's colour to the theme just set, whose userInfo need not hold it yet. It
    // has to follow setTheme, or the colour would go to the old theme.
    setBackgroundColor(d->backgroundColor());
    {
        // Held for this block only, so the tab and the fold change on the screen together and not
        // one after the other.
        platform::ScopedScreenUpdatesDisabled suspended;
        updateLayout();
        themeDidChange();
        if (HeaderWindow* tab = headerWindow()) tab->updateLayout();
        if (AnimationWindow* fold = animationWindow()) fold->updateHeaderLayer();
    }
    registry->addToRecents(identifier);
    // The theme picked last also becomes the default one.
    registry->setDefaultThemeIdentifier(identifier);
    m->setDirty(true);
    save();
}

// ---------------------------------------------------------------- printing

void KXTextViewWindowController::printNote() {
    QPointer<KXTextViewWindowController> self(this);
    // Printing waits for the save. The controller may be gone by then, hence the guarded pointer
    // and the second look at the document.
    saveThen([self] {
        if (self && self->document()) self->document()->printDocument();
    });
}

// ---------------------------------------------------------------- poof close

double KXTextViewWindowController::poofSize(const platform::Rect& frame) { return poof::sideForRect(frame); }

void KXTextViewWindowController::closeTemporaryDocument(QObject*) {
    DataModel* m = model();
    // The live text is the model's before any window goes; the close saves it.
    if (textView_ && m) m->setAttributedString(textView_->document());
    // Marked even when nothing was typed, so that the close has something to write.
    if (m) m->setDirty(true);
    platform::Rect frame;
    // The effect covers what the user sees: the content window of an expanded note, otherwise the
    // tab. With neither window the frame stays as default-constructed.
    if (m && m->isExpanded() && contentWindow()) frame = contentWindow()->frame();
    else if (headerWindow()) frame = headerWindow()->frame();
    // The windows are only made transparent here. They must exist until the effect has ended, when
    // poofAnimationEffectDidEnd closes the document.
    if (headerWindow()) headerWindow()->setAlphaValue(0.0);
    if (contentWindow()) contentWindow()->setAlphaValue(0.0);
    QPointer<KXTextViewWindowController> self(this);
    poof::show(frame, [self] {
        if (self) self->poofAnimationEffectDidEnd();
    });
}

void KXTextViewWindowController::poofAnimationEffectDidEnd() {
    KXDocument* d = document();
    // The document may have gone while the effect was running; then there is nothing left to
    // close.
    if (!d) return;
    // Takes the live text, closes the windows, saves (keeping a copy beside
    // the file when that fails), then closes the document.
    d->close();
}
