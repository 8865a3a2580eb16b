/*
 * Switches the current graphics context through one static slot and forwards the geometry string
 * functions to the platform layer. Push records the old context together with a weak liveness
 * handle. Pop consults that handle, makes the result current and resets the slot.
 */
#include "framework/UIGraphics.h"

#include <memory>

namespace {
struct SavedContext {
    platform::GraphicsContext* context = nullptr;
    std::weak_ptr<const void> alive;
    bool filled = false;
};
SavedContext& slot() {
    static SavedContext s;
    return s;
}
} // namespace

void UIGraphicsPushContext(platform::GraphicsContext* context) {
    SavedContext& s = slot();
    platform::GraphicsContext* now = platform::GraphicsContext::current();
    s.context = now;
    s.alive = now ? now->liveness() : std::weak_ptr<const void>();
    s.filled = true;
    platform::GraphicsContext::setCurrent(context);
}

void UIGraphicsPopContext(void) {
    SavedContext& s = slot();
    // The raw pointer cannot show that its context is gone, so the handle is tested as well. A
    // second pop finds an empty slot and sets no context.
    platform::GraphicsContext* restore = (s.filled && s.context && !s.alive.expired()) ? s.context : nullptr;
    platform::GraphicsContext::setCurrent(restore);
    s = SavedContext{};
}

CGRect CGRectFromString(const QString& string) { return platform::rectFromString(string); }
CGPoint CGPointFromString(const QString& string) { return platform::pointFromString(string); }
CGSize CGSizeFromString(const QString& string) { return platform::sizeFromString(string); }
QString NSStringFromCGRect(CGRect rect) { return platform::stringFromRect(rect); }
QString NSStringFromCGPoint(CGPoint point) { return platform::stringFromPoint(point); }
QString NSStringFromCGSize(CGSize size) { return platform::stringFromSize(size); }
