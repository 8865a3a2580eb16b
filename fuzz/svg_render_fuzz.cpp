// SVG documents as theme pictures are drawn: read, colours substituted,
// rendered. The scale keeps the picture small so that runs stay quick.
#include "FuzzSupport.h"

#include "platform/SvgImage.h"

#include <algorithm>
#include <cmath>

using namespace fuzz_support;
using platform::SvgImage;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = bytesOf(data, size);
    const SvgImage svg = SvgImage::fromData(bytes);
    if (svg.isNull()) return 0;
    const QSizeF points = svg.pointSize();
    const double side = std::max(points.width(), points.height());
    const double scale = std::isfinite(side) && side > 128.0 ? 128.0 / side : 2.0;
    const auto swap = [](const QColor& c) { return QColor(c.blue(), c.red(), c.green(), c.alpha()); };
    const QImage picture = svg.render(scale, swap);
    if (!picture.isNull()) {
        fuzzCheck(picture.width() <= SvgImage::kMaxPixelSide && picture.height() <= SvgImage::kMaxPixelSide,
                  "a rendered picture stays within the side limit");
    }
    return 0;
}
