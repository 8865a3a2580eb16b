// PNG pictures through the capped decoder: a decoded picture keeps to the
// side limit.
#include "FuzzSupport.h"

#include "platform/ImageDecode.h"

using namespace fuzz_support;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    platform::ImageDecodeLimits limits;
    limits.maxSide = 2048;
    limits.allocationLimitMiB = 64;
    QString error;
    const QImage image = platform::decodeImage(bytes, "png", &error, limits);
    if (!image.isNull())
        fuzzCheck(image.width() <= limits.maxSide && image.height() <= limits.maxSide, "the side limit holds");
    else
        fuzzCheck(!error.isEmpty(), "a refused picture says why");
    return 0;
}
