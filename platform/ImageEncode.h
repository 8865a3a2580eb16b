#pragma once
// Pictures written as TIFF, the form notes keep their pictures in. Qt's TIFF
// writer writes a one-bit picture as black and white whatever its two colours
// are (a PNG of one or two colours decodes to such a picture), so one is
// written as a palette picture instead: every picture keeps its colours.
// A picture with semi-transparent pixels is written with straight
// (unassociated) alpha in 16 bits a sample, which Qt's TIFF reader gives back
// unchanged; in 8 bits it would multiply the colours by the alpha on reading
// and lose them at low alpha.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace platform {

// The TIFF bytes of the picture, LZW-compressed when asked (lossless). Empty,
// with *error set, when the picture cannot be written.
QByteArray encodeTiff(const QImage& image, bool compressed, QString* error = nullptr);

} // namespace platform
