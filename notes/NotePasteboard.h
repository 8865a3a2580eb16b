#pragma once
// The note pasteboard: how a note's text leaves and enters a text view
// through the clipboard and drag and drop (QMimeData).
//
// Written, in this order of preference for readers:
//   "image/tiff" and "image/png"   only when the text is exactly one picture
//   "text/uri-list"                a dragged single picture: its file, written
//                                  into a private folder when the drag starts
//   "application/x-quiver-note-text"  our own form: the RTF text and its picture
//                                  files plus each picture cell's zoom, angle
//                                  and source file (CBOR, read strictly)
//   "text/rtf", "application/rtf"  RTF, each picture one space
//   "text/plain"                   the characters, each picture one space
// Read (paste and drop): the first of our own form, a picture (TIFF or PNG),
// files, RTF, plain text that is on offer decides alone; when its data is
// missing, too large or unreadable nothing is read.
//
// Every decoder is size-limited; what is refused is refused whole.
//
// Main thread only.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

class QMimeData;
class QTextDocument;
class PictureCells;

namespace NotePasteboard {

inline constexpr char kNoteTextType[] = "application/x-quiver-note-text";
inline constexpr qint64 kMaxNoteTextBytes = 64LL * 1024 * 1024;
inline constexpr qint64 kMaxRtfBytes = 32LL * 1024 * 1024;
inline constexpr qint64 kMaxPictureFileBytes = 64LL * 1024 * 1024;
inline constexpr qint64 kMaxPlainTextBytes = 16LL * 1024 * 1024;
inline constexpr int kMaxFiles = 100;

// The forms of a text (a selection's copy). cells gives the pictures' cell
// fields (null: pictures at zoom 1 without source). With dragFolder, a text
// that is one picture is also written there as a file and offered as a URI.
std::unique_ptr<QMimeData> writeText(const QTextDocument& text, PictureCells* cells, const QString& dragFolder = {});

enum class ReadResult { Nothing, Text, Refused };
// Reads the deciding form into out (cleared first). Pictures come as image
// characters carrying the pasteboard's cell fields. Refused: the data was
// on offer but too large or unreadable.
ReadResult readText(const QMimeData& data, QTextDocument* out, QString* message = nullptr);

// Whether readText would find something to read in the data, decided as it
// decides (a picture file among the files; text that is not empty), without
// reading it: for a drag that is still under way.
bool offersText(const QMimeData& data);

// The MIME types written for a text, in order (for tests and menus).
QStringList typesForText(const QTextDocument& text);

// Whether the file is a picture by its content (not its name alone).
bool fileIsPicture(const QString& path);

} // namespace NotePasteboard
