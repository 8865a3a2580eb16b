#include "notes/GraphicResizableTextView.h"

#include "notes/NotePasteboard.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/rtf/Rtf.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMenu>
#include <QMimeData>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QUrl>
#include <algorithm>

namespace {

const QString kCheckboxMarker = QStringLiteral("KX_CheckboxTextView");

void installEmojiSubstitution() {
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
    attachDocument();
}

QString GraphicResizableTextView::checkboxOff() { return tr_(QStringLiteral("CheckboxOff")); }
QString GraphicResizableTextView::checkboxOn() { return tr_(QStringLiteral("CheckboxOn")); }

void GraphicResizableTextView::attachDocument() {
    delete cells_;
    cells_ = new PictureCells(this);
    connect(document(), &QTextDocument::contentsChange, this, [this](int position, int removed, int added) {
        if (quiet_ || !delegate_) return;
        QTextCursor c(document());
        c.setPosition(std::min(position + added, fullLength()));
        c.setPosition(std::min(position, fullLength()), QTextCursor::KeepAnchor);
        delegate_->textView(this, position, removed, c.selectedText());
        delegate_->textDidChange(this);
    });
}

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

void GraphicResizableTextView::fitToViewport() {
    // A view not yet on the screen has no width of its own yet.
    bool shown = isVisible();
    if (QGraphicsProxyWidget* proxy = graphicsProxyWidget()) {
        shown = false;
        if (QGraphicsScene* scene = proxy->scene())
            for (QGraphicsView* v : scene->views()) shown = shown || v->isVisible();
    }
    if (!shown) return;
    const qreal margin = document()->documentMargin();
    // The view is the note's size divided by the zoom, in whole points: the
    // note's own size is the view's times the zoom (at most half a point
    // off when zoomed). Pictures fit that for good; the zoomed width only
    // limits how wide they show while the zoom lasts.
    const double zoom = appliedZoom() > 0 ? appliedZoom() : 1.0;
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
    if (!delegate_ || !delegate_->textView(this, loc, 0, box)) return;
    // Typing after the box goes on in the text's own font.
    QTextCursor before(document());
    before.setPosition(loc);
    const QTextCharFormat typing = c.hasSelection() ? before.charFormat() : currentCharFormat();
    quiet_ = true;
    QTextCursor insert(document());
    insert.setPosition(loc);
    insert.beginEditBlock();
    insert.insertText(box);
    insert.setPosition(loc);
    insert.setPosition(loc + int(box.size()), QTextCursor::KeepAnchor);
    QTextCharFormat emoji;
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
    if (!c.hasSelection()) setCurrentCharFormat(typing);
    delegate_->textDidChange(this);
}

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
    const QTextCharFormat kept = c.charFormat();
    c.insertText(replacement, kept);
    quiet_ = false;
    delegate_->textDidChange(this);
    return true;
}

void GraphicResizableTextView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const qint64 i = charIndexOn(event->position());
        if (i != NotFound) toggleCheckboxAt(int(i));
    }
    // The click places the insertion point as usual.
    ZoomTextView::mousePressEvent(event);
}

void GraphicResizableTextView::mouseMoveEvent(QMouseEvent* event) {
    // A drag starts from here: a picture dragged alone is offered as a file too.
    dragging_ = event->buttons() & Qt::LeftButton;
    ZoomTextView::mouseMoveEvent(event);
    dragging_ = false;
}

QString GraphicResizableTextView::dragFolder() {
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty()) base = QDir::tempPath();
    const QString folder = QDir(base).filePath(QStringLiteral("Quiver Drags"));
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

void GraphicResizableTextView::keyPressEvent(QKeyEvent* event) {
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
    if (!(scale > 0)) return;
    const qreal width = std::max<qreal>(1, viewport()->width() - 2 * document()->documentMargin());
    changeSelectedPictures([scale, width](KXGraphicAttachmentCell* cell) {
        const float fit = cell->imageSize.width() > 0 ? float(width / cell->imageSize.width()) : scale;
        cell->zoomScale = std::min(scale, fit);
    });
}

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
            selection.addResource(QTextDocument::ImageResource, QUrl(name),
                                  document()->resource(QTextDocument::ImageResource, QUrl(name)));
        }
    }
    return NotePasteboard::writeText(selection, cells_, dragging_ ? dragFolder() : QString()).release();
}

bool GraphicResizableTextView::canInsertFromMimeData(const QMimeData* source) const {
    return source && !isReadOnly() &&
           (source->hasFormat(QLatin1String(NotePasteboard::kNoteTextType)) || source->hasImage() ||
            source->hasUrls() || source->hasFormat(QStringLiteral("text/rtf")) ||
            source->hasFormat(QStringLiteral("application/rtf")) || source->hasText());
}

void GraphicResizableTextView::insertFromMimeData(const QMimeData* source) { readSelectionFromPasteboard(source); }

bool GraphicResizableTextView::readSelectionFromPasteboard(const QMimeData* source) {
    if (!source || isReadOnly()) return false;
    QTextDocument pasted;
    QString message;
    const NotePasteboard::ReadResult result = NotePasteboard::readText(*source, &pasted, &message);
    if (result != NotePasteboard::ReadResult::Text) {
        if (!message.isEmpty()) platform::logLine(message);
        QApplication::beep();
        return false;
    }
    cells_->convertPictures(&pasted);
    pasteText(QTextDocumentFragment(&pasted));
    fitToViewport();
    return true;
}
