/*
 * Runs a rich-text view with zoom, spelling marks, typing substitutions and conversions between
 * points and characters. Zoom requests from pinch, wheel and menu change zoomFactor_ and end in
 * applyScale, which records the scale and emits zoomApplied; the text itself is not rescaled here.
 * The text-checking switches live in switches_ and are reached by index through two lists that
 * must keep the same order. Spelling marks and link colours come from one highlighter tied to the
 * current document, so refreshSpellChecking has to run after the document is replaced. Screen
 * positions are built on rectForCharRange, which works in unscaled viewport coordinates.
 */
#include "notes/ZoomTextView.h"
#include "settings/Settings.h"

#include "platform/Resources.h"
#include "platform/Screens.h"
#include "platform/SpellChecker.h"
#include "platform/UserDefaults.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPolygonF>
#include <QMenu>
#include <QNativeGestureEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The markers are stored as the data of menu actions, so removeMarked can find the items this view
// added among the standard ones.
const QString kZoomMarker = QStringLiteral("KX_ZoomTextView");
const QString kTextCheckingMarker = QStringLiteral("KX_TextChecking");
constexpr double kPinchReloadDelay = 0.75;
constexpr double kMinPinchZoom = 0.25;
constexpr double kMaxPinchZoom = 2.0;

// Misspelled words get the spelling underline (shown only, never stored).
// Display-only formats over the note's own: links in the link colour,
// underlined, and, while continuous spelling is on, misspelt words. Nothing
// of it reaches the note's file.
class NoteHighlighter : public QSyntaxHighlighter {
public:
    NoteHighlighter(QTextDocument* document, QColor linkColor) : QSyntaxHighlighter(document), link_(linkColor) {}
    bool spelling = false;

protected:
    void highlightBlock(const QString& text) override {
        QTextCharFormat link;
        link.setForeground(link_);
        link.setFontUnderline(true);
        const QTextBlock block = currentBlock();
        // Fragment positions count from the start of the document while setFormat counts from the
        // start of the block, hence the subtraction.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().isAnchor() && !fragment.charFormat().anchorHref().isEmpty())
                setFormat(fragment.position() - block.position(), fragment.length(), link);
        }
        platform::SpellChecker& checker = platform::SpellChecker::shared();
        if (!spelling || !checker.isAvailable()) return;
        // The finder stops at both ends of each word and of the gaps between. In "helo wrld" it
        // opens a word at 0, closes it at 4, opens the next at 5 and closes it at 9; start is -1
        // in between, so the space is not checked.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
        int start = -1;
        while (finder.position() < text.size()) {
            if (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem) start = int(finder.position());
            if (finder.toNextBoundary() < 0) break;
            if (start >= 0 && (finder.boundaryReasons() & QTextBoundaryFinder::EndOfItem)) {
                const QString word = text.mid(start, finder.position() - start);
                if (ZoomTextView::isCheckedWord(word) && !checker.isCorrect(word)) {
                    // Starting from the format already set at the word keeps the link colour when
                    // the misspelt word is part of a link.
                    QTextCharFormat misspelled = format(start);
                    misspelled.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
                    misspelled.setUnderlineColor(QColor(220, 30, 30));
                    setFormat(start, int(word.size()), misspelled);
                }
                start = -1;
            }
        }
    }

private:
    QColor link_;
};

} // namespace

// Works on a copy of the action list, so removing and deleting actions does not disturb the loop.
// Actions whose data is not a string are left alone.
void ZoomTextView::removeMarked(QMenu* menu, const QString& marker) {
    const QList<QAction*> actions = menu->actions();
    for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
        if ((*it)->data().typeId() == QMetaType::QString && (*it)->data().toString() == marker) {
            menu->removeAction(*it);
            delete *it;
        }
    }
}

ZoomTextView::ZoomTextView(QWidget* parent) : QTextEdit(parent) {
    setAcceptRichText(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Start state, as for a view loaded from an interface file.
    const double stored = settings::store().floatForKey(QLatin1String(kDefaultZoomKey));
    // A key that was never stored reads as 0, which cannot be a zoom, so 0 and non-finite values
    // both mean 100 %.
    zoomFactor_ = (stored == 0 || !std::isfinite(stored)) ? 1.0 : stored;
    // Nothing can be connected to zoomApplied during construction, so this only records the scale;
    // the owner has to read appliedZoom() or call reload() after connecting.
    setZoom(float(zoomFactor_));
    setContinuousSpellCheckingEnabled(settings::boolValue(QLatin1String(kSpellCheckingKey)));
}

void ZoomTextView::setZoom(float z) {
    // The negated comparison also catches NaN, for which every ordered comparison is false; a
    // plain z < 0.01f would let it through.
    if (!(z >= 0.01f)) z = 1.0f;
    double d = z;
    if (z > 200.0f) d = 1.0;
    applyScale(d, true);
}

void ZoomTextView::applyScale(double scale, bool relayout) {
    // The characters in sight stay in sight.
    const int first = cursorForPosition(QPoint(0, 0)).position();
    appliedZoom_ = scale;
    emit zoomApplied(scale, relayout);
    QTextCursor c(document());
    // The position is limited to the text length, since a receiver of the signal could have
    // shortened the text and setPosition refuses a position out of range.
    c.setPosition(std::min(first, fullLength()));
    const QRect r = cursorRect(c);
    if (QScrollBar* bar = verticalScrollBar()) bar->setValue(bar->value() + r.top());
}

void ZoomTextView::reload() { setZoom(float(zoomFactor_)); }

void ZoomTextView::magnify(double magnification) {
    // While pinching, steps only rescale; the full layout waits for this timer. It is started
    // before the finite check, so a step that is dropped still leads to the closing reload.
    reloadTimer_.startOnce(kPinchReloadDelay, this, [this] { reload(); });
    if (!std::isfinite(magnification)) return;
    // The result is held between the limits: 0.30 with a step of -0.10 gives 0.25, and 1.95 with a
    // step of 0.10 gives 2.0.
    zoomFactor_ = std::max(kMinPinchZoom, zoomFactor_ + magnification);
    if (zoomFactor_ > kMaxPinchZoom) zoomFactor_ = kMaxPinchZoom;
    applyScale(zoomFactor_, false);
}

void ZoomTextView::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        // One notch of the wheel is a pinch of 10 %.
        magnify(event->angleDelta().y() / 1200.0);
        event->accept();
        return;
    }
    QTextEdit::wheelEvent(event);
}

bool ZoomTextView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            magnify(gesture->value());
            event->accept();
            return true;
        }
    }
    return QTextEdit::event(event);
}

// The order must match switchFields, because one index is used for both: index 3 is link detection
// in each list. A switch added in one place has to be added at the same index in the other.
const QStringList& ZoomTextView::textCheckingKeys() {
    static const QStringList keys = {
        QLatin1String(Settings::KXTextViewWindowContinuousSpellCheckingEnabled),
        QLatin1String(Settings::KXTextViewWindowAutomaticSpellingCorrectionEnabled),
        QLatin1String(Settings::KXTextViewWindowGrammarCheckingEnabled),
        QLatin1String(Settings::KXTextViewWindowAutomaticLinkDetectionEnabled),
        QLatin1String(Settings::KXTextViewWindowAutomaticQuoteSubstitutionEnabled),
        QLatin1String(Settings::KXTextViewWindowAutomaticDashSubstitutionEnabled),
        QLatin1String(Settings::KXTextViewWindowAutomaticDataDetectionEnabled),
        QLatin1String(Settings::KXTextViewWindowAutomaticTextReplacementEnabled),
        QLatin1String(Settings::KXTextViewWindowSmartInsertDeleteEnabled),
    };
    return keys;
}

// The pointers lead into the struct passed in, so they may be used only while that struct lives.
std::array<bool*, 9> ZoomTextView::switchFields(TextCheckingSwitches& s) {
    return {&s.continuousSpellChecking, &s.automaticSpellingCorrection, &s.grammarChecking,
            &s.automaticLinkDetection,  &s.automaticQuoteSubstitution,  &s.automaticDashSubstitution,
            &s.automaticDataDetection,  &s.automaticTextReplacement,    &s.smartInsertDelete};
}

void ZoomTextView::setTextCheckingSwitch(int index, bool on) {
    if (index < 0 || index >= 9) return;
    // The change is made in a copy, so setTextCheckingSwitches can still compare it with the old
    // state and notice that spell checking was switched. For index 0 two settings are written: the
    // view's own key on that path and the window key below.
    TextCheckingSwitches switches = switches_;
    *switchFields(switches)[index] = on;
    setTextCheckingSwitches(switches);
    settings::store().setBool(on, textCheckingKeys().at(index));
}

void ZoomTextView::addTextCheckingItems(QMenu* menu, const QPoint& point) {
    removeMarked(menu, kTextCheckingMarker);
    const auto mark = [](QAction* item) {
        item->setData(kTextCheckingMarker);
        return item;
    };
    platform::SpellChecker& checker = platform::SpellChecker::shared();
    // Guesses for a misspelt word under the pointer, first in the menu.
    QTextCursor word = cursorForPosition(point);
    word.select(QTextCursor::WordUnderCursor);
    const QString text = word.selectedText();
    if (!isReadOnly() && checker.isAvailable() && isCheckedWord(text) && !checker.isCorrect(text)) {
        // Each guess is inserted before the item that was first, which keeps the guesses in the
        // checker's order. In an empty menu this is null, and insertAction then appends.
        QAction* first = menu->actions().value(0);
        const QStringList guesses = checker.suggestions(text).mid(0, 8);
        for (const QString& guess : guesses) {
            QAction* item = mark(new QAction(guess, menu));
            connect(item, &QAction::triggered, this, [this, word, guess] {
                // The captured cursor still selects the misspelt word, so inserting the guess
                // replaces it. The copy is needed because captures are constant inside the lambda.
                QTextCursor c = word;
                c.insertText(guess);
            });
            menu->insertAction(first, item);
        }
        if (guesses.isEmpty()) {
            QAction* none = mark(new QAction(tr_(QStringLiteral("No Guesses Found")), menu));
            none->setEnabled(false);
            menu->insertAction(first, none);
        }
        if (first) menu->insertSeparator(first)->setData(kTextCheckingMarker);
    }
    mark(menu->addSeparator());
    const auto addSwitch = [this, &mark](QMenu* submenu, const char* title, int index, bool enabled) {
        QAction* item = mark(submenu->addAction(tr_(QLatin1String(title))));
        item->setCheckable(true);
        TextCheckingSwitches current = switches_;
        // The check mark is set before toggled is connected; the other way round, merely opening
        // the menu would write the setting.
        item->setChecked(*switchFields(current)[index]);
        item->setEnabled(enabled);
        connect(item, &QAction::toggled, this, [this, index](bool on) { setTextCheckingSwitch(index, on); });
    };
    auto* spelling = new QMenu(tr_(QStringLiteral("Spelling and Grammar")), menu);
    addSwitch(spelling, "Check Spelling While Typing", 0, checker.isAvailable());
    mark(menu->addMenu(spelling));
    auto* substitutions = new QMenu(tr_(QStringLiteral("Substitutions")), menu);
    addSwitch(substitutions, "Smart Quotes", 4, true);
    addSwitch(substitutions, "Smart Dashes", 5, true);
    addSwitch(substitutions, "Smart Links", 3, true);
    mark(menu->addMenu(substitutions));
}

QMenu* ZoomTextView::menuForEvent(const QPoint& point) {
    // The standard menu is created new and belongs to the caller, who must delete it; the submenus
    // are its children and go with it.
    QMenu* menu = createStandardContextMenu(point);
    addTextCheckingItems(menu, point);
    removeMarked(menu, kZoomMarker);
    QAction* separator = menu->addSeparator();
    separator->setData(kZoomMarker);
    auto* submenu = new QMenu(tr_(QStringLiteral("Zoom")), menu);
    for (int percent : {25, 50, 75, 100, 125, 150, 200}) {
        QAction* item = submenu->addAction(QStringLiteral("%1%").arg(percent));
        item->setCheckable(true);
        // The exact comparison works because the seven factors, such as 0.25 and 1.25, have exact
        // binary forms. After a pinch to 1.1 no item is checked.
        item->setChecked(double(percent) == zoomFactor_ * 100.0);
        connect(item, &QAction::triggered, this, [this, percent] { menu_selectedZoomTextView(percent); });
    }
    submenu->addSeparator();
    QAction* setDefault = submenu->addAction(tr_(QStringLiteral("Set as Default")));
    connect(setDefault, &QAction::triggered, this, [this] { menu_selectedZoomTextView(-1); });
    QAction* zoomItem = menu->addMenu(submenu);
    zoomItem->setData(kZoomMarker);
    return menu;
}

void ZoomTextView::menu_selectedZoomTextView(int tag) {
    if (tag > 0) {
        // The factor is set directly, without the pinch limits. A tag of 0, or a negative one
        // other than -1, does nothing.
        zoomFactor_ = tag / 100.0;
        setZoom(float(zoomFactor_));
    } else if (tag == -1) {
        settings::store().setFloat(double(float(zoomFactor_)), QLatin1String(kDefaultZoomKey));
    }
}

void ZoomTextView::contextMenuEvent(QContextMenuEvent* event) {
    // The pointer deletes the menu once exec() returns. It stays the only owner because the menu
    // is taken out of the proxy before that is deleted, and then loses its parent.
    std::unique_ptr<QMenu> menu(menuForEvent(event->pos()));
    // The view lives in a scaled scene, which takes in the menus its widgets
    // make and would draw this one inside the note, cut off at its edges:
    // taken out of the scene (with its submenus), it opens as a window of its own.
    if (QGraphicsProxyWidget* inScene = menu->graphicsProxyWidget()) {
        inScene->setWidget(nullptr);
        delete inScene;
    }
    // The flags are passed along because setParent with a parent alone resets them, and the menu
    // would no longer be a popup.
    menu->setParent(nullptr, menu->windowFlags());
    menu->exec(event->globalPos());
}

void ZoomTextView::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    // The modifiers must be Control alone: with Shift or Alt added, the key goes on to the
    // handling below.
    if (mods == Qt::ControlModifier && !isReadOnly()) {
        switch (event->key()) {
        case Qt::Key_B: setFontWeight(fontWeight() >= QFont::Bold ? QFont::Normal : QFont::Bold); return;
        case Qt::Key_I: setFontItalic(!fontItalic()); return;
        case Qt::Key_U: setFontUnderline(!fontUnderline()); return;
        default: break;
        }
    }
    // Runs before the key reaches the text, while the cursor still stands right behind the
    // address. The key itself is then handled as usual.
    if (switches_.automaticLinkDetection && !isReadOnly() &&
        (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter))
        detectLinkBeforeCursor();
    if (switches_.automaticQuoteSubstitution || switches_.automaticDashSubstitution) {
        const QString typed = event->text();
        QTextCursor c = textCursor();
        if (switches_.automaticQuoteSubstitution && (typed == QLatin1String("\"") || typed == QLatin1String("'"))) {
            // Opening after a space, an opening bracket or at a line start.
            const QChar before = c.position() > 0 ? document()->characterAt(c.position() - 1) : QChar();
            const bool opening = before.isNull() || before.isSpace() || QStringLiteral("([{").contains(before) ||
                                 before == QChar::ParagraphSeparator;
            const bool dbl = typed == QLatin1String("\"");
            // Typing "a" in straight quotes at a line start gives U+201C, then U+201D, because the
            // second quote follows a letter. For the same reason the apostrophe in don't becomes
            // U+2019.
            insertPlainText(QString(QChar(dbl ? (opening ? 0x201C : 0x201D) : (opening ? 0x2018 : 0x2019))));
            return;
        }
        // The second hyphen in a row turns the pair into one em dash: the first is deleted and the
        // typed one is not inserted.
        if (switches_.automaticDashSubstitution && typed == QLatin1String("-") && c.position() > 0 &&
            document()->characterAt(c.position() - 1) == QLatin1Char('-') && !c.hasSelection()) {
            c.deletePreviousChar();
            c.insertText(QString(QChar(0x2014)));
            return;
        }
    }
    QTextEdit::keyPressEvent(event);
}

void ZoomTextView::detectLinkBeforeCursor() {
    QTextCursor c = textCursor();
    if (c.hasSelection()) return;
    const QTextBlock block = c.block();
    const QString before = block.text().left(c.positionInBlock());
    // Without whitespace lastIndexOf answers -1, so the word starts at 0; after "see " the last
    // space is at 3 and the word starts at 4.
    const qsizetype start = before.lastIndexOf(QRegularExpression(QStringLiteral("\\s"))) + 1;
    QString word = before.mid(start);
    // Closing punctuation after an address is no part of it.
    while (!word.isEmpty() && QStringLiteral(".,;:!?)]}'\"").contains(word.back())) word.chop(1);
    static const QRegularExpression address(QStringLiteral("^(https?://|www\\.)[^\\s/$.?#][^\\s]*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (word.size() < 5 || !address.match(word).hasMatch()) return;
    QTextCursor link(document());
    link.setPosition(block.position() + int(start));
    link.setPosition(block.position() + int(start + word.size()), QTextCursor::KeepAnchor);
    // Text that already is a link keeps its target, even where its visible words look like another
    // address.
    if (link.charFormat().isAnchor()) return;
    QTextCharFormat format;
    format.setAnchor(true);
    format.setAnchorHref(word.startsWith(QLatin1String("www."), Qt::CaseInsensitive) ? QStringLiteral("http://") + word
                                                                                     : word);
    // Merging sets only the two link properties, so the font and colour of the typed text remain.
    link.mergeCharFormat(format);
    // What is typed next is no part of the link.
    QTextCharFormat plain = currentCharFormat();
    plain.setAnchor(false);
    plain.clearProperty(QTextFormat::AnchorHref);
    setCurrentCharFormat(plain);
}

void ZoomTextView::setContinuousSpellCheckingEnabled(bool enabled) {
    settings::store().setBool(enabled, QLatin1String(kSpellCheckingKey));
    switches_.continuousSpellChecking = enabled;
    refreshSpellChecking();
}

// Brings the highlighter in line with the document and the switch. It is kept when spelling is
// off, because it also colours the links.
void ZoomTextView::refreshSpellChecking() {
    const bool spelling = switches_.continuousSpellChecking && platform::SpellChecker::shared().isAvailable();
    auto* highlighter = static_cast<NoteHighlighter*>(highlighter_.data());
    // A highlighter left on another document is detached before it is deleted, which clears its
    // formats there. One that was deleted along with its document reads as null through the
    // guarded pointer.
    if (highlighter && highlighter->document() != document()) {
        highlighter->setDocument(nullptr);
        delete highlighter;
        highlighter = nullptr;
    }
    if (!highlighter) {
        highlighter = new NoteHighlighter(document(), palette().color(QPalette::Link));
        highlighter_ = highlighter;
    } else if (highlighter->spelling == spelling) {
        return;
    }
    highlighter->spelling = spelling;
    highlighter->rehighlight();
}

bool ZoomTextView::isUnderliningMisspelledWords() const {
    const auto* highlighter = static_cast<const NoteHighlighter*>(highlighter_.data());
    return highlighter && highlighter->spelling && highlighter->document() == document();
}

// Accepts words of two or more characters made of letters and straight apostrophes; "don't" is
// checked, while "a" and "mp3" are passed over.
bool ZoomTextView::isCheckedWord(const QString& word) {
    bool letters = word.size() > 1;
    for (QChar ch : word) letters = letters && (ch.isLetter() || ch == QLatin1Char('\''));
    return letters;
}

void ZoomTextView::setTextCheckingSwitches(const TextCheckingSwitches& switches) {
    // This comparison must come before the assignment, or the change would go unnoticed and the
    // highlighter would keep its old state.
    if (switches.continuousSpellChecking != switches_.continuousSpellChecking)
        setContinuousSpellCheckingEnabled(switches.continuousSpellChecking);
    switches_ = switches;
}

// ---------------------------------------------------------------- coordinates

QRectF ZoomTextView::rectForCharRange(int location, int length) const {
    QRectF out;
    const QTextDocument* doc = document();
    const QPointF scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const int end = location + std::max(length, 0);
    QTextBlock block = doc->findBlock(location);
    for (; block.isValid() && block.position() <= end; block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (!layout) continue;
        const QPointF origin = doc->documentLayout()->blockBoundingRect(block).topLeft() - scroll;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int lineStart = block.position() + line.textStart();
            const int lineEnd = lineStart + line.textLength();
            const int a = std::max(location, lineStart), b = std::min(end, lineEnd);
            if (a > b || (a == b && length > 0)) continue;
            const qreal x1 = line.cursorToX(a - block.position());
            const qreal x2 = line.cursorToX(b - block.position());
            // In right-to-left text x falls as the position rises, so the smaller x is the left
            // edge and the width is the absolute difference.
            const QRectF r(origin.x() + std::min(x1, x2), origin.y() + line.y(), std::abs(x2 - x1), line.height());
            out = out.isNull() ? r : out.united(r);
            // An empty range gives a caret of no width. Where a line wraps, the position belongs
            // to both lines and the upper one answers.
            if (length <= 0) return out;
        }
    }
    return out;
}

int ZoomTextView::glyphIndexForCharIndex(int index) const { return std::clamp(index, 0, fullLength()); }

platform::Rect ZoomTextView::screenRectForViewportRect(const QRectF& rect) const {
    // Through the scene the view may sit in (scaled by the zoom), up to the
    // widget on the screen.
    QPolygonF corners = QPolygonF(rect);
    const QWidget* widget = viewport();
    while (widget) {
        corners = QPolygonF(corners.translated(widget->pos()));
        const QWidget* parent = widget->parentWidget();
        if (!parent) {
            if (QGraphicsProxyWidget* proxy = widget->graphicsProxyWidget()) {
                corners = proxy->mapToScene(corners);
                const QList<QGraphicsView*> views = proxy->scene() ? proxy->scene()->views() : QList<QGraphicsView*>();
                // A scene that no view shows has no place on the screen, so the coordinates
                // reached so far are used. With several views the first one counts.
                if (views.isEmpty()) break;
                QGraphicsView* view = views.first();
                // The order matters: the scene mapping brings in the zoom, and only then may the
                // unscaled screen offset of the view be added.
                corners = QPolygonF(view->mapFromScene(corners));
                corners = corners.translated(view->viewport()->mapToGlobal(QPoint(0, 0)));
                return platform::Screens::instance().fromQt(corners.boundingRect());
            }
            break;
        }
        widget = parent;
    }
    return platform::Screens::instance().fromQt(corners.boundingRect());
}

platform::Point ZoomTextView::screenPointForCharIndex(quint32 index) const {
    // An empty range makes this the caret in front of the character.
    const platform::Rect r = screenRectForCharRange(int(index), 0);
    return r.origin;
}

platform::Rect ZoomTextView::screenRectForCharRange(int location, int length) const {
    return screenRectForViewportRect(rectForCharRange(location, length));
}

platform::Rect ZoomTextView::frameInScreen() const {
    // The scroll view around the view: the widget holding the scene, or the
    // view itself when it sits in none.
    if (QGraphicsProxyWidget* proxy = window()->graphicsProxyWidget()) {
        const QList<QGraphicsView*> views = proxy->scene() ? proxy->scene()->views() : QList<QGraphicsView*>();
        if (!views.isEmpty()) {
            const QWidget* scroll = views.first()->parentWidget() ? views.first()->parentWidget() : views.first();
            const QRect r(scroll->mapToGlobal(QPoint(0, 0)), scroll->size());
            return platform::Screens::instance().fromQt(QRectF(r));
        }
    }
    const QRect r(mapToGlobal(QPoint(0, 0)), size());
    return platform::Screens::instance().fromQt(QRectF(r));
}

int ZoomTextView::hitPosition(const QPointF& point, bool exactFirst) const {
    const QPointF scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    // An exact hit is tried first when asked for; the fuzzy one then takes the nearest position.
    // The fallback would be -1 in an empty document, so both callers rule that out first.
    int i = exactFirst ? layout->hitTest(point + scroll, Qt::ExactHit) : -1;
    if (i < 0) i = layout->hitTest(point + scroll, Qt::FuzzyHit);
    return i < 0 ? fullLength() - 1 : i;
}

qint64 ZoomTextView::charIndexOn(const QPointF& point) const {
    const int length = fullLength();
    if (length == 0) return NotFound;
    const int i = hitPosition(point, true);
    // The hit lands between characters: the character is the one under the point.
    for (int candidate : {i, i - 1}) {
        if (candidate < 0 || candidate >= length) continue;
        if (rectForCharRange(candidate, 1).contains(point)) return candidate;
    }
    return NotFound;
}

qint64 ZoomTextView::charIndexAtPoint(const QPointF& point) const {
    // The nearer side of the character under the point.
    return fullLength() == 0 ? NotFound : hitPosition(point, false);
}

void ZoomTextView::pasteText(const QTextDocumentFragment& text) {
    QTextCursor c = textCursor();
    // The edit block joins removal and insertion into one undo step.
    c.beginEditBlock();
    if (c.hasSelection()) c.removeSelectedText();
    c.insertFragment(text);
    c.endEditBlock();
    // The edits were made through a copy of the cursor; setting it back puts the view's cursor
    // behind the pasted text.
    setTextCursor(c);
}

// Qt counts the closing paragraph separator as a character, so an empty document counts 1 and has
// length 0 here.
int ZoomTextView::fullLength() const { return std::max(0, document()->characterCount() - 1); }
