/*
 * Turns a note's rich text into pasteboard data and back. writeText offers the text as an own CBOR
 * form, as RTF and as plain text, plus TIFF, PNG and an optional file when the text is one
 * picture; readText takes the first form it knows and fills a cleared document. The own form pairs
 * pictures with their cell fields by position in the text, so both directions rely on picturesOf
 * walking in document order. offersText tests for the same forms without decoding them. The only
 * state is what the caller passes in.
 */
#include "notes/NotePasteboard.h"

#include "notes/PictureCells.h"
#include "platform/ImageDecode.h"
#include "platform/ImageEncode.h"
#include "platform/Log.h"
#include "platform/rtf/Rtf.h"

#include <QBuffer>
#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QMimeData>
#include <QMimeDatabase>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

namespace NotePasteboard {
namespace {

const QString kTiff = QStringLiteral("image/tiff");
const QString kPng = QStringLiteral("image/png");
const QString kUriList = QStringLiteral("text/uri-list");
const QString kRtf = QStringLiteral("text/rtf");
const QString kRtfApp = QStringLiteral("application/rtf");
const QString kPlain = QStringLiteral("text/plain");
// Written into the own form and required to be equal on reading. A map without a version reads as
// 0 and is refused as well.
constexpr int kFormatVersion = 1;

// The position is a character position in the document, valid as long as no text before it changes
// length.
struct Picture {
    int position;
    QTextImageFormat format;
};

// Lists the pictures in ascending document order, the order on which the cells array of the own
// form depends.
QList<Picture> picturesOf(const QTextDocument& text) {
    QList<Picture> out;
    for (QTextBlock b = text.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.charFormat().isImageFormat()) continue;
            // Neighbouring pictures with equal formats share one fragment, so each character of it
            // counts as a picture: a fragment at position 5 with length 2 gives pictures at 5 and
            // 6.
            for (int i = 0; i < f.length(); ++i) out.append({f.position() + i, f.charFormat().toImageFormat()});
        }
    }
    return out;
}

// Gives an empty array when the writer fails, so a partly written picture never gets out.
QByteArray encodeImage(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image)) bytes.clear();
    return bytes;
}

// The text with each picture replaced by one space.
std::unique_ptr<QTextDocument> withoutPictures(const QTextDocument& text) {
    // The caller's text is const and may be on screen, so the replacing is done in a clone.
    std::unique_ptr<QTextDocument> copy(text.clone());
    const QList<Picture> pictures = picturesOf(*copy);
    for (auto it = pictures.rbegin(); it != pictures.rend(); ++it) {
        QTextCursor c(copy.get());
        c.setPosition(it->position);
        c.setPosition(it->position + 1, QTextCursor::KeepAnchor);
        // The space takes exactly one character's place, so the other pictures' positions stay
        // right. The empty format keeps it from inheriting the picture's properties.
        c.insertText(QStringLiteral(" "), QTextCharFormat());
    }
    return copy;
}

// toPlainText leaves an object replacement character for each picture; as a space it matches the
// text of the plain RTF.
QString plainCharacters(const QTextDocument& text) {
    QString s = text.toPlainText();
    s.replace(QChar::ObjectReplacementCharacter, QLatin1Char(' '));
    return s;
}

// characterCount includes the closing paragraph separator: an empty document counts 1, a lone
// picture 2. A single letter also gives 2, hence the second test.
bool isSinglePicture(const QTextDocument& text) {
    return text.characterCount() - 1 == 1 && !picturesOf(text).isEmpty();
}

// A picture character carrying the pasteboard's cell fields.
void insertPicture(QTextDocument* doc, const QImage& image, const QString& resourceName, const QByteArray& bytes = {},
                   const QString& fileName = {}) {
    // The format refers to the image only by this name. A second picture under the same name in
    // one document would replace the first one's image, so callers that insert several must number
    // them.
    doc->addResource(QTextDocument::ImageResource, QUrl(resourceName), image);
    QTextImageFormat f;
    f.setName(resourceName);
    if (!bytes.isEmpty()) {
        f.setProperty(platform::rtf::AttachmentData, bytes);
        f.setProperty(platform::rtf::AttachmentFileName, fileName);
    }
    QTextCursor c(doc);
    // Inserting at the end keeps repeated calls in the order in which they are made.
    c.movePosition(QTextCursor::End);
    c.insertImage(f);
}

// Lets a reader refuse in one statement; the message may be null when the caller wants no reason.
ReadResult refuse(QString* message, const QString& why) {
    if (message) *message = why;
    return ReadResult::Refused;
}

// Reads the own form in two steps: the RTF rebuilds text and pictures, then the cell fields are
// merged onto the pictures. The container is checked before the RTF is parsed, so a malformed map
// leaves the document empty.
ReadResult readNoteText(const QByteArray& data, QTextDocument* out, QString* message) {
    if (data.isEmpty()) return refuse(message, QStringLiteral("The pasted note text is empty."));
    if (data.size() > kMaxNoteTextBytes) return refuse(message, QStringLiteral("The pasted note text is too large."));
    QCborParserError error;
    const QCborValue root = QCborValue::fromCbor(data, &error);
    if (error.error != QCborError::NoError || !root.isMap())
        return refuse(message, QStringLiteral("The pasted note text cannot be read."));
    const QCborMap map = root.toMap();
    if (map.value(QStringLiteral("version")).toInteger() != kFormatVersion ||
        !map.value(QStringLiteral("rtf")).isByteArray())
        return refuse(message, QStringLiteral("The pasted note text cannot be read."));
    const QCborValue filesValue = map.value(QStringLiteral("files"));
    const QCborValue cellsValue = map.value(QStringLiteral("cells"));
    if (!filesValue.isMap() || !cellsValue.isArray())
        return refuse(message, QStringLiteral("The pasted note text cannot be read."));
    QMap<QString, QByteArray> files;
    const QCborMap fileMap = filesValue.toMap();
    if (fileMap.size() > kMaxFiles)
        return refuse(message, QStringLiteral("The pasted note text holds too many pictures."));
    for (auto it = fileMap.constBegin(); it != fileMap.constEnd(); ++it) {
        if (!it.key().isString() || !it.value().isByteArray())
            return refuse(message, QStringLiteral("The pasted note text cannot be read."));
        files.insert(it.key().toString(), it.value().toByteArray());
    }
    QString rtfError;
    // The RTF names its picture files, and the lookup hands over their bytes from the map. A name
    // that is not in the map gives no value.
    const bool ok = platform::rtf::readRtf(map.value(QStringLiteral("rtf")).toByteArray(), out, nullptr, &rtfError,
                                           [&files](const QString& name) -> std::optional<QByteArray> {
                                               auto it = files.constFind(name);
                                               if (it == files.constEnd()) return std::nullopt;
                                               return *it;
                                           });
    if (!ok) return refuse(message, QStringLiteral("The pasted note text cannot be read: %1").arg(rtfError));
    const QCborArray cells = cellsValue.toArray();
    const QList<Picture> pictures = picturesOf(*out);
    // Picture i takes cell i, as writeText appended them. With three pictures and two cells the
    // third picture keeps its format unchanged; surplus cells are ignored.
    for (qsizetype i = 0; i < pictures.size() && i < cells.size(); ++i) {
        // A cell that is no map is skipped, but the index still moves on, so later cells stay with
        // their own pictures.
        if (!cells.at(i).isMap()) continue;
        const QCborMap cell = cells.at(i).toMap();
        QTextCharFormat fields;
        const QCborValue zoom = cell.value(QStringLiteral("zoomScale"));
        const QCborValue angle = cell.value(QStringLiteral("angle"));
        const QCborValue data = cell.value(QStringLiteral("originalData"));
        const QCborValue name = cell.value(QStringLiteral("originalFilename"));
        // Only a CBOR double is accepted, which is why writeText casts these values. A missing or
        // differently typed field leaves its property unset.
        if (zoom.isDouble()) fields.setProperty(PictureZoom, zoom.toDouble());
        if (angle.isDouble()) fields.setProperty(PictureAngle, angle.toDouble());
        if (data.isByteArray()) fields.setProperty(PictureOriginalData, data.toByteArray());
        if (name.isString()) {
            // The name comes from the pasteboard and may later name a file, so it goes through
            // safeFilename first. If nothing remains, no name is stored.
            const QString safe = KXGraphicAttachmentCell::safeFilename(name.toString());
            if (!safe.isEmpty()) fields.setProperty(PictureOriginalFilename, safe);
        }
        QTextCursor c(out);
        c.setPosition(pictures.at(i).position);
        c.setPosition(pictures.at(i).position + 1, QTextCursor::KeepAnchor);
        // Merging keeps the image name and the attachment properties that readRtf set; setting the
        // format would drop them. The length does not change, so the remaining positions hold.
        c.mergeCharFormat(fields);
    }
    return ReadResult::Text;
}

// TIFF is preferred when both types are present. The picture goes in without file bytes, so it has
// no attachment properties.
ReadResult readPicture(const QMimeData& data, QTextDocument* out, QString* message) {
    const QString type = data.hasFormat(kTiff) ? kTiff : kPng;
    const QByteArray bytes = data.data(type);
    if (bytes.isEmpty() || bytes.size() > kMaxPictureFileBytes)
        return refuse(message, QStringLiteral("The pasted picture is empty or too large."));
    QString error;
    const QImage image = platform::decodeImage(bytes, {}, &error);
    if (image.isNull()) return refuse(message, QStringLiteral("The pasted picture cannot be read: %1").arg(error));
    insertPicture(out, image, QStringLiteral("pasted-picture:1"));
    return ReadResult::Text;
}

// Inserts every usable picture file in the order of the URLs and skips the others silently. One
// unreadable file therefore does not spoil the paste.
ReadResult readFiles(const QMimeData& data, QTextDocument* out, QString* message) {
    const QList<QUrl> urls = data.urls();
    if (urls.isEmpty()) return ReadResult::Nothing;
    int serial = 0;
    for (const QUrl& url : urls) {
        // The serial counts inserted pictures, not URLs, so skipped files do not use up the limit.
        if (serial >= kMaxFiles) break;
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        const QFileInfo info(path);
        // Kind, size and type are tested before the whole file is read into memory.
        if (!info.isFile() || info.size() > kMaxPictureFileBytes || !fileIsPicture(path)) continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = file.readAll();
        const QImage image = platform::decodeImage(bytes);
        if (image.isNull()) continue;
        // The serial gives each picture its own resource name, pasted-file:1, pasted-file:2 and so
        // on. The file's bytes go along unchanged beside the decoded image.
        insertPicture(out, image, QStringLiteral("pasted-file:%1").arg(++serial), bytes, info.fileName());
    }
    // Files that hold no picture paste nothing and leave the selection alone.
    if (serial == 0) {
        if (message) *message = QStringLiteral("None of the dropped files is a picture.");
        return ReadResult::Nothing;
    }
    return ReadResult::Text;
}

} // namespace

// Lists the richest types first and judges by the text alone, without encoding anything.
QStringList typesForText(const QTextDocument& text) {
    QStringList types;
    if (isSinglePicture(text)) types << kTiff << kPng;
    types << QLatin1String(kNoteTextType) << kRtf << kRtfApp << kPlain;
    return types;
}

// The cells may be null; every picture is then written with zoom 1 and angle 0. An empty
// dragFolder means that no file is written to disk.
std::unique_ptr<QMimeData> writeText(const QTextDocument& text, PictureCells* cells, const QString& dragFolder) {
    auto data = std::make_unique<QMimeData>();
    const QList<Picture> pictures = picturesOf(text);
    if (isSinglePicture(text)) {
        const QImage image = pictureImageOf(text, pictures.first().format);
        if (!image.isNull()) {
            data->setData(kTiff, platform::encodeTiff(image, false));
            data->setData(kPng, encodeImage(image, "png"));
            if (!dragFolder.isEmpty()) {
                KXGraphicAttachmentCell cell;
                // Works on a copy, so the caller's cell stays untouched while its image is set. An
                // unknown picture starts from a default cell.
                if (const KXGraphicAttachmentCell* known = cells ? cells->cellForFormat(pictures.first().format)
                                                                 : nullptr)
                    cell = *known;
                cell.image = image;
                const QString name = cell.writeToFileAt(dragFolder);
                if (!name.isEmpty()) data->setUrls({QUrl::fromLocalFile(QDir(dragFolder).filePath(name))});
            }
        }
    }
    // Our own form: the RTF with its picture files, and each cell's fields.
    QMap<QString, QByteArray> files;
    // Fills the map with the picture files under the names used in the RTF, which readNoteText
    // looks up again.
    const QByteArray rtf = platform::rtf::writeRtf(text, platform::rtf::RtfDocumentInfo(), &files);
    QCborMap fileMap;
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) fileMap.insert(it.key(), it.value());
    QCborArray cellArray;
    // A picture without a known cell still gets an entry; leaving it out would shift the fields of
    // all later pictures by one.
    for (const Picture& p : pictures) {
        QCborMap cell;
        const KXGraphicAttachmentCell* known = cells ? cells->cellForFormat(p.format) : nullptr;
        cell.insert(QStringLiteral("zoomScale"), double(known ? known->zoomScale : 1.0f));
        cell.insert(QStringLiteral("angle"), double(known ? known->angle : 0.0f));
        if (known && !known->originalData.isEmpty()) cell.insert(QStringLiteral("originalData"), known->originalData);
        if (known && !known->originalFilename.isEmpty())
            cell.insert(QStringLiteral("originalFilename"), known->originalFilename);
        cellArray.append(cell);
    }
    QCborMap root;
    root.insert(QStringLiteral("version"), kFormatVersion);
    root.insert(QStringLiteral("rtf"), rtf);
    root.insert(QStringLiteral("files"), fileMap);
    root.insert(QStringLiteral("cells"), cellArray);
    data->setData(QLatin1String(kNoteTextType), root.toCborValue().toCbor());
    // RTF and plain text for other programs: each picture one space.
    const std::unique_ptr<QTextDocument> spaced = withoutPictures(text);
    const QByteArray plainRtf = platform::rtf::writeRtf(*spaced, platform::rtf::RtfDocumentInfo());
    data->setData(kRtf, plainRtf);
    data->setData(kRtfApp, plainRtf);
    data->setText(plainCharacters(text));
    return data;
}

// The order of the tests decides what is pasted: a copied lone picture also offers TIFF and PNG,
// but the own form comes first and keeps its zoom and angle. The first form found is final; if it
// is refused, no later one is tried. The document is cleared even when nothing is read.
ReadResult readText(const QMimeData& data, QTextDocument* out, QString* message) {
    out->clear();
    if (data.hasFormat(QLatin1String(kNoteTextType)))
        return readNoteText(data.data(QLatin1String(kNoteTextType)), out, message);
    if (data.hasFormat(kTiff) || data.hasFormat(kPng)) return readPicture(data, out, message);
    // URLs come before RTF and text, so a list without picture files pastes nothing, even if it
    // also carries text.
    if (data.hasUrls()) return readFiles(data, out, message);
    if (data.hasFormat(kRtf) || data.hasFormat(kRtfApp)) {
        const QByteArray rtf = data.data(data.hasFormat(kRtf) ? kRtf : kRtfApp);
        if (rtf.isEmpty() || rtf.size() > kMaxRtfBytes)
            return refuse(message, QStringLiteral("The pasted RTF is empty or too large."));
        QString error;
        if (!platform::rtf::readRtf(rtf, out, nullptr, &error))
            return refuse(message, QStringLiteral("The pasted RTF cannot be read: %1").arg(error));
        return ReadResult::Text;
    }
    if (data.hasImage()) {
        // A picture handed over inside this program.
        const QImage image = qvariant_cast<QImage>(data.imageData());
        if (image.isNull() || image.width() > platform::rtf::kMaxPictureSide ||
            image.height() > platform::rtf::kMaxPictureSide)
            return refuse(message, QStringLiteral("The pasted picture is too large."));
        insertPicture(out, image, QStringLiteral("pasted-picture:1"));
        return ReadResult::Text;
    }
    if (data.hasText()) {
        const QString text = data.text();
        if (text.size() > kMaxPlainTextBytes) return refuse(message, QStringLiteral("The pasted text is too large."));
        // Empty text is no error, so it gives Nothing and no message.
        if (text.isEmpty()) return ReadResult::Nothing;
        QTextCursor(out).insertText(text);
        return ReadResult::Text;
    }
    return ReadResult::Nothing;
}

// A true answer promises only that a form is present; readText may still refuse it.
bool offersText(const QMimeData& data) {
    if (data.hasFormat(QLatin1String(kNoteTextType)) || data.hasFormat(kTiff) || data.hasFormat(kPng)) return true;
    if (data.hasUrls()) {
        const QList<QUrl> urls = data.urls();
        // Looks at the first kMaxFiles URLs at most, which bounds the file checks for a long list.
        for (qsizetype i = 0; i < urls.size() && i < kMaxFiles; ++i) {
            if (!urls.at(i).isLocalFile()) continue;
            const QFileInfo info(urls.at(i).toLocalFile());
            if (info.isFile() && info.size() <= kMaxPictureFileBytes && fileIsPicture(info.filePath())) return true;
        }
        // Final even when text is offered too, because readText does not go past URLs either.
        return false;
    }
    return data.hasFormat(kRtf) || data.hasFormat(kRtfApp) || data.hasImage() ||
           (data.hasText() && !data.text().isEmpty());
}

bool fileIsPicture(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) return false;
    // Judged by content, not by the file's extension: plain text saved as photo.png is no picture.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchContent);
    return type.isValid() && type.name().startsWith(QLatin1String("image/"));
}

} // namespace NotePasteboard
