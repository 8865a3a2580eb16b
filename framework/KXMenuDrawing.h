#pragma once
// Drawing helpers shared by the popup edit menu's views (KXMenuItem,
// KXMenuItemButton, KXMenuArrow); internal to the kit.
#include "framework/CGColor.h"
#include "framework/VeskTypes.h"
#include "platform/GraphicsContext.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <functional>

namespace kxmenu {

// The size of a one-line title in the system font of the size.
CGSize titleSize(const QString& title, double size);
// An opaque grey of the level n (0 to 255) as a context colour and as a QColor.
CGColorRef grey(int n);
QColor qgrey(int n);
// Draws into a picture of a flipped view (y down from the top left).
QImage drawFlipped(double w, double h, double scale, const std::function<void(platform::GraphicsContext*)>& draw);

} // namespace kxmenu
