#pragma once
// Helpers shared by the RTF reader, writer and the RTFD package code.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringView>

namespace platform::rtf {

bool isMultiByteCodePage(int codePage);

// Decodes picture bytes under the picture caps; a null image when the bytes
// are no picture or too large.
QImage decodePicture(const QByteArray& bytes);
// A grey box shown for a picture that could not be loaded.
QImage placeholderPicture(int widthPoints, int heightPoints);

// Resource names of attachment pictures inside a QTextDocument.
QString attachmentResourceName(int serial);

} // namespace platform::rtf
