/*
 * Turns SVG text into pictures in two stages: the XML is streamed from a reader to a writer, which
 * drops outside links and replaces colours, and QtSvg then loads the result. fromData() runs the
 * rewriting without a substitution, checks that QtSvg accepts the text and keeps text and size.
 * render() starts from that kept text, rewrites it again only when given a substitution, and
 * paints with a renderer of its own, so calls share no state beyond the stored document.
 */
#include "platform/SvgImage.h"

#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace platform {
namespace {

// Matched with exact case against attribute names and against the attributeName of animations. The
// pattern in substituteCss() spells out the same names, so a property added here belongs there
// too.
const QSet<QString>& colorProperties() {
    static const QSet<QString> names = {QStringLiteral("fill"),           QStringLiteral("stroke"),
                                        QStringLiteral("stop-color"),     QStringLiteral("solid-color"),
                                        QStringLiteral("color"),          QStringLiteral("flood-color"),
                                        QStringLiteral("lighting-color"), QStringLiteral("viewport-fill")};
    return names;
}

// The part after the last colon: "xlink:href" gives "href", and a name without a prefix comes back
// whole.
QString localName(QStringView qualified) {
    const qsizetype colon = qualified.lastIndexOf(QLatin1Char(':'));
    return (colon < 0 ? qualified : qualified.mid(colon + 1)).toString();
}

// Spaces around the value are ignored. An empty value counts as external, since it starts with
// neither "#" nor "data:".
bool isExternalLink(const QString& value) {
    const QString v = value.trimmed();
    if (v.startsWith(QLatin1Char('#'))) return false;
    if (v.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) return false;
    return true;
}

// QtSvg reads colours as opaque "#rgb" / "#rrggbb" / rgb() / names, or the
// name "transparent"; an alpha between cannot be written as a colour (the
// opacity properties carry it), so it is dropped.
QString formatColor(const QColor& c) { return c.alpha() == 0 ? QStringLiteral("transparent") : c.name(QColor::HexRgb); }

// One colour value, possibly "url(#id) fallback", with its surrounding spaces kept.
QString substituteValue(const QString& value, const ColorSubstitution& substitute) {
    qsizetype begin = 0;
    qsizetype end = value.size();
    while (begin < end && value.at(begin).isSpace()) ++begin;
    while (end > begin && value.at(end - 1).isSpace()) --end;
    // This also ends the recursion below: "url(#a)" without a fallback passes on an empty rest.
    if (begin == end) return value;
    const QString core = value.mid(begin, end - begin);

    if (core.startsWith(QLatin1String("url("))) {
        const qsizetype close = core.indexOf(QLatin1Char(')'));
        if (close < 0) return value;
        // With red replaced by blue, " url(#a) red" keeps its leading space and "url(#a)", and the
        // rest " red" goes through this function again to give " #0000ff".
        return value.left(begin) + core.left(close + 1) + substituteValue(core.mid(close + 1), substitute) +
               value.mid(end);
    }
    const std::optional<QColor> color = SvgImage::parseColor(core);
    if (!color) return value;
    const QColor replaced = substitute(*color);
    // An invalid answer means no replacement. An equal colour keeps its original spelling, so
    // "red" is not turned into "#ff0000" without need.
    if (!replaced.isValid() || replaced.rgba() == color->rgba()) return value;
    return value.left(begin) + formatColor(replaced) + value.mid(end);
}

// Declarations inside a style attribute or a <style> block.
QString substituteCss(const QString& css, const ColorSubstitution& substitute) {
    // The first group stops a match inside a longer name such as "my-fill", and the colon rules
    // out "fill-opacity". The value ends before ";", "}" or "!", so "!important" survives, and the
    // ";" is left over to introduce the next declaration.
    static const QRegularExpression declaration(
        QStringLiteral("(^|[\\s;{])(fill|stroke|stop-color|solid-color|color|flood-color|lighting-color|"
                       "viewport-fill)(\\s*:)([^;}!]*)"));
    QString out;
    qsizetype last = 0;
    auto it = declaration.globalMatch(css);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Copies everything from the end of the previous value up to this one, so selectors,
        // property names and other declarations pass through untouched.
        out += css.mid(last, m.capturedStart(4) - last);
        out += substituteValue(m.captured(4), substitute);
        last = m.capturedEnd(4);
    }
    out += css.mid(last);
    return out;
}

} // namespace

std::optional<QColor> SvgImage::parseColor(const QString& text) {
    const QString value = text.trimmed();
    if (value.isEmpty() || value == QLatin1String("none") || value == QLatin1String("currentColor") ||
        value == QLatin1String("inherit"))
        return std::nullopt;
    // The inner text lies between the 4 characters of "rgb(" and the final ")", hence size - 5.
    // Commas and spaces both separate, so "rgb(1, 2 3)" has three parts.
    if (value.size() >= 7 && value.startsWith(QLatin1String("rgb(")) && value.endsWith(QLatin1Char(')'))) {
        static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
        const QStringList parts = value.mid(4, value.size() - 5).split(separators, Qt::SkipEmptyParts);
        if (parts.size() != 3) return std::nullopt;
        // The first channel decides for all three; a mix of numbers and percentages is refused.
        const bool percent = parts[0].endsWith(QLatin1Char('%'));
        int channel[3];
        for (int i = 0; i < 3; ++i) {
            QString part = parts[i];
            if (part.endsWith(QLatin1Char('%')) != percent) return std::nullopt;
            if (percent) part.chop(1);
            bool ok = false;
            double number = part.toDouble(&ok);
            if (!ok || !std::isfinite(number)) return std::nullopt;
            // In floating point 100 * 2.55 falls just short of 255, so the truncation below gives
            // 254.
            if (percent) number *= 2.55;
            // The range is checked on the number itself: converting a value
            // beyond int's range first is undefined.
            if (!(number > -1.0 && number < 256.0)) return std::nullopt;
            // Truncation goes towards zero, so the open range -1 to 256 maps to 0 to 255: -0.5
            // becomes 0 and 255.9 becomes 255.
            channel[i] = static_cast<int>(number);
        }
        return QColor(channel[0], channel[1], channel[2]);
    }
    if (value.startsWith(QLatin1Char('#')) && value.size() != 4 && value.size() != 7)
        return std::nullopt; // QtSvg reads no other hexadecimal form
    const QColor color = QColor::fromString(value);
    if (!color.isValid()) return std::nullopt;
    return color;
}

// Returns the whole new document or nothing; error may be null and is written only on failure. The
// size limit is tested before any parsing starts.
std::optional<QByteArray> SvgImage::rewrite(const QByteArray& svg, const ColorSubstitution& substitute,
                                            QString* error) {
    if (svg.size() > kMaxSvgBytes) {
        if (error) *error = QStringLiteral("the SVG document is larger than %1 bytes").arg(kMaxSvgBytes);
        return std::nullopt;
    }
    // Calling an empty std::function would throw, so an identity function takes its place and the
    // code below can call sub unconditionally.
    const ColorSubstitution same = [](const QColor& c) { return c; };
    const ColorSubstitution& sub = substitute ? substitute : same;

    QXmlStreamReader reader(svg);
    // QtSvg reads without namespace processing; so do we, to accept what it accepts.
    reader.setNamespaceProcessing(false);
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.setAutoFormatting(false);
    // The local names of the open elements, innermost last. Text is treated as CSS only while the
    // top is "style", with or without a prefix.
    QStringList elements;
    bool sawRoot = false;

    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument: writer.writeStartDocument(); break;
        case QXmlStreamReader::EndDocument: writer.writeEndDocument(); break;
        case QXmlStreamReader::StartElement: {
            sawRoot = true;
            const QString qualified = reader.qualifiedName().toString();
            const QString name = localName(qualified);
            elements.append(name);
            writer.writeStartElement(qualified);

            const QXmlStreamAttributes attributes = reader.attributes();
            // Settled in a pass of its own, because "from" or "values" may come before
            // "attributeName" in the element.
            bool animatesColor = name == QLatin1String("animateColor");
            if (name == QLatin1String("animate") || name == QLatin1String("set")) {
                for (const QXmlStreamAttribute& a : attributes)
                    if (a.qualifiedName() == QLatin1String("attributeName") &&
                        colorProperties().contains(a.value().trimmed().toString()))
                        animatesColor = true;
            }
            for (const QXmlStreamAttribute& a : attributes) {
                const QString attrName = a.qualifiedName().toString();
                const QString attrLocal = localName(attrName);
                QString value = a.value().toString();
                // Only the attribute is left out; its element and children are still written.
                if (attrLocal == QLatin1String("href") && isExternalLink(value)) continue;
                if (colorProperties().contains(attrName)) {
                    value = substituteValue(value, sub);
                } else if (attrName == QLatin1String("style")) {
                    value = substituteCss(value, sub);
                } else if (animatesColor && (attrName == QLatin1String("from") || attrName == QLatin1String("to") ||
                                             attrName == QLatin1String("by"))) {
                    value = substituteValue(value, sub);
                } else if (animatesColor && attrName == QLatin1String("values")) {
                    // Each key value is substituted alone and the list joined again with the same
                    // number of entries: "red;none" can become "#0000ff;none".
                    QStringList list = value.split(QLatin1Char(';'));
                    for (QString& item : list) item = substituteValue(item, sub);
                    value = list.join(QLatin1Char(';'));
                }
                writer.writeAttribute(attrName, value);
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!elements.isEmpty()) elements.removeLast();
            writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters: {
            QString text = reader.text().toString();
            if (!elements.isEmpty() && elements.last() == QLatin1String("style")) text = substituteCss(text, sub);
            // A CDATA section cannot hold "]]>", so text containing it is written as escaped
            // characters instead.
            if (reader.isCDATA() && !text.contains(QLatin1String("]]>"))) writer.writeCDATA(text);
            else writer.writeCharacters(text);
            break;
        }
        case QXmlStreamReader::Comment: writer.writeComment(reader.text().toString()); break;
        case QXmlStreamReader::EntityReference:
            // The replacement text is written rather than the reference, as the output has no
            // document type declaration to define it.
            if (!reader.text().isEmpty()) writer.writeCharacters(reader.text().toString());
            break;
        case QXmlStreamReader::DTD:                   // entities are expanded by the reader
        case QXmlStreamReader::ProcessingInstruction: // e.g. outside style sheets
        case QXmlStreamReader::NoToken:
        case QXmlStreamReader::Invalid: break;
        }
    }
    // A parse error also ends the loop, so it is looked for here and the partly written output is
    // discarded.
    if (reader.hasError()) {
        if (error)
            *error = QStringLiteral("the SVG document is not well-formed (line %1: %2)")
                         .arg(reader.lineNumber())
                         .arg(reader.errorString());
        return std::nullopt;
    }
    if (!sawRoot) {
        if (error) *error = QStringLiteral("the SVG document has no content");
        return std::nullopt;
    }
    return out;
}

// The renderer here only proves that the text loads and supplies the size; it is not kept.
SvgImage SvgImage::fromData(const QByteArray& svg, QString* error) {
    std::optional<QByteArray> text = rewrite(svg, {}, error);
    if (!text) return {};
    QSvgRenderer renderer;
    if (!renderer.load(*text) || !renderer.isValid()) {
        if (error) *error = QStringLiteral("the SVG document cannot be rendered");
        return {};
    }
    const QSize size = renderer.defaultSize();
    if (size.isEmpty()) {
        if (error) *error = QStringLiteral("the SVG document has no size");
        return {};
    }
    // Filled in after all checks have passed, so a failure leaves text_ empty, which is what
    // isNull() tests.
    SvgImage image;
    image.text_ = *text;
    image.size_ = QSizeF(size);
    return image;
}

QImage SvgImage::render(double scale, const ColorSubstitution& substitute, QString* error) const {
    auto fail = [error](const QString& text) {
        if (error) *error = text;
        return QImage();
    };
    if (isNull()) return fail(QStringLiteral("no SVG document"));
    // Written as a negated comparison so that NaN is refused along with zero and negative scales.
    if (!(scale > 0) || !std::isfinite(scale)) return fail(QStringLiteral("invalid scale"));
    const double width = size_.width() * scale;
    const double height = size_.height() * scale;
    // Compared as doubles, before the conversion to int could overflow. The extra 1.0 allows for
    // truncation: 4096.8 still gives 4096 pixels, while 4097 is refused.
    if (width >= kMaxPixelSide + 1.0 || height >= kMaxPixelSide + 1.0)
        return fail(QStringLiteral("the SVG picture would be larger than %1 pixels a side").arg(kMaxPixelSide));
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    // A small scale can truncate to nothing: 10 points at 0.05 make 0.5, hence 0 pixels.
    if (w <= 0 || h <= 0) return fail(QStringLiteral("the SVG picture would be empty"));

    QByteArray text = text_;
    if (substitute) {
        std::optional<QByteArray> rewritten = rewrite(text_, substitute, error);
        // rewrite() has already set the error.
        if (!rewritten) return {};
        text = *rewritten;
    }
    QSvgRenderer renderer;
    if (!renderer.load(text) || !renderer.isValid()) return fail(QStringLiteral("the SVG document cannot be rendered"));

    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return fail(QStringLiteral("out of memory for the SVG picture"));
    // A new QImage holds uninitialised pixels, which would show wherever the document draws
    // nothing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The target keeps the untruncated size so the drawing is not squeezed: 25 points at 1.5 are
    // drawn 37.5 wide into 37 pixels, and the last half pixel is cut off.
    renderer.render(&painter, QRectF(0, 0, width, height));
    painter.end();
    return image;
}

} // namespace platform
