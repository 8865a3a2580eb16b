/*
 * Answers questions about the screens and the pointer from values set on it, and passes each
 * question on to an earlier source while no value is set.
 */
#include "platform/FakeScreens.h"

namespace platform {

// Captured before this fake can be installed; asking later could find the fake itself.
FakeScreens::FakeScreens() : underlying_(ScreenSource::instance()) {}

FakeScreens::FakeScreens(const QVector<ScreenInfo>& screens) : FakeScreens() { screens_ = screens; }

void FakeScreens::setScreens(const QVector<ScreenInfo>& screens) {
    screens_ = screens;
    // Reported only after the list is stored, so listeners read the new screens.
    reportScreensChanged();
}

QVector<ScreenInfo> FakeScreens::screens() const { return screens_ ? *screens_ : underlying_.screens(); }

Point FakeScreens::mouseLocation() const { return mouse_ ? *mouse_ : underlying_.mouseLocation(); }

QRectF FakeScreens::primaryQtGeometry() const {
    if (!screens_) return underlying_.primaryQtGeometry();
    // The fake primary stands at Qt's origin.
    return screens_->isEmpty() ? QRectF()
                               : QRectF(0, 0, screens_->first().frame.width(), screens_->first().frame.height());
}

QScreen* FakeScreens::qscreen(const ScreenInfo& info) const { return screens_ ? nullptr : underlying_.qscreen(info); }

bool FakeScreens::showsDesktopScreens() const { return !screens_ && underlying_.showsDesktopScreens(); }

} // namespace platform
