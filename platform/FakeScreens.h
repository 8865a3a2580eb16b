#pragma once
// A screen source for tests and tools that must not depend on the display: a
// fixed list of screens and a fixed pointer. Until one is set, each passes
// through to the source that was in use when the fake was made (so a test can
// fix the pointer over the real screens). Install it for a scope:
//
//   platform::ScopedFake<platform::ScreenSource, platform::FakeScreens> screens(list);
//   screens->setMouseLocation({10, 20});
//
// Fakes made one inside the other's scope nest; they must end in reverse order.
#include "platform/ScreenSource.h"

#include <optional>

namespace platform {

class FakeScreens final : public ScreenSource {
public:
    FakeScreens();
    explicit FakeScreens(const QVector<ScreenInfo>& screens);

    // Replaces the screens; Screens signals the change when the fake is in use.
    void setScreens(const QVector<ScreenInfo>& screens);
    void setMouseLocation(Point p) { mouse_ = p; }

    QVector<ScreenInfo> screens() const override;
    Point mouseLocation() const override;
    QRectF primaryQtGeometry() const override;
    QScreen* qscreen(const ScreenInfo& info) const override;
    bool showsDesktopScreens() const override;

private:
    const ScreenSource& underlying_;
    std::optional<QVector<ScreenInfo>> screens_;
    std::optional<Point> mouse_;
};

} // namespace platform
