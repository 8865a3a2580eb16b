// The colour pass over SVG text (every colour through a substitution, outside
// links dropped) and the colour syntax on its own. A rewritten document must
// pass the rewriting again.
#include "FuzzSupport.h"

#include "platform/SvgImage.h"

using namespace fuzz_support;
using platform::SvgImage;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size <= 256) (void)SvgImage::parseColor(utf8(data, size));

    const QByteArray svg = bytesOf(data, size);
    const auto invert = [](const QColor& c) {
        return QColor(255 - c.red(), 255 - c.green(), 255 - c.blue(), c.alpha());
    };
    const std::optional<QByteArray> once = SvgImage::rewrite(svg, invert);
    if (!once) return 0;
    fuzzCheck(SvgImage::rewrite(*once, invert).has_value(), "a rewritten document can be rewritten");
    return 0;
}
