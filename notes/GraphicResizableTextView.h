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
    // Where a dragged picture's file is written for the drop target.
    static QString dragFolder();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void attachDocument();
    void fitToViewport();
    void changeSelectedPictures(const std::function<void(KXGraphicAttachmentCell*)>& change);
    bool quiet_ = false;    // edits the view makes without announcing them
    bool dragging_ = false; // a drag may start from this mouse move
    NoteTextViewDelegate* delegate_ = nullptr;
    PictureCells* cells_ = nullptr;
};
