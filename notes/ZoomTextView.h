#pragma once
// ZoomTextView: a rich-text view shown magnified or reduced. The zoom is a
// property of the view only (never stored in a note file). The view itself
// lays its text out at its own size; the scroll view around it
// (KXNoteScrollView) shows it scaled by the applied zoom and makes the view
// (frame size / zoom) big, so the text wraps at the same place at every
// zoom. Pinch gestures and Ctrl+wheel zoom between 25 % and 200 %.
//
// Positions are UTF-16 indices into the view's document; points are in the
// view's viewport coordinates (unscaled, the text's own points).
//
// Main thread only.
#include "settings/SettingsKeys.h"
#include "platform/Geometry.h"
#include "platform/Scheduler.h"

#include <QPointer>
#include <QSyntaxHighlighter>
#include <QTextEdit>
#include <array>
#include <utility>
#include <limits>

class QMenu;

// The nine text-checking switches of a note text view.
struct TextCheckingSwitches {
    bool continuousSpellChecking = false;
    bool automaticSpellingCorrection = false;
    bool grammarChecking = false; // kept and written back; no grammar checker here
    bool automaticLinkDetection = false;
    bool automaticQuoteSubstitution = false;
    bool automaticDashSubstitution = false;
    bool automaticDataDetection = false; // kept and written back; no data detectors here
    bool automaticTextReplacement = false;
    bool smartInsertDelete = false;
};

class ZoomTextView : public QTextEdit {
    Q_OBJECT
public:
    static constexpr qint64 NotFound = std::numeric_limits<qint64>::max();
    static constexpr const char* kDefaultZoomKey = Settings::ZoomTextView_DefaultZoomFactor;
    static constexpr const char* kSpellCheckingKey = Settings::isContinuousSpellChecking;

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
    bool isUnderliningMisspelledWords() const;
    // Whether spelling looks at the word (two or more letters).
    static bool isCheckedWord(const QString& word);
    // The nine switch keys, in their order, and the switches in that order.
    static const QStringList& textCheckingKeys();
    static std::array<bool*, 9> switchFields(TextCheckingSwitches& switches);
    // Sets one switch (the order of the settings keys: continuous spelling,
    // spelling correction, grammar, links, quotes, dashes, data detection,
    // text replacement, smart insert) and writes it to its key.
    void setTextCheckingSwitch(int index, bool on);
    // The spelling, substitution and zoom items this view adds to a menu for
    // a press at the point (its spelling suggestions among them).
    void addTextCheckingItems(QMenu* menu, const QPoint& point);

    // ---- coordinates
    qint64 charIndexOn(const QPointF& point) const;
    qint64 charIndexAtPoint(const QPointF& point) const;
    QRectF rectForCharRange(int location, int length) const;
    // The text keeps one glyph per character: the index itself (clamped to
    // the text), and the rectangle of that range.
    int glyphIndexForCharIndex(int index) const;
    QRectF rectForGlyphRange(int location, int length) const { return rectForCharRange(location, length); }
    // Screen positions (global points, bottom-left origin): the lower left
    // of the position's insertion point, the rectangle of a range, and the
    // frame of the scroll view around the view.
    platform::Point screenPointForCharIndex(quint32 index) const;
    platform::Rect screenRectForCharRange(int location, int length) const;
    platform::Rect frameInScreen() const;
    // (0, length of the text).
    std::pair<int, int> fullRange() const { return {0, fullLength()}; }
    // A rectangle in the viewport to the screen, through the scaled scene
    // the view may sit in.
    platform::Rect screenRectForViewportRect(const QRectF& rect) const;
    // Replaces the selection by the text as typed text (one undo step).
    void pasteText(const QTextDocumentFragment& text);
    int fullLength() const;

signals:
    // The scale to show the view at; relayout: the scroll view lays its
    // content out again (a pinch step only rescales).
    void zoomApplied(double scale, bool relayout);

protected:
    // Takes out of the menu the items tagged with the marker (left there by
    // an earlier call of menuForEvent on the same standard menu).
    static void removeMarked(QMenu* menu, const QString& marker);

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
