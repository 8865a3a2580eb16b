#pragma once
// GraphicResizableTextView: the zoomable text view with pictures (picture
// cells that shrink to the note's width), checkboxes (characters that a click
// ticks) and the note pasteboard.
//
// Positions are UTF-16 indices into the view's document; points are in the
// view's viewport coordinates (unscaled, the text's own points).
//
// Main thread only.
#include "notes/PictureCells.h"
#include "notes/ZoomTextView.h"

#include <QPointer>
#include <functional>

class QMimeData;

// What a note text view asks of its owner (the note window controller).
class NoteTextViewDelegate {
public:
    virtual ~NoteTextViewDelegate() = default;
    // Consent to an edit the view makes itself (a checkbox); also told after
    // every edit typed, pasted or formatted. Answering YES marks the note dirty.
    virtual bool textView(ZoomTextView* view, int location, int length, const QString& replacement) = 0;
    // The text changed.
    virtual void textDidChange(ZoomTextView* view) = 0;
};
class GraphicResizableTextView : public ZoomTextView {
    Q_OBJECT
public:
    explicit GraphicResizableTextView(QWidget* parent = nullptr);

    void setDelegate(NoteTextViewDelegate* delegate) { delegate_ = delegate; }
    NoteTextViewDelegate* delegate() const { return delegate_; }

    // Makes a copy of the text the view's whole content (plain pictures
    // become picture cells); no edit is announced and the undo history starts
    // empty.
    void setNoteText(const QTextDocument* text);
    PictureCells* pictureCells() const { return cells_; }

    // Fits every picture to the width (only ever smaller), and shows it no
    // wider than zoomedWidth while the view is zoomed (0: no such limit).
    void fitPicturesToSize(const QSizeF& size, qreal zoomedWidth = 0);
    // Inserts an empty checkbox at the start of the selection.
    void insertCheckbox();
    // Ticks or unticks the checkbox at the position; false when there is none
    // or the delegate refused.
    bool toggleCheckboxAt(int position);
    // Turns the selected picture.
    void rotateSelectedPicture();
    // Shows the selected picture at a scale of its own size (never wider
    // than the note).
    void scaleSelectedPicture(float scale);
    // Paste and drop: replaces the selection by what the data offers (one
    // undo step) and answers YES; answers NO, with a beep, and changes
    // nothing when the data offers nothing readable or is refused.
    bool readSelectionFromPasteboard(const QMimeData* data);

    QMenu* menuForEvent(const QPoint& point) override;
    void scrollViewDidShow() override { fitToViewport(); }

    // The two checkbox texts.
    static QString checkboxOff();
    static QString checkboxOn();
    static QString checkboxFontFamily() { return QStringLiteral("Apple Color Emoji"); }
    // Where a dragged picture's file is written for the drop target: each
    // drag gets a folder of its own inside it.
    static QString dragFolder();
    // Removes what earlier runs left in the drag folder (at start-up).
    static void emptyDragFolder();

    // ---- pictures under the pointer
    // A press on the picture at the index: selects it and waits for the
    // next move (a drag) or release.
    void trackMouse(QMouseEvent* press, int index);
    // A drag began on the picture at the index: drags the selected picture,
    // written as a file for targets outside the program. The file goes again
    // when the drag ends in one of our text views or is cancelled.
    void graphicAttachmentCellDragged(int index);
    // The folder the last picture drag wrote its file into (for tests).
    QString lastDragFolder() const { return lastDragFolder_; }

    // ---- links
    // The link under the point (viewport coordinates), empty when none.
    QString linkAt(const QPoint& point) const;
    // Opens a web or mail link; any other address is refused with a message
    // beside the view. Answers whether it opened.
    bool openLink(const QString& href);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    // A drag that offers nothing to insert (files that hold no picture) is
    // refused as it enters, and a drop that inserts nothing (data that cannot
    // be read) is refused too: its action is Qt::IgnoreAction, so the source
    // never takes it for a move and deletes what it offered.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void attachDocument();
    // The data a text view of ours took in last (the drop of a drag).
    static const QMimeData*& droppedIntoOurView();
    void fitToViewport();
    void changeSelectedPictures(const std::function<void(KXGraphicAttachmentCell*)>& change);
    bool quiet_ = false;    // edits the view makes without announcing them
    bool dragging_ = false; // a drag may start from this mouse move
    bool inserted_ = false; // the last insertFromMimeData put something in
    // The data of the drag over the view, and whether it offers anything:
    // looked at once as it enters, not at every move.
    QPointer<const QMimeData> dragData_;
    bool dragOffersText_ = false;
    mutable QString dragFileFolder_; // the folder a picture drag writes into
    QString lastDragFolder_;
    int pressedPicture_ = -1; // a press on a picture waits for a move or release
    QPoint pressPoint_;
    bool pressOnLink_ = false;
    NoteTextViewDelegate* delegate_ = nullptr;
    PictureCells* cells_ = nullptr;
};
