// The contents of an RTFD package held in one buffer: TXT.rtf first, then each
// attachment after a "--- <name>" line. The package is read, its pictures
// decoded; writing and reading back is rtfd_roundtrip_fuzz.
#include "FuzzSupport.h"

#include "platform/rtf/Rtf.h"

#include <QTextDocument>

using namespace fuzz_support;
using namespace platform::rtf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QMap<QString, QByteArray> files = packageFiles(bytesOf(data, size));
    QTextDocument doc;
    RtfDocumentInfo info;
    QString error;
    (void)readRtf(files.value(QStringLiteral("TXT.rtf")), &doc, &info, &error, fileLoader(files));
    return 0;
}
