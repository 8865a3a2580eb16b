#pragma once
// Where the screens and the pointer come from: the desktop, through Qt, in
// production; tests and tools install a FakeScreens (platform/FakeScreens.h).
// The rest of the program asks platform::Screens, which reads the source in
// use and signals screensChanged when another source is put in use or the one
// in use reports a change. Main thread only.
#include "platform/Geometry.h"
#include "platform/Service.h"

#include <QRectF>
#include <QString>
#include <QVector>

class QScreen;

namespace platform {

struct ScreenInfo {
    QString name;
    Rect frame;        // whole screen
    Rect visibleFrame; // usable frame: without panels, docks and menu bars
    double scaleFactor = 1.0;
    bool operator==(const ScreenInfo&) const = default;
};

class ScreenSource {
public:
    virtual ~ScreenSource() = default;

    // The source in use: the desktop's unless a test or tool installed another.
    QUIVER_SERVICE(ScreenSource)

    // The screens in the system's coordinates, primary first.
    virtual QVector<ScreenInfo> screens() const = 0;
    // The pointer, in the system's coordinates.
    virtual Point mouseLocation() const = 0;
    // The primary screen's rectangle in Qt's coordinates (empty without
    // screens): the conversions of Screens put its bottom left at the origin.
    virtual QRectF primaryQtGeometry() const = 0;
    // The Qt screen showing one of screens(), or nullptr.
    virtual QScreen* qscreen(const ScreenInfo& info) const = 0;
    // Whether screens() are the desktop's own: Screens then signals their changes.
    virtual bool showsDesktopScreens() const = 0;

protected:
    // Tells Screens that screens() changed; it signals so when this source is in use.
    void reportScreensChanged() const;
};

} // namespace platform
