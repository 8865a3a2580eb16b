#pragma once
// The text views of a note.
//
// ZoomTextView: a rich-text view shown magnified or reduced. The zoom is a
// property of the view only (never stored in a note file). The view itself
// lays its text out at its own size; the scroll view around it
// (KXNoteScrollView) shows it scaled by the applied zoom and makes the view
// (frame size / zoom) big, so the text wraps at the same place at every
// zoom. Pinch gestures and Ctrl+wheel zoom between 25 % and 200 %.
//
// GraphicResizableTextView adds pictures (picture cells that shrink to the
// note's width), checkboxes (characters that a click ticks) and the note
// pasteboard; KXNoteTextView is the note's own view.
//
// Positions are UTF-16 indices into the view's document; points are in the
// view's viewport coordinates (unscaled, the text's own points).
//
// Main thread only.
#include "notes/PictureCell.h"
#include "platform/Scheduler.h"

#include <QPointer>
#include <QSyntaxHighlighter>
#include <QTextEdit>
#include <functional>
#include <limits>

class QMenu;
class QMimeData;
class ZoomTextView;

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

// The nine text-checking switches of a note text view.
struct TextCheckingSwitches {
    bool continuousSpellChecking = false;
    bool automaticSpellingCorrection = false;
    bool grammarChecking = false;       // kept and written back; no grammar checker here
    bool automaticLinkDetection = false;
    bool automaticQuoteSubstitution = false;
    bool automaticDashSubstitution = false;
    bool automaticDataDetection = false;  // kept and written back; no data detectors here
    bool automaticTextReplacement = false;
    bool smartInsertDelete = false;
};

class ZoomTextView : public QTextEdit {
    Q_OBJECT
public:
    static constexpr qint64 NotFound = std::numeric_limits<qint64>::max();
    static constexpr const char* kDefaultZoomKey = "ZoomTextView_DefaultZoomFactor";
    static constexpr const char* kSpellCheckingKey = "isContinuousSpellChecking";

    explicit ZoomTextView(QWidget* parent = nullptr);

    // ---- zoom
    double zoomFactor() const { return zoomFactor_; }
    void setZoomFactor(double z) { zoomFactor_ = z; }
    // Shows the text at z (below 0.01 and above 200 at 1.0); zoomFactor stays.
    void setZoom(float z);
    float zoom() const { return float(zoomFactor_); }
    // The scale the text is shown at.
    double appliedZoom() const { return appliedZoom_; }
    // setZoom(zoomFactor); sent 0.75 s after the last pinch.
    void reload();
    // A pinch step (magnification added to the zoom, 0.25 to 2.0).
    void magnify(double magnification);
    bool isReloadPending() const { return reloadTimer_.isActive(); }

    // Space between the view's edges and its text (points).
    void setTextContainerInset(int horizontal, int vertical) {
        setViewportMargins(horizontal, vertical, horizontal, vertical);
    }

    // The scroll view around the view came onto the screen.
    virtual void scrollViewDidShow() {}

    // ---- menus
    // The context menu for a press at the point (owned by the caller).
    virtual QMenu* menuForEvent(const QPoint& point);
    // The zoom items: tag > 0 a percentage, -1 "Set as Default".
    void menu_selectedZoomTextView(int tag);

    // ---- text checking
    void setContinuousSpellCheckingEnabled(bool enabled);
    bool isContinuousSpellCheckingEnabled() const { return switches_.continuousSpellChecking; }
    TextCheckingSwitches textCheckingSwitches() const { return switches_; }
    void setTextCheckingSwitches(const TextCheckingSwitches& switches);
    // Underlines misspelled words of the current document while continuous
    // spell checking is on (run again after the document is replaced).
    void refreshSpellChecking();
    bool isUnderliningMisspelledWords() const { return highlighter_ != nullptr; }

    // ---- coordinates
    qint64 charIndexOn(const QPointF& point) const;
    qint64 charIndexAtPoint(const QPointF& point) const;
    QRectF rectForCharRange(int location, int length) const;
    // Replaces the selection by the text as typed text (one undo step).
    void pasteText(const QTextDocumentFragment& text);
    int fullLength() const;

signals:
    // The scale to show the view at; relayout: the scroll view lays its
    // content out again (a pinch step only rescales).
    void zoomApplied(double scale, bool relayout);

protected:
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyScale(double scale, bool relayout);
    // Makes the web address just typed before the cursor a link.
    void detectLinkBeforeCursor();
    // The cursor position a point hits (the last character when none).
    int hitPosition(const QPointF& point, bool exactFirst) const;

    double zoomFactor_ = 1.0;
    double appliedZoom_ = 1.0;
    platform::Timer reloadTimer_;
    TextCheckingSwitches switches_;
    QPointer<QSyntaxHighlighter> highlighter_;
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

    // Fits every picture to the width (only ever smaller).
    void fitPicturesToSize(const QSizeF& size);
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
    bool quiet_ = false;  // edits the view makes without announcing them
    bool dragging_ = false;  // a drag may start from this mouse move
    NoteTextViewDelegate* delegate_ = nullptr;
    PictureCells* cells_ = nullptr;
};

class KXNoteTextView : public GraphicResizableTextView {
    Q_OBJECT
public:
    using GraphicResizableTextView::GraphicResizableTextView;
    // Typeface, size, collection, underline, strikethrough, text colour.
    static int validModesForFontPanel() { return 0x707; }
    // The note colour comes only from the note's own menu: logs and changes nothing.
    void changeDocumentBackgroundColor();
};
