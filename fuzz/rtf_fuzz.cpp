// RTF text, read: the reader, the quick comment reader and the comment
// remover take any bytes; the document the reader builds directly is whole
// and the one it builds through a cursor. Writing and reading back is
// rtf_roundtrip_fuzz.
#include "FuzzSupport.h"

#include "platform/rtf/Rtf.h"
#include "platform/rtf/RtfInternal.h"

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

    fuzzCheck(documentTreesAreSound(doc), "the document's trees are whole");
    QTextDocument throughCursor;
    readRtfBuilding(rtf, &throughCursor, DocumentBuilder::Mode::ThroughCursor);
    fuzzCheck(throughCursor.toPlainText() == doc.toPlainText() && throughCursor.blockCount() == doc.blockCount() &&
                  writeRtf(throughCursor, RtfDocumentInfo()) == writeRtf(doc, RtfDocumentInfo()),
              "the document built directly is the one built through a cursor");
    return 0;
}
