#pragma once
// SVG pictures rendered by QtSvg from memory.
//
// Before QtSvg sees a document it is rewritten:
//  - every colour QtSvg reads (fill, stroke, stop-color, solid-color, color and
//    the filter colours, as attributes, inside style attributes, in <style>
//    rules and in colour animations) is passed through the caller's
//    substitution function, in every syntax QtSvg accepts (#rgb, #rrggbb,
//    rgb() with numbers or percentages, colour names), read exactly as QtSvg
//    reads them (rgb(100%,0%,0%) is 254/0/0);
//    "currentColor", "none", "inherit" and url() references stay, a url()'s
//    fallback colour is substituted; opacities are left as they are;
//  - links to outside files are dropped: href / xlink:href attributes that are
//    neither "#fragment" nor "data:" URIs, processing instructions (style
//    sheets) and the document type declaration (entities are expanded).
//
// Usage:
//   QString error;
//   platform::SvgImage svg = platform::SvgImage::fromData(bytes, &error);
//   if (svg.isNull()) log(error);
//   QImage picture = svg.render(2.0, [](const QColor& c) { return c; });
//   // picture is trunc(pointSize * 2) pixels, device pixel ratio 1.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>

namespace platform {

// Answers the colour to draw instead of the given one (alpha included).
using ColorSubstitution = std::function<QColor(const QColor&)>;

class SvgImage {
public:
    static constexpr int kMaxPixelSide = 4096;
    static constexpr qsizetype kMaxSvgBytes = 16 * 1024 * 1024;

    SvgImage() = default;

    // Reads plain (not compressed) SVG text. A null SvgImage and *error on failure.
    static SvgImage fromData(const QByteArray& svg, QString* error = nullptr);

    bool isNull() const { return text_.isEmpty(); }
    // The document's size in points (its width and height, or its view box).
    QSizeF pointSize() const { return size_; }
    // The cleaned document text (external links dropped, colours as given).
    QByteArray text() const { return text_; }

    // Renders anti-aliased at scale pixels per point into a picture of
    // trunc(width * scale) x trunc(height * scale) pixels, every colour passed
    // through substitute (unchanged when it is empty). A null image and
    // *error when the size is empty or beyond kMaxPixelSide a side.
    QImage render(double scale, const ColorSubstitution& substitute = {}, QString* error = nullptr) const;

    // The rewriting step on its own (see above).
    static std::optional<QByteArray> rewrite(const QByteArray& svg, const ColorSubstitution& substitute,
                                             QString* error = nullptr);

    // One colour value as QtSvg would read it ("#f00", "rgb(100%,0%,0%)",
    // "red"); nullopt for "none", "currentColor", "inherit" and bad values.
    static std::optional<QColor> parseColor(const QString& value);

private:
    QByteArray text_;
    QSizeF size_;
};

} // namespace platform
