// Consistent Overhead Byte Stuffing: any bytes encode and decode back, and
// what decodes encodes to a form that decodes to the same bytes.
#include "FuzzSupport.h"

#include "themes/DataExtension.h"

using namespace fuzz_support;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = bytesOf(data, size);
    const QByteArray encoded = NSDataExtension::encodeCOBS(bytes);
    fuzzCheck(bytes.isEmpty() || encoded.indexOf('\0') == encoded.size() - 1, "only the delimiter is zero");
    fuzzCheck(NSDataExtension::decodeCOBS(encoded) == bytes, "encoded bytes decode back");
    if (const std::optional<QByteArray> decoded = NSDataExtension::decodeCOBS(bytes))
        fuzzCheck(NSDataExtension::decodeCOBS(NSDataExtension::encodeCOBS(*decoded)) == decoded,
                  "decoded bytes encode and decode back");
    return 0;
}
