// .strings tables in every form they come in (old-style text in UTF-8 or
// UTF-16, XML or binary property lists).
#include "FuzzSupport.h"

#include "platform/Resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz_support::bytesOf(data, size);
    QHash<QString, QString> table;
    (void)platform::parseStringsFile(bytes, &table);
    return 0;
}
