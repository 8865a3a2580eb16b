// Fuzz target for the keyed-archive reader and the stored form of rich text
// (seeded from tests/fixtures/archives; make fuzz FUZZ_TARGETS=keyed_archive_fuzz).
// Fonts are resolved while stored text is read.
#include "FuzzSupport.h"

#include "framework/AttributedString.h"
#include "framework/NSKeyedArchiver.h"
#include "framework/NSKeyedUnarchiver.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz_support::bytesOf(data, size);
    const QVariant root = NSKeyedUnarchiver::unarchiveObjectWithData(bytes);
    if (root.isValid()) {
        // Whatever reads must write again.
        (void)NSKeyedArchiver::archivedDataWithRootObject(root);
    }
    if (const auto text = AttributedString::attributedStringFromData(bytes)) {
        (void)text->plainText();
        (void)text->serializedRepresentation();
    }
    return 0;
}
