// The contents of an RTFD package held in one buffer: TXT.rtf first, then each
// attachment after a "--- <name>" line. The package is read, written as a new
// package and that is read again (rtfd_fuzz only reads); the text must come back unchanged and every
// attachment that was read must be found in the new package.
#include "FuzzSupport.h"

#include "platform/rtf/Rtf.h"

#include <QMap>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

using namespace fuzz_support;
using namespace platform::rtf;

namespace {

// The number of attachment characters whose file was found.
int loadedAttachments(const QTextDocument& doc) {
    int count = 0;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat() && !format.boolProperty(AttachmentMissing))
                count += static_cast<int>(it.fragment().length());
        }
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = bytesOf(data, size);
    const QMap<QString, QByteArray> files = packageFiles(input);

    QTextDocument doc;
    RtfDocumentInfo info;
    QString error;
    if (!readRtf(files.value(QStringLiteral("TXT.rtf")), &doc, &info, &error, fileLoader(files))) return 0;

    const RtfdPackage package = writeRtfd(doc, info);
    if (!package.ok()) return 0;
    fuzzCheck(package.files.contains(QStringLiteral("TXT.rtf")), "the new package has a TXT.rtf");
    QTextDocument again;
    RtfDocumentInfo againInfo;
    fuzzCheck(readRtf(package.files.value(QStringLiteral("TXT.rtf")), &again, &againInfo, &error,
                      fileLoader(package.files)),
              "the new package reads back");
    fuzzCheck(again.toPlainText() == doc.toPlainText(), "the text survives a write and a read");
    fuzzCheck(loadedAttachments(again) == loadedAttachments(doc), "every attachment read is written");
    return 0;
}
