// RTF text, read: the reader, the quick comment reader and the comment
// remover take any bytes. Writing and reading back is rtf_roundtrip_fuzz.
#include "FuzzSupport.h"

#include "platform/rtf/Rtf.h"

#include <QTextDocument>

using namespace fuzz_support;
using namespace platform::rtf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray rtf = bytesOf(data, size);
    (void)readDocumentComment(rtf);
    (void)withoutDocumentComment(rtf);

    QTextDocument doc;
    RtfDocumentInfo info;
    QString error;
    if (!readRtf(rtf, &doc, &info, &error)) fuzzCheck(!error.isEmpty(), "a refused text says why");
    return 0;
}
