#pragma once
// Helpers shared by the RTF reader, writer and the RTFD package code.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringView>

#include "platform/rtf/DocumentBuilder.h"
#include "platform/rtf/Rtf.h"

namespace platform::rtf {

bool isMultiByteCodePage(int codePage);

// Letter spacing (\expnd, \expndtw) is capped at 1600 points either way:
// more means nothing on a page, and the cap keeps the arithmetic in range.
inline constexpr int kMaxSpacingTwips = 20 * 1600;

// Whether decodeCodePage() maps each byte of the code page on its own through
// a table (Windows 1252, Mac OS Roman), so that bytes decode alike one by one
// or together.
inline bool isTableCodePage(int codePage)
{
    return codePage == 1252 || codePage <= 0 || codePage == 10000;
}
// Decodes n bytes of such a code page into out, which has room for n
// characters: the same characters as decodeCodePage().
void decodeTableCodePage(int codePage, const char* bytes, qsizetype n, char16_t* out);

// Decodes picture bytes under the picture caps, with at most maxBytes of
// pixels; a null image when the bytes are no picture or too large.
QImage decodePicture(const QByteArray& bytes, qint64 maxBytes = kMaxPictureBytes);
// The size a picture declares without decoding it; invalid for bytes that
// are no picture.
QSize pictureSize(const QByteArray& bytes);
// A grey box shown for a picture that could not be loaded.
QImage placeholderPicture(int widthPoints, int heightPoints);
// The pixel size of that picture.
QSize placeholderPictureSize(int widthPoints, int heightPoints);

// Pictures kept as they were read. The kind is the RTF control word that
// names it in a \pict group, with its parameter ("emfblip", "wmetafile8").
// metafileKindOf: the kind of a metafile file by its content (empty for other bytes).
QByteArray metafileKindOf(const QByteArray& bytes);
// The name a picture of the kind takes as a file ("image.wmf").
QString pictureFileName(const QByteArray& kindWord);
// Whether \picw and \pich of the kind are in hundredths of a millimetre.
bool isMetafileKind(const QByteArray& kindWord);
// The bytes a \pict group of the kind holds for a picture file.
QByteArray pictGroupData(const QByteArray& kindWord, const QByteArray& bytes);

// The family of text in no named font (a file without a font table); such
// text is written with an unnamed font entry.
inline QString unnamedFontFamily()
{
    return QStringLiteral("Helvetica");
}

// Resource names of attachment pictures inside a QTextDocument.
QString attachmentResourceName(int serial);

// Reads as readRtf() does (no attachments), building the document the given
// way: tests compare the two ways.
bool readRtfBuilding(const QByteArray& rtf, QTextDocument* doc, DocumentBuilder::Mode building);

}  // namespace platform::rtf
