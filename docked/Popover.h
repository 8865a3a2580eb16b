#pragma once
// The one popover of the program: a small frameless window beside a
// rectangle on the screen (a tab, a view), holding one content view at a
// time. Rename, the alerts shown in a popover, and the other small panels of
// a tab take turns in it: showing new content replaces the old one. A press
// outside it (in another of our windows, or one that gives another program
// the keyboard), or Escape, dismisses it; the content's owner hears of that
// through the callback given with the content (a replacement or close() by
// the program tells nobody).
//
// Geometry in global points, bottom-left origin, y up. Main thread only.
#include "platform/Geometry.h"
#include "platform/Window.h"
#include "themes/EdgeAnchor.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QWidget;

class Popover : public QObject {
    Q_OBJECT
public:
    // The side of the rectangle the popover opens on.
    enum class Side { Left, Right, Below, Above };
    // The side for a tab on the anchor's edge: away from the edge.
    static Side sideForAnchor(EdgeAnchor anchor);
    // Space between the rectangle and the popover.
    static constexpr double kGap = 4;

    // The program's popover.
    static Popover& shared();

    // Shows the content (owned from now on) beside the rectangle, replacing
    // what it showed. With `key` the popover takes the keyboard (a text field
    // in it gets the typing at once). `dismissed` runs when the user presses
    // outside or types Escape.
    void show(std::unique_ptr<QWidget> content, const platform::Rect& relativeTo, Side side,
              std::function<void()> dismissed = {}, bool key = true);
    // Closes it, if it shows this content (any content with null); the
    // content is dropped.
    void close(const QWidget* content = nullptr);
    // Closes it and hands the content back (null when it shows other content).
    std::unique_ptr<QWidget> takeContent(const QWidget* content);
    bool isShown() const;
    QWidget* content() const { return content_.data(); }
    platform::Window* window() const { return window_.get(); }
    // The frame for a content size beside the rectangle (kept on the
    // rectangle's screen where it fits).
    static platform::Rect frameFor(const platform::Size& size, const platform::Rect& relativeTo, Side side);
    // The user dismissed it (a press outside, Escape).
    void dismiss();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Popover() = default;
    std::unique_ptr<platform::Window> window_;
    QPointer<QWidget> content_;
    std::function<void()> dismissed_;
};
