// PNG pictures through the capped decoder.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::decodePicture(fuzz_support::bytesOf(data, size), "png");
    return 0;
}
