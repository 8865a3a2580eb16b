// Fuzz target for the keyed-archive reader and the stored form of rich text.
//
// Built with the other fuzz targets when the project is configured with
// -DQUIVER_FUZZ=ON and clang (libFuzzer):
//     cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DQUIVER_FUZZ=ON
//     cmake --build build-fuzz --target keyed_archive_fuzz
//     build-fuzz/fuzz/keyed_archive_fuzz -max_total_time=60
// It links VeskMac and runs on Qt's offscreen platform (fonts are resolved
// while stored text is read).
#include "framework/AttributedString.h"
#include "framework/KeyedArchive.h"

#include <QByteArray>
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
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
