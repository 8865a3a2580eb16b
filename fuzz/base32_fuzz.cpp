// Base32 text: any bytes encode and decode back; accepted text is the
// encoding of what it decodes to (lower case accepted).
#include "FuzzSupport.h"

#include "themes/DataExtension.h"

using namespace fuzz_support;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = bytesOf(data, size);
    fuzzCheck(NSDataExtension::dataWithBase32String(NSDataExtension::base32String(bytes)) == bytes,
              "encoded bytes decode back");
    const QString text = QString::fromLatin1(bytes);
    if (const std::optional<QByteArray> decoded = NSDataExtension::dataWithBase32String(text))
        fuzzCheck(NSDataExtension::base32String(*decoded) == text.toUpper(), "accepted text is the encoding");
    (void)NSDataExtension::dataWithBase32String(utf8(data, size));
    return 0;
}
