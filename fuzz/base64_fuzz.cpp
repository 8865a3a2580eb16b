// Base64 as the window-state record holds bookmarks: any bytes encode and
// decode back; any text decodes (characters outside the alphabet skipped).
#include "FuzzSupport.h"

#include "windowstate/DataModelJSON.h"

using namespace fuzz_support;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = bytesOf(data, size);
    const QByteArray encoded = DataModelJSON::base64WithLineBreaks(bytes);
    fuzzCheck(DataModelJSON::base64Decode(QString::fromLatin1(encoded)) == bytes, "encoded bytes decode back");
    const QByteArray decoded = DataModelJSON::base64Decode(utf8(data, size));
    fuzzCheck(decoded.size() <= static_cast<qsizetype>(size), "decoding never grows the data");
    return 0;
}
