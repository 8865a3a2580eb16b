#pragma once
// The row fast path of the layer renderer (LayerRenderer.h): a picture drawn
// through a map that takes every destination row (or column) from a single
// source row (column) at a single scale is drawn line by line straight into
// a premultiplied ARGB32 target, each destination pixel computed once.
// Internal to the renderer; not a public interface.
#include <QImage>
#include <QRect>
#include <QTransform>

namespace platform::layerrender {

// Tries the fast path for a picture drawn through the map H (picture pixels
// to target pixels). Answers false when the map does not have the form. With
// `coverage` only the alpha the picture leaves matters: opaque lines may be
// laid down as opaque black.
bool fastDrawPicture(const QImage& picture, const QTransform& H, QImage* target, const QRect& clip, float opacity,
                     bool smooth, bool coverage = false);

} // namespace platform::layerrender
