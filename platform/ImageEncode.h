#pragma once
// Pictures written as TIFF, the form notes keep their pictures in. Qt's TIFF
// writer writes a one-bit picture as black and white whatever its two colours
// are (a PNG of one or two colours decodes to such a picture), so one is
// written as a palette picture instead: every picture keeps its colours.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace platform {

// The TIFF bytes of the picture, LZW-compressed when asked (lossless). Empty,
// with *error set, when the picture cannot be written.
QByteArray encodeTiff(const QImage& image, bool compressed, QString* error = nullptr);

} // namespace platform
