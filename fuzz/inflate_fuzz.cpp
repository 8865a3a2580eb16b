// zlib streams as theme collections store their pictures. What inflates must
// deflate and inflate back to the same bytes; the output cap must hold.
#include "FuzzSupport.h"

#include "platform/Zlib.h"
#include "themes/DataExtension.h"

using namespace fuzz_support;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = bytesOf(data, size);
    constexpr qsizetype cap = 1 << 20;
    const std::optional<QByteArray> inflated = platform::zlib::inflate(bytes, cap);
    fuzzCheck(NSDataExtension::inflate(bytes, cap) == inflated, "both inflate entries agree");
    if (!inflated) return 0;
    fuzzCheck(inflated->size() <= cap, "the output cap holds");
    const std::optional<QByteArray> deflated = platform::zlib::deflate(*inflated);
    fuzzCheck(deflated.has_value(), "inflated bytes deflate");
    fuzzCheck(platform::zlib::inflate(*deflated, cap) == inflated, "deflated bytes inflate back");
    return 0;
}
