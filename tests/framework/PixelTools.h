#pragma once
// Pixel access in y-up bitmap coordinates for drawing tests.
#include "platform/GraphicsContext.h"

#include <QColor>
#include <QImage>
#include <cstdlib>

namespace pixel_tools {

// The colour at (x, y) with y counted upwards from the bottom row.
inline QColor at(const QImage& img, int x, int y) { return img.pixelColor(x, img.height() - 1 - y); }
inline QColor at(const platform::GraphicsContext& ctx, int x, int y) { return at(ctx.bitmap(), x, y); }

inline bool near(const QColor& a, const QColor& b, int tolerance = 2) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

inline bool transparent(const QColor& c) { return c.alpha() == 0; }

} // namespace pixel_tools

#define EXPECT_PIXEL(ctx, x, y, colour)                                                                                \
    EXPECT_PRED2([](const QColor& a, const QColor& b) { return pixel_tools::near(a, b); }, pixel_tools::at(ctx, x, y), \
                 QColor(colour))                                                                                       \
        << "at (" << (x) << ", " << (y) << ") got " << pixel_tools::at(ctx, x, y).name(QColor::HexArgb).toStdString()
