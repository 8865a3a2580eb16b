#pragma once
// Pictures decoded from bytes (PNG, TIFF and whatever else Qt's image plugins
// read) with limits that keep hostile files from taking the memory: the
// declared dimensions are checked before any pixel is decoded, and Qt's
// allocation limit bounds what the decoder may allocate.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace platform {

struct ImageDecodeLimits {
    int maxSide = 8192;           // pixels per side
    int allocationLimitMiB = 256; // QImageReader::setAllocationLimit
};

// Whether the bytes are a PNG one of whose chunks declares more bytes than
// the data holds. Such a picture is damaged, and the decoder would set aside
// the declared size (up to 2 GiB) before finding that out.
bool isPngWithChunkPastEnd(const QByteArray& bytes);

// Decodes the bytes; format is a Qt format name ("png", "tiff") or empty to
// decide by content. Answers a null image and sets *error on failure. The
// image has a device pixel ratio of 1.
QImage decodeImage(const QByteArray& bytes, const QByteArray& format = {}, QString* error = nullptr,
                   const ImageDecodeLimits& limits = {});

} // namespace platform
