#pragma once
// Rich text files: reading and writing the RTF dialect of the macOS text
// system ("Cocoa RTF") and RTFD packages, with QTextDocument as the model.
//
// Reading fills a QTextDocument: text runs carry QTextCharFormat, paragraphs
// QTextBlockFormat, links are anchors, pictures are QTextImageFormat
// characters whose image is a document resource. Attributes Qt has no slot
// for (the PostScript font name, double underline, kerning, baseline offset,
// ...) are kept as user properties (see Property) so that writing again loses
// nothing.
//
// Typical use by a document:
//   QTextDocument doc; RtfDocumentInfo info; QString error;
//   if (!readRichTextFile(path, &doc, &info, &error)) ... // RTF or RTFD
//   if (documentHasAttachments(doc)) {
//       RtfdPackage pkg = writeRtfd(doc, info);     // name -> bytes
//       ... write pkg.files into "<name>.rtfd" atomically ...
//   } else {
//       QByteArray rtf = writeRtf(doc, info);
//   }
//
// A new picture needs nothing of ours: a QTextImageFormat character whose
// name() is an image resource of the document (QImage, QPixmap or encoded
// bytes) is written as a TIFF attachment.
//
// The functions keep no state between calls and may run on any thread (each
// on its own QTextDocument). Reading inserts text in runs of one format;
// typical notes read at 50 MB/s and more, paragraph-dense text is bounded
// by QTextDocument's cost per block.
#include <QByteArray>
#include <QColor>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTextFormat>
#include "platform/documents/FileWrapper.h"

#include <functional>
#include <optional>

class QTextDocument;

namespace platform::rtf {

// User properties set by the reader and honoured by the writer.
enum Property : int {
    // QTextCharFormat
    FontPostScriptName = QTextFormat::UserProperty + 0x5270,  // QString, e.g. "Helvetica-Bold"
    UnderlineWord,   // QString: the RTF underline word when Qt has no such style ("uldb", "ulth", ...)
    StrikeDouble,    // bool: \striked1
    StrikeColor,     // QColor: \strikec
    BaselineOffset,  // qreal points: \up / \dn
    Kerning,         // int: \kerningN as written
    Shadow,          // bool: \shad
    // QTextBlockFormat
    ParagraphDefaultTab,  // int twips: \pardeftabN
    ParagraphLeading,     // int twips: \slleadingN
    // QTextImageFormat (attachments)
    AttachmentFileName,    // QString: the file name inside the package
    AttachmentData,        // QByteArray: the original bytes (empty when the file was missing or not loaded)
    AttachmentMissing,     // bool: the referenced file was absent or refused (unsafe name, or
                           // no regular file inside the package)
                           // A placeholder image shows for missing files and for bytes
                           // that are no picture (a PDF) or exceed the picture caps.
    AttachmentTwips,       // QSize: \width and \height as read
    AttachmentKeptAsIs,    // bool: the file goes back as it was read: AttachmentData under
                           // AttachmentFileName with the size as read (an empty file, a file
                           // that is no picture, a picture past the caps)
    AttachmentNotLoaded,   // bool: the package's file was too large to read; the reference
                           // is written under its name and the writer of the package carries
                           // the file over from the old package (see PackageReport)
    AttachmentPictKind,    // QByteArray: a picture the reader cannot draw (a Windows metafile,
                           // say), kept as it is: the RTF word of its kind with its parameter
                           // ("wmetafile8"). Plain RTF gets it back as a \pict group of that
                           // kind; a package gets its file.
    AttachmentPictExtent,  // QSize: \picw and \pich of such a picture as read
};

// Document-level attributes of a rich text file.
struct RtfDocumentInfo {
    QString documentComment;  // \info{\doccomm}, exactly as stored
    bool hasDocumentComment = false;
    std::optional<QColor> backgroundColor;        // the document background shape (fillColor)
    QString title;                                // \info{\title}
    QString author;                               // \info{\author}
    int paperWidth = 11900, paperHeight = 16840;  // twips
    int marginLeft = 1440, marginRight = 1440;    // twips
    int viewWidth = 11520, viewHeight = 8400;     // twips
    QStringList warnings;                         // non-fatal problems met while reading
    bool cutShort = false;                        // the data ended inside an open group
};

// Gives the bytes of an attachment named in a \NeXTGraphic reference, or
// nullopt when there is no such file. Only used while reading.
using AttachmentLoader = std::function<std::optional<QByteArray>(const QString& fileName)>;

// What a package gives for an attachment name (the richer form of
// AttachmentLoader). preview is set when the reader looks for the picture
// shown for an attachment that is no picture ("doc.pdf.tiff").
struct AttachmentSource {
    enum class State { Absent, Loaded, NotLoaded, Unreadable };
    State state = State::Absent;
    QString fileName;  // the package's own spelling of the name
    QByteArray bytes;  // Loaded only
};
using PackageLoader = std::function<AttachmentSource(const QString& name, bool preview)>;

// Caps that keep hostile input harmless.
inline constexpr int kMaxGroupDepth = 1000;
inline constexpr qint64 kMaxPictureBytes = 256LL * 1024 * 1024;  // decoded pixels and file size
inline constexpr int kMaxPictureSide = 32768;
// Decoded pixels of all the pictures of one document. One file referenced
// many times is decoded once; past the cap, pictures show as placeholders
// and are written back as they were.
inline constexpr qint64 kMaxDecodedBytesPerDocument = 256LL * 1024 * 1024;

// Reads RTF into doc (cleared first). info and error may be null.
// Answers false, with a message in *error, when the data is no RTF at all or
// when groups nest deeper than kMaxGroupDepth; in the latter case the text up
// to that point is in doc. Any other damage (unclosed groups, bad words) is
// tolerated and noted in info->warnings. \NeXTGraphic references are
// resolved through loader; without one (or when it gives nothing) the picture
// is a placeholder that keeps its file name.
bool readRtf(const QByteArray& rtf, QTextDocument* doc, RtfDocumentInfo* info, QString* error,
             const AttachmentLoader& loader = {});
bool readRtf(const QByteArray& rtf, QTextDocument* doc, RtfDocumentInfo* info, QString* error,
             const PackageLoader& loader);

// What reading a package found besides the text.
struct PackageReport {
    // Items the text refers to, or the package holds, that are no regular
    // file inside the package (a FIFO, a device, a folder, a link leading
    // out): a note holding one must not be written back.
    QStringList unreadableParts;
    // Names of the package's entries whose contents the text did not take in
    // (files too large to read, files no reference names, previews). Whoever
    // writes the package again carries them over.
    QStringList otherEntries;
};

// How a note file or package is read from disk: files inside a package
// above the picture cap stay on disk, pipes and devices are never opened.
platform::FileWrapper::ReadLimits noteReadLimits();

// Reads an RTFD package already read from disk (see noteReadLimits) that was
// at packagePath. Only regular files inside the package are used, through
// links that stay inside it.
bool readRtfd(const platform::FileWrapper& package, const QString& packagePath, QTextDocument* doc,
              RtfDocumentInfo* info, QString* error, PackageReport* report = nullptr);

// Reads an RTFD package folder (TXT.rtf plus attachment files). Attachment
// names must name a regular file directly inside the package (no "/", "..",
// absolute paths or symlinks leading out); decomposed and composed Unicode
// spellings match each other.
bool readRtfd(const QString& packagePath, QTextDocument* doc, RtfDocumentInfo* info, QString* error,
              PackageReport* report = nullptr);

// Reads a note file: a folder is read as an RTFD package, a regular file as
// RTF, whatever the extension says.
bool readRichTextFile(const QString& path, QTextDocument* doc, RtfDocumentInfo* info, QString* error);

// Writing. Pictures are written as LZW-compressed TIFF "file.tiff",
// "file-2.tiff", ..., one file per picture however often the text shows it;
// attachments that are no picture (a PDF, say) and attachments marked
// AttachmentKeptAsIs keep their bytes, their name and their size. With
// keepOriginalPictureFiles, pictures that came from a package keep their
// original bytes and name instead of becoming TIFF. Each attachment is
// written with its own character formatting.
struct WriteOptions {
    bool keepOriginalPictureFiles = false;
    // Names already taken in the package by files the caller adds (the
    // entries carried over): no written file gets one of them.
    QStringList reservedNames;
};

// RTF text of the document. With attachments non-null the attachment files
// are produced into it (name -> bytes); otherwise the references are written
// without files.
QByteArray writeRtf(const QTextDocument& doc, const RtfDocumentInfo& info,
                    QMap<QString, QByteArray>* attachments = nullptr, const WriteOptions& options = {});

struct RtfdPackage {
    QMap<QString, QByteArray> files;  // "TXT.rtf" and the attachments
    QString error;                    // empty when every picture could be written
    bool ok() const { return error.isEmpty(); }
};
// The files of an RTFD package for the document; the caller writes them.
RtfdPackage writeRtfd(const QTextDocument& doc, const RtfDocumentInfo& info, const WriteOptions& options = {});

// Whether the text holds attachment characters (pictures).
bool documentHasAttachments(const QTextDocument& doc);

// Fast path: the document comment of RTF data without reading the text, or
// nullopt when there is none.
std::optional<QString> readDocumentComment(const QByteArray& rtf);
// The document comment and the document background colour of RTF data
// without reading the text: false, info unchanged, when it has no comment.
bool readDocumentHead(const QByteArray& rtf, RtfDocumentInfo* info);
// The same for a note file (RTF file or RTFD folder); reads only the head of
// the file when the comment is there.
std::optional<QString> readDocumentCommentFromFile(const QString& path);
// RTF data with its document comment group left out (unchanged when it has
// none): what two notes share when only their window states differ.
QByteArray withoutDocumentComment(const QByteArray& rtf);

// The family, weight and slant a PostScript font name stands for
// ("Helvetica-BoldOblique" -> Helvetica, bold, italic).
struct FontFace {
    QString family;
    int weight = 400;  // QFont::Weight scale
    bool italic = false;
};
// A font installed on this system under that PostScript name gives its own
// family (through fontconfig); other names are read by the macOS conventions.
FontFace fontFaceForPostScriptName(const QString& name);
// The name written for text in a family that names no font of its own (the
// family itself; bold and italic are written as \b and \i beside it).
QString fontNameForFamily(const QString& family);

// Text decoding of a Windows or Mac code page (1252, 10000, 932, ...).
// Unknown code pages decode as 1252. Exposed for tests.
QString decodeCodePage(int codePage, const QByteArray& bytes);
// The code page of an RTF \fcharset value, or -1 when it means "the document's".
int codePageForCharset(int charset);

}  // namespace platform::rtf
