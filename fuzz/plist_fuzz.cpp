// Property lists: XML and binary (by content) and the old-style text form.
// Whatever is read must be written as XML and binary and read back the same
// (binary output saturates dates libplist cannot hold). libplist writes
// strings as C strings, so values holding a NUL character are only read.
#include "FuzzSupport.h"

#include "platform/PropertyList.h"

#include <QVariantList>
#include <QVariantMap>

using namespace fuzz_support;

namespace {

bool holdsNul(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QString: return value.toString().contains(QChar(0));
    case QMetaType::QVariantList:
        for (const QVariant& item : value.toList())
            if (holdsNul(item)) return true;
        return false;
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            if (it.key().contains(QChar(0)) || holdsNul(it.value())) return true;
        return false;
    }
    default: return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = bytesOf(data, size);
    QString error;
    const QVariant value = platform::readPropertyList(bytes, &error);
    const QVariant oldStyle = platform::readOldStylePropertyList(platform::decodePropertyListText(bytes), &error);
    for (const QVariant& read : {value, oldStyle}) {
        if (!read.isValid() || holdsNul(read)) continue;
        const QByteArray xml = platform::writeXmlPropertyList(read);
        if (!xml.isEmpty()) {
            const QVariant again = platform::readPropertyList(xml, &error);
            fuzzCheck(again.isValid(), "written XML reads back");
            fuzzCheck(sameValue(read, again), "a value survives XML");
        }
        const QByteArray binary = platform::writeBinaryPropertyList(read);
        if (!binary.isEmpty()) {
            const QVariant again = platform::readPropertyList(binary, &error);
            fuzzCheck(again.isValid(), "written binary reads back");
            fuzzCheck(sameValue(read, again, /*ignoreDates*/ true), "a value survives binary");
        }
    }
    return 0;
}
