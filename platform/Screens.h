#pragma once
// The screens in the system's coordinates: global points, origin at the bottom
// left of the primary screen, y up. This is the one place that converts to and
// from Qt's top-left coordinates. The screens and the pointer come from the
// ScreenSource in use (platform/ScreenSource.h): tests and tools install a
// FakeScreens.
#include "platform/Geometry.h"
#include "platform/ScreenSource.h"
#include <QObject>
#include <QRect>
#include <QRectF>
#include <QPoint>
#include <QVector>
#include <optional>

class QScreen;

namespace platform {

class Screens : public QObject {
    Q_OBJECT
public:
    static Screens& instance();

    // The screens, primary first, then left to right (top to bottom where
    // two start at the same x), whatever order the source lists them in.
    QVector<ScreenInfo> screens() const;
    std::optional<ScreenInfo> primary() const;
    // The index in screens() of the screen holding the point, or -1.
    int indexOfScreenContaining(Point p) const;
    // The screen under the mouse pointer (the primary one when the pointer is on none).
    std::optional<ScreenInfo> mouseScreen() const;
    Point mouseLocation() const;
    // The largest scale factor of all screens, never below 1.0 (1.0 without screens).
    double maximumScaleFactor() const {
        double m = 1.0;
        for (const ScreenInfo& s : screens()) m = s.scaleFactor > m ? s.scaleFactor : m;
        return m;
    }

    // Conversions against the primary screen's frame: its bottom left is the
    // origin, y_bottomleft = primaryHeight - (y_top + height) when the primary
    // screen's Qt geometry starts at (0, 0).
    Rect fromQt(const QRectF& r) const;
    QRectF toQt(const Rect& r) const;
    Point fromQt(const QPointF& p) const;
    QPointF toQt(Point p) const;
    QRect toQtRounded(const Rect& r) const { return toQt(r).toAlignedRect(); }

    // The Qt screen showing the given screen, or nullptr (always so for fakes).
    QScreen* qscreen(const ScreenInfo& info) const;

signals:
    // The screens changed: the desktop's, or another source was put in use.
    void screensChanged();

private:
    explicit Screens(QObject* parent = nullptr);
    void watch(QScreen* s);
    void desktopScreensChanged();
    void connectToApplication();
    bool connected_ = false;
};

} // namespace platform
