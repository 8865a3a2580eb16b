// The window-state record: the JSON codec must write what it read so that a
// second read and write give the same text, and a note's model must store a
// record it loaded in a form that loads back to the same record.
#include "FuzzSupport.h"

#include "windowstate/DataModel.h"
#include "windowstate/DataModelJSON.h"

#include <cstdio>

using namespace fuzz_support;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text = bytesOf(data, size);
    const std::optional<QVariant> value = DataModelJSON::parse(text);
    if (value) {
        if (const std::optional<QByteArray> written = DataModelJSON::write(*value)) {
            const std::optional<QVariant> again = DataModelJSON::parse(*written);
            fuzzCheck(again.has_value(), "written JSON reads back");
            fuzzCheck(sameValue(*value, *again), "a value survives a write and a read");
            fuzzCheck(DataModelJSON::write(*again) == written, "a second write gives the same text");
        }
    }

    if (!DataModelJSON::parseObject(text)) return 0;
    DataModel model;
    model.loadFromJsonString(QString::fromUtf8(text));
    const QByteArray stored = model.jsonData();
    DataModel reloaded;
    reloaded.loadFromJsonString(QString::fromUtf8(stored));
    const QByteArray again = reloaded.jsonData();
    if (again != stored) std::fprintf(stderr, "stored:   %s\nreloaded: %s\n", stored.constData(), again.constData());
    fuzzCheck(again == stored, "a stored record loads back to itself");
    return 0;
}
