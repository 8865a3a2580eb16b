/*
 * Edits note text in which pictures are single characters backed by cells and checkboxes are
 * ordinary characters. Checkbox edits ask the delegate first, run with quiet_ set so the
 * document's change signal is not passed on, and then report one change; typed and pasted edits
 * are announced by that signal's handler. setNoteText swaps the document, so it has to run
 * attachDocument again to renew the cells and the connection. A picture drag exports the selection
 * with a file in a folder of its own, and droppedIntoOurView tells the drag's source afterwards
 * whether one of these views took the data.
 */
#include "notes/GraphicResizableTextView.h"

#include "docked/PopoverAlert.h"
#include "notes/NotePasteboard.h"
#include "platform/FileManager.h"
#include "platform/documents/FileOperations.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/rtf/Rtf.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QFile>
#include <QFont>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMenu>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QUrl>
#include <algorithm>

namespace {

// Stored as the data of the menu items added here, so that menuForEvent can have them removed by
// removeMarked before it adds them again.
const QString kCheckboxMarker = QStringLiteral("KX_CheckboxTextView");

void installEmojiSubstitution() {
    // QFont keeps substitutions for the whole application, so one registration serves every view
    // made later.
    static bool done = false;
    if (done) return;
    done = true;
    // Notes name the Mac's emoji font; show them in the one installed here.
    QFont::insertSubstitutions(GraphicResizableTextView::checkboxFontFamily(),
                               {QStringLiteral("Noto Color Emoji"), QStringLiteral("Twemoji"),
                                QStringLiteral("Symbola"), QStringLiteral("DejaVu Sans")});
}
} // namespace

GraphicResizableTextView::GraphicResizableTextView(QWidget* parent) : ZoomTextView(parent) {
    installEmojiSubstitution();
    setMouseTracking(false);
    // The pointer is a hand over links.
    viewport()->setMouseTracking(true);
    attachDocument();
}

QString GraphicResizableTextView::checkboxOff() { return tr_(QStringLiteral("CheckboxOff")); }
QString GraphicResizableTextView::checkboxOn() { return tr_(QStringLiteral("CheckboxOn")); }

// Must run after each change of document. The handler reports an edit already made, so the
// delegate's answer is ignored here: replacing three characters at 10 by "ab" arrives as location
// 10, length 3, replacement "ab".
void GraphicResizableTextView::attachDocument() {
    delete cells_;
    cells_ = new PictureCells(this);
    connect(document(), &QTextDocument::contentsChange, this, [this](int position, int removed, int added) {
        if (quiet_ || !delegate_) return;
        QTextCursor c(document());
        // Qt may count the closing paragraph separator in the added length, which would put the
        // cursor past the last valid position; both ends are therefore clamped.
        c.setPosition(std::min(position + added, fullLength()));
        c.setPosition(std::min(position, fullLength()), QTextCursor::KeepAnchor);
        delegate_->textView(this, position, removed, c.selectedText());
        delegate_->textDidChange(this);
    });
}

// The caller keeps its text, since the view works on a clone; null gives an empty document. quiet_
// stays set to the end because converting the pictures edits the new document after the handler is
// connected.
void GraphicResizableTextView::setNoteText(const QTextDocument* text) {
    quiet_ = true;
    // The margin around the text is the view's, not the text's: a text read
    // from a file comes with the default one.
    const qreal margin = document()->documentMargin();
    // The previous document, a child of the view, goes with the switch.
    QTextDocument* copy = text ? text->clone(this) : new QTextDocument(this);
    copy->setDocumentMargin(margin);
    setDocument(copy);
    attachDocument();
    refreshSpellChecking();
    // The pictures must be cells before fitToViewport, which walks cells only. The undo history is
    // cleared after both steps, so undo cannot bring the unconverted pictures back.
    cells_->convertPictures();
    fitToViewport();
    copy->clearUndoRedoStacks();
    copy->setModified(false);
    quiet_ = false;
}

void GraphicResizableTextView::fitPicturesToSize(const QSizeF& size, qreal zoomedWidth) {
    bool changed = false;
    for (int position : cells_->cellPositions()) {
        KXGraphicAttachmentCell* cell = cells_->cellAt(position);
        if (!cell) continue;
        // The size is compared across both limits, the lasting fit and the zoomed width, so a
        // picture that looks the same as before causes no new layout.
        const QSizeF before = cell->cellSize();
        cell->fitToSize(size);
        cell->zoomedWidth = zoomedWidth;
        if (cell->cellSize() != before) {
            cells_->cellChanged(position);
            changed = true;
        }
    }
    if (changed) viewport()->update();
}

// Runs on resizing, on showing, after a new text and after a paste. Inside a graphics scene the
// widget's own visibility says nothing about the screen, so the views of the scene are asked
// instead.
void GraphicResizableTextView::fitToViewport() {
    // A view not yet on the screen has no width of its own yet.
    bool shown = isVisible();
    if (QGraphicsProxyWidget* proxy = graphicsProxyWidget()) {
        shown = false;
        if (QGraphicsScene* scene = proxy->scene())
            for (QGraphicsView* v : scene->views()) shown = shown || v->isVisible();
    }
    // The fit is lasting, so measuring a provisional width would leave pictures too small.
    // scrollViewDidShow and resizeEvent call again later.
    if (!shown) return;
    const qreal margin = document()->documentMargin();
    // The view is the note's size divided by the zoom, in whole points: the
    // note's own size is the view's times the zoom (at most half a point
    // off when zoomed). Pictures fit that for good; the zoomed width only
    // limits how wide they show while the zoom lasts.
    const double zoom = appliedZoom() > 0 ? appliedZoom() : 1.0;
    // The half point makes up for the rounding to whole points. At zoom 2 with margin 4, a
    // viewport 150 wide counts as 301, so pictures are fitted to 293 and shown at most 142 wide.
    // The lower limit of 1 below covers a view narrower than its margins.
    const auto own = [zoom](int side) { return zoom == 1.0 ? qreal(side) : (side + 0.5) * zoom; };
    const qreal zoomedWidth = std::max<qreal>(1, viewport()->width() - 2 * margin);
    fitPicturesToSize(QSizeF(std::max<qreal>(1, own(viewport()->width()) - 2 * margin),
                             std::max<qreal>(1, own(viewport()->height()) - 2 * margin)),
                      zoom == 1.0 ? 0 : zoomedWidth);
}

void GraphicResizableTextView::resizeEvent(QResizeEvent* event) {
    ZoomTextView::resizeEvent(event);
    fitToViewport();
}

void GraphicResizableTextView::insertCheckbox() {
    if (isReadOnly()) return;
    const QString box = checkboxOff();
    QTextCursor c = textCursor();
    const int loc = c.selectionStart();
    // Without a delegate no checkbox can be inserted or toggled, whereas changeSelectedPictures
    // goes ahead without one.
    if (!delegate_ || !delegate_->textView(this, loc, 0, box)) return;
    // Typing after the box goes on in the text's own font.
    QTextCursor before(document());
    before.setPosition(loc);
    // Taken before the insertion. With no selection the current format counts, as it may hold a
    // style chosen but not yet typed in; otherwise it is the format of the character before the
    // selection.
    const QTextCharFormat typing = c.hasSelection() ? before.charFormat() : currentCharFormat();
    quiet_ = true;
    QTextCursor insert(document());
    insert.setPosition(loc);
    // The edit block makes the insertion and its font change one undo step.
    insert.beginEditBlock();
    insert.insertText(box);
    insert.setPosition(loc);
    insert.setPosition(loc + int(box.size()), QTextCursor::KeepAnchor);
    QTextCharFormat emoji;
    // Read from the box just inserted, which took on the format around it. Text without a point
    // size gives 0 or less, and the application font's size is used then.
    const qreal size = insert.charFormat().fontPointSize();
    emoji.setFontFamilies({checkboxFontFamily()});
    emoji.setFontPointSize(size > 0 ? size : QApplication::font().pointSizeF());
    emoji.setProperty(platform::rtf::FontPostScriptName, QStringLiteral("AppleColorEmoji"));
    insert.mergeCharFormat(emoji);
    insert.endEditBlock();
    quiet_ = false;
    // The selection stays on the text after the new box.
    c.setPosition(loc + int(box.size()) + (c.selectionEnd() - c.selectionStart()));
    c.setPosition(loc + int(box.size()), QTextCursor::KeepAnchor);
    if (c.anchor() == c.position()) c.setPosition(loc + int(box.size()));
    setTextCursor(c);
    // setTextCursor takes the current format from the text before the cursor, which is now the box
    // in its emoji font, so the saved format is put back.
    if (!c.hasSelection()) setCurrentCharFormat(typing);
    delegate_->textDidChange(this);
}

// Compares the whole composed character under the position with the two checkbox texts, so a box
// is recognised only while its text is a single grapheme. Positions outside the text answer false.
bool GraphicResizableTextView::toggleCheckboxAt(int position) {
    const int length = fullLength();
    if (position < 0 || position >= length || isReadOnly()) return false;
    QTextCursor block(document());
    block.setPosition(position);
    // The composed character at the position.
    const QTextBlock b = document()->findBlock(position);
    const QString text = b.text();
    const int inBlock = position - b.position();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(inBlock);
    // A click may land on a later unit of the character. If it spans units 6 and 7 and the
    // position is 7, start goes back to 6 and end becomes 8.
    int start = finder.isAtBoundary() ? inBlock : int(finder.toPreviousBoundary());
    if (start < 0) start = 0;
    finder.setPosition(start);
    int end = int(finder.toNextBoundary());
    if (end < 0) end = int(text.size());
    const QString composed = text.mid(start, end - start);
    QString replacement;
    if (composed == checkboxOff()) replacement = checkboxOn();
    else if (composed == checkboxOn()) replacement = checkboxOff();
    else return false;
    const int from = b.position() + start;
    if (!delegate_ || !delegate_->textView(this, from, end - start, replacement)) return false;
    quiet_ = true;
    QTextCursor c(document());
    c.setPosition(from);
    c.setPosition(b.position() + end, QTextCursor::KeepAnchor);
    // Inserting with the old character's format keeps the emoji font and size. The two checkbox
    // texts may differ in length, as the range replaced is the old one's.
    const QTextCharFormat kept = c.charFormat();
    c.insertText(replacement, kept);
    quiet_ = false;
    delegate_->textDidChange(this);
    return true;
}

// A press on a picture is kept from the base class, which would place the cursor itself. A
// checkbox toggles on the press, while a link is only remembered here and opened by
// mouseReleaseEvent.
void GraphicResizableTextView::mousePressEvent(QMouseEvent* event) {
    pressedPicture_ = -1;
    pressOnLink_ = false;
    if (event->button() == Qt::LeftButton) {
        const qint64 i = charIndexOn(event->position());
        if (i != NotFound && cells_->cellAt(int(i))) {
            trackMouse(event, int(i));
            return;
        }
        if (i != NotFound) toggleCheckboxAt(int(i));
        pressOnLink_ = !linkAt(event->position().toPoint()).isEmpty();
        pressPoint_ = event->position().toPoint();
    }
    // The click places the insertion point as usual.
    ZoomTextView::mousePressEvent(event);
}

// The selection set here is what a later drag exports; the press point is what mouseMoveEvent
// measures the drag distance from.
void GraphicResizableTextView::trackMouse(QMouseEvent* press, int index) {
    QTextCursor c = textCursor();
    c.setPosition(index);
    c.setPosition(index + 1, QTextCursor::KeepAnchor);
    setTextCursor(c);
    pressedPicture_ = index;
    pressPoint_ = press->position().toPoint();
    press->accept();
    viewport()->update();
}

void GraphicResizableTextView::mouseMoveEvent(QMouseEvent* event) {
    if (pressedPicture_ >= 0) {
        if ((event->buttons() & Qt::LeftButton) &&
            (event->position().toPoint() - pressPoint_).manhattanLength() >= QApplication::startDragDistance()) {
            const int index = pressedPicture_;
            // Cleared before the drag starts, because QDrag::exec runs its own event loop and the
            // button's release may never reach this view.
            pressedPicture_ = -1;
            graphicAttachmentCellDragged(index);
        }
        // Moves too short for a drag end here too, so the base class does not stretch the
        // selection away from the picture.
        event->accept();
        return;
    }
    // Over a link the pointer is a hand.
    if (!(event->buttons() & Qt::LeftButton))
        viewport()->setCursor(linkAt(event->position().toPoint()).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
    ZoomTextView::mouseMoveEvent(event);
}

void GraphicResizableTextView::mouseReleaseEvent(QMouseEvent* event) {
    if (pressedPicture_ >= 0) {
        // A click on a picture leaves it selected.
        pressedPicture_ = -1;
        event->accept();
        return;
    }
    // With a drag distance of 10, a move of 6 across and 3 down (9) is still a click, and one of 6
    // and 4 is not.
    const bool click = pressOnLink_ && event->button() == Qt::LeftButton &&
                       (event->position().toPoint() - pressPoint_).manhattanLength() <
                           QApplication::startDragDistance();
    pressOnLink_ = false;
    ZoomTextView::mouseReleaseEvent(event);
    // Looked up again at the release point, after the base class has settled the selection: a
    // press that ended up selecting text opens nothing.
    const QString href = click ? linkAt(event->position().toPoint()) : QString();
    if (!href.isEmpty() && !textCursor().hasSelection()) openLink(href);
}

QString GraphicResizableTextView::linkAt(const QPoint& point) const { return anchorAt(point); }

bool GraphicResizableTextView::openLink(const QString& href) {
    // Strict parsing turns a malformed address into an invalid URL instead of correcting it to
    // something the note does not say.
    const QUrl url(href, QUrl::StrictMode);
    if (platform::openLinkURL(url)) return true;
    // Notes come from other people through sync: an address that could run
    // a program or open a local file is never followed.
    platform::logLine(QStringLiteral("Link not opened: %1").arg(href));
    auto alert = std::make_unique<PopoverAlert>();
    alert->setMessageText(tr_(QStringLiteral("Link Refused")));
    alert->setInformativeText(tr_(QStringLiteral("Link Refused Description")).replace(QLatin1String("%@"), href));
    alert->addButtonWithTitle(tr_(QStringLiteral("OK")));
    PopoverAlert::runAsPopoverForView(std::move(alert), viewport(), {});
    return false;
}

void GraphicResizableTextView::graphicAttachmentCellDragged(int index) {
    // createMimeDataFromSelection exports whatever is selected, so the selection must be exactly
    // this picture's one character.
    QTextCursor c = textCursor();
    if (c.selectionStart() != index || c.selectionEnd() != index + 1) {
        c.setPosition(index);
        c.setPosition(index + 1, QTextCursor::KeepAnchor);
        setTextCursor(c);
    }
    // Each drag writes into a folder of its own: its file keeps the picture's
    // name, and the drop target gives it a free name where it lands.
    QTemporaryDir folder(QDir(dragFolder()).filePath(QStringLiteral("drag-XXXXXX")));
    // The folder must outlive this function, since another program may still read the file after
    // the drop has returned.
    folder.setAutoRemove(false);
    dragFileFolder_ = folder.isValid() ? folder.path() : QString();
    lastDragFolder_ = dragFileFolder_;
    QMimeData* data = createMimeDataFromSelection();
    // Set only around the call above: an ordinary copy also goes through
    // createMimeDataFromSelection and must find it empty.
    dragFileFolder_.clear();
    auto* drag = new QDrag(viewport());
    drag->setMimeData(data);
    if (const KXGraphicAttachmentCell* cell = cells_->cellAt(index); cell && !cell->image.isNull())
        drag->setPixmap(QPixmap::fromImage(cell->image.scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // Reset first, so a pointer left by an earlier paste cannot be mistaken for this drag's data.
    droppedIntoOurView() = nullptr;
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    // The drop landed in one of our text views (it read the note text), or
    // nothing took it: the file is not needed.
    const bool ours = droppedIntoOurView() == data;
    droppedIntoOurView() = nullptr;
    drag->deleteLater();
    // A drop taken by another program leaves the folder in place; emptyDragFolder removes it
    // later.
    if (!lastDragFolder_.isEmpty() && (ours || action == Qt::IgnoreAction))
        platform::removeItemRecursively(lastDragFolder_);
}

// Creates the folder if needed and limits it to its owner on every call, so callers may use the
// path at once. The temporary directory stands in when no runtime directory is set.
QString GraphicResizableTextView::dragFolder() {
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty()) base = QDir::tempPath();
    const QString folder = QDir(base).filePath(QStringLiteral("Quiver Drags"));
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

void GraphicResizableTextView::emptyDragFolder() {
    const QDir folder(dragFolder());
    // Hidden and System are needed to list dot files and broken links as well. Everything goes,
    // including files a drop target may still be reading, so this must not run after a drag.
    for (const QString& name : folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        platform::removeItemRecursively(folder.filePath(name));
}

void GraphicResizableTextView::keyPressEvent(QKeyEvent* event) {
    // Other modifiers, such as the keypad's, are masked out; Alt is kept, so the shortcut with Alt
    // added goes to the base class.
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && event->key() == Qt::Key_I) {
        insertCheckbox();
        return;
    }
    ZoomTextView::keyPressEvent(event);
}

void GraphicResizableTextView::rotateSelectedPicture() {
    changeSelectedPictures([](KXGraphicAttachmentCell* cell) { cell->rotate(); });
}

void GraphicResizableTextView::scaleSelectedPicture(float scale) {
    // Written this way round so that NaN is turned away along with zero and negative scales.
    if (!(scale > 0)) return;
    const qreal width = std::max<qreal>(1, viewport()->width() - 2 * document()->documentMargin());
    changeSelectedPictures([scale, width](KXGraphicAttachmentCell* cell) {
        // A picture 800 wide in 400 of room has a fit of 0.5: asking for 1.0 gives 0.5, and asking
        // for 0.25 stays 0.25.
        const float fit = cell->imageSize.width() > 0 ? float(width / cell->imageSize.width()) : scale;
        cell->zoomScale = std::min(scale, fit);
    });
}

// The character is announced as replaced by itself, so positions stay valid during the walk. Each
// picture is asked for and reported separately; a refusal ends the walk but leaves the pictures
// before it changed.
void GraphicResizableTextView::changeSelectedPictures(const std::function<void(KXGraphicAttachmentCell*)>& change) {
    if (isReadOnly()) return;
    const QTextCursor c = textCursor();
    for (int position = c.selectionStart(); position < c.selectionEnd(); ++position) {
        if (KXGraphicAttachmentCell* cell = cells_->cellAt(position)) {
            if (delegate_ && !delegate_->textView(this, position, 1, QString(QChar::ObjectReplacementCharacter)))
                return;
            change(cell);
            cells_->cellChanged(position);
            if (delegate_) delegate_->textDidChange(this);
        }
    }
}

QMenu* GraphicResizableTextView::menuForEvent(const QPoint& point) {
    // The picture under the pointer is selected first, so that the standard
    // items (Cut, Copy, Delete) act on it.
    const qint64 i = charIndexOn(point);
    if (i != NotFound && cells_->cellAt(int(i))) {
        QTextCursor c = textCursor();
        c.setPosition(int(i));
        c.setPosition(int(i) + 1, QTextCursor::KeepAnchor);
        setTextCursor(c);
    }
    QMenu* menu = ZoomTextView::menuForEvent(point);
    removeMarked(menu, kCheckboxMarker);
    // Looks at the first selected character only: a selection that begins with text gets no
    // picture items, even if it holds a picture further on.
    if (cells_->cellAt(textCursor().selectionStart()) && textCursor().hasSelection()) {
        QAction* rotate = menu->addAction(tr_(QStringLiteral("Rotate Picture")));
        rotate->setData(kCheckboxMarker);
        rotate->setEnabled(!isReadOnly());
        connect(rotate, &QAction::triggered, this, [this] { rotateSelectedPicture(); });
        auto* sizes = new QMenu(tr_(QStringLiteral("Picture Size")), menu);
        for (int percent : {25, 50, 75, 100}) {
            QAction* item = sizes->addAction(QStringLiteral("%1%").arg(percent));
            connect(item, &QAction::triggered, this, [this, percent] { scaleSelectedPicture(percent / 100.0f); });
        }
        QAction* sizeItem = menu->addMenu(sizes);
        sizeItem->setData(kCheckboxMarker);
        sizeItem->setEnabled(!isReadOnly());
    }
    QAction* checkbox = menu->addAction(tr_(QStringLiteral("Insert Checkbox")));
    checkbox->setToolTip(tr_(QStringLiteral("Insert Checkbox Tooltip")));
    checkbox->setData(kCheckboxMarker);
    checkbox->setEnabled(!isReadOnly());
    connect(checkbox, &QAction::triggered, this, [this] { insertCheckbox(); });
    return menu;
}

// Serves copying and dragging alike. The result is released to the caller, as Qt expects of this
// override.
QMimeData* GraphicResizableTextView::createMimeDataFromSelection() const {
    const QTextCursor c = textCursor();
    QTextDocument selection;
    // The selection with its pictures, as its own text.
    QTextCursor(&selection).insertFragment(c.selection());
    for (QTextBlock b = selection.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat cf = it.fragment().charFormat();
            if (!cf.isImageFormat()) continue;
            const QString name = cf.toImageFormat().name();
            // An image format holds just a name; the image itself is a resource of the document,
            // so it is registered under the same name in the temporary one.
            selection.addResource(QTextDocument::ImageResource, QUrl(name),
                                  document()->resource(QTextDocument::ImageResource, QUrl(name)));
        }
    }
    return NotePasteboard::writeText(selection, cells_, dragFileFolder_).release();
}

bool GraphicResizableTextView::canInsertFromMimeData(const QMimeData* source) const {
    if (!source || isReadOnly()) return false;
    // Gives the answer found when the drag entered. dragData_ is a QPointer and becomes null when
    // the data is destroyed, so a later object at the same address does not inherit that answer.
    if (dragData_ && source == dragData_) return dragOffersText_;
    return NotePasteboard::offersText(*source);
}

void GraphicResizableTextView::dragEnterEvent(QDragEnterEvent* event) {
    // Cleared before asking, so that canInsertFromMimeData examines the data instead of returning
    // the previous drag's answer.
    dragData_ = nullptr;
    dragOffersText_ = canInsertFromMimeData(event->mimeData());
    dragData_ = event->mimeData();
    if (!dragOffersText_) {
        event->ignore();
        return;
    }
    ZoomTextView::dragEnterEvent(event);
}

void GraphicResizableTextView::dragMoveEvent(QDragMoveEvent* event) {
    if (dragData_ && dragData_ == event->mimeData() && !dragOffersText_) {
        event->ignore();
        return;
    }
    ZoomTextView::dragMoveEvent(event);
}

void GraphicResizableTextView::dragLeaveEvent(QDragLeaveEvent* event) {
    dragData_ = nullptr;
    ZoomTextView::dragLeaveEvent(event);
}

// One pointer shared by all views, which lets the source of a drag learn of a drop into another
// note. It is only compared, as the data may be gone by then.
const QMimeData*& GraphicResizableTextView::droppedIntoOurView() {
    static const QMimeData* data = nullptr;
    return data;
}

void GraphicResizableTextView::insertFromMimeData(const QMimeData* source) {
    // A drop (or paste) into a note: a picture dragged from a note needs no
    // file any more.
    droppedIntoOurView() = source;
    inserted_ = readSelectionFromPasteboard(source);
}

void GraphicResizableTextView::dropEvent(QDropEvent* event) {
    // The base class calls insertFromMimeData during the drop and that sets the flag; if it was
    // never called or failed, the drop is refused below, overriding what the base class accepted.
    inserted_ = false;
    ZoomTextView::dropEvent(event);
    dragData_ = nullptr;
    if (inserted_) return;
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
}

bool GraphicResizableTextView::readSelectionFromPasteboard(const QMimeData* source) {
    if (!source || isReadOnly()) return false;
    // The data is read into a document of its own, so a failure leaves the note and its selection
    // untouched.
    QTextDocument pasted;
    QString message;
    const NotePasteboard::ReadResult result = NotePasteboard::readText(*source, &pasted, &message);
    if (result != NotePasteboard::ReadResult::Text) {
        if (!message.isEmpty()) platform::logLine(message);
        QApplication::beep();
        return false;
    }
    // The pictures become cells before the text goes in, and are fitted afterwards, as a pasted
    // one may be wider than the note.
    cells_->convertPictures(&pasted);
    pasteText(QTextDocumentFragment(&pasted));
    fitToViewport();
    return true;
}
