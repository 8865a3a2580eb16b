// RTF text: read, write, and read what was written (rtf_fuzz only reads).
// The text and the document comment (which holds the note's window state)
// must come back unchanged, and writing settles after one round.
#include "FuzzSupport.h"

#include "platform/rtf/Rtf.h"

#include <QTextDocument>

using namespace fuzz_support;
using namespace platform::rtf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray rtf = bytesOf(data, size);
    (void)readDocumentComment(rtf);

    QTextDocument doc;
    RtfDocumentInfo info;
    QString error;
    if (!readRtf(rtf, &doc, &info, &error)) return 0;

    const QByteArray written = writeRtf(doc, info);
    QTextDocument again;
    RtfDocumentInfo againInfo;
    fuzzCheck(readRtf(written, &again, &againInfo, &error), "written RTF reads back");
    fuzzCheck(again.toPlainText() == doc.toPlainText(), "the text survives a write and a read");
    fuzzCheck(againInfo.hasDocumentComment == info.hasDocumentComment &&
                  againInfo.documentComment == info.documentComment,
              "the document comment survives a write and a read");
    // Writing settles after one round: what a written file holds is written
    // again the same (the first round may still drop what no file states,
    // such as a kerning left unset after a run with one). Where the second
    // write gives the first one's bytes, a third round would read and write
    // those same bytes again: only changed bytes are read once more.
    const QByteArray second = writeRtf(again, againInfo);
    if (second != written) {
        QTextDocument third;
        RtfDocumentInfo thirdInfo;
        fuzzCheck(readRtf(second, &third, &thirdInfo, &error), "written RTF reads back again");
        fuzzCheck(writeRtf(third, thirdInfo) == second, "writing what was written gives the same bytes");
    }
    if (info.hasDocumentComment)
        fuzzCheck(readDocumentComment(written) == info.documentComment,
                  "the quick comment reader finds the written comment");
    return 0;
}
