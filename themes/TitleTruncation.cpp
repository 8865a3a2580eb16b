/*
 * Shortens a string by cutting whole graphemes from one end until the rest fits the width together
 * with an ellipsis. Cuts move the bounds of a Part, a range over the caller's string, so two cuts
 * of the same text can be compared by position. truncateWithAttributes picks the end by style; for
 * the middle style it runs cutToFit once per end and joins both parts around one ellipsis.
 */
#include "themes/TitleTruncation.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTextBoundaryFinder>

namespace {

const QString kEllipsis = QStringLiteral("\u2026");

bool isTrimmed(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('.') || c == QChar(0x3000); }

// A contiguous part [start, end) of the original text; every cut removes units
// from one of its ends.
struct Part {
    // Borrowed: a Part must not outlive the string it was made from.
    const QString* text;
    qsizetype start;
    qsizetype end;
    QString string() const { return text->mid(start, end - start); }
    qsizetype length() const { return end - start; }

    // Works on both ends, whichever one was cut: a tail cut that leaves " My " goes on with "My",
    // so no space stands before the ellipsis.
    void trim() {
        while (start < end && isTrimmed(text->at(start))) ++start;
        while (end > start && isTrimmed(text->at(end - 1))) --end;
    }
    // Removes the composed character sequence at the start, then trims.
    void cutHead() {
        const QString s = string();
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
        finder.setPosition(0);
        qsizetype next = finder.toNextBoundary();
        // With no boundary found, the whole rest goes, so each cut shortens the part and the loop
        // in cutToFit comes to an end.
        if (next <= 0) next = s.size();
        start += next;
        trim();
    }
    // Removes the composed character sequence holding the last unit, then trims.
    void cutTail() {
        const QString s = string();
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
        finder.setPosition(s.size());
        qsizetype previous = finder.toPreviousBoundary();
        if (previous < 0) previous = 0;
        end = start + previous;
        trim();
    }
};

// Cuts one end of the text until it fits `limit` together with the ellipsis.
Part cutToFit(const QString& s, const TextAttributes& attributes, double limit, bool atHead) {
    const double ellipsis = widthWithAttributes(kEllipsis, attributes);
    Part t{&s, 0, s.size()};
    // A text that fits stays whole, outer spaces and dots included; the ellipsis takes up room
    // only once something is cut.
    if (widthWithAttributes(s, attributes) > limit) {
        do {
            // A last single unit is kept even if it is too wide. Trimming can also leave nothing,
            // and then the result is the ellipsis alone.
            if (t.length() < 2) break;
            if (atHead) t.cutHead();
            else t.cutTail();
        } while (widthWithAttributes(t.string(), attributes) + ellipsis > limit);
    }
    return t;
}

QString truncateEnd(const QString& s, const TextAttributes& attributes, double width, bool atHead) {
    const Part t = cutToFit(s, attributes, width, atHead);
    if (t.start == 0 && t.end == s.size()) return s;
    return atHead ? kEllipsis + t.string() : t.string() + kEllipsis;
}

} // namespace

double widthWithAttributes(const QString& text, const TextAttributes& attributes) {
    return QFontMetricsF(attributes.font).horizontalAdvance(text);
}

QString omitSpacesAndDotsAtBothEnds(const QString& text) {
    Part p{&text, 0, text.size()};
    p.trim();
    return p.string();
}

QString truncateWithAttributes(const QString& text, const TextAttributes& attributes, double width,
                               unsigned long style) {
    switch (style) {
    case TruncateHead: return truncateEnd(text, attributes, width, true);
    case TruncateTail: return truncateEnd(text, attributes, width, false);
    case TruncateMiddle: {
        if (text.size() == 1) return text;
        if (width > widthWithAttributes(text, attributes)) return text;
        const double ellipsis = widthWithAttributes(kEllipsis, attributes);
        // Each part is fitted with an ellipsis of its own, but the result holds only one, so half
        // of an ellipsis is added to each half. For width 100 and ellipsis 10, half is 55, each
        // part gets at most 45, and 45 + 10 + 45 is 100.
        const double half = static_cast<double>(static_cast<qint64>(width * 0.5 + ellipsis * 0.5));
        const Part endPart = cutToFit(text, attributes, half, true);
        const Part startPart = cutToFit(text, attributes, half, false);
        // Parts that share characters would repeat them around the ellipsis.
        if (startPart.end > endPart.start) return truncateEnd(text, attributes, width, false);
        return startPart.string() + kEllipsis + endPart.string();
    }
    default: return text;
    }
}

QFont systemFontOfSize(double points, bool bold) {
    QFont font = QGuiApplication::font();
    // Qt needs a pixel size above zero, so tiny or negative sizes become 1.
    font.setPixelSize(qMax(1, qRound(points)));
    font.setBold(bold);
    font.setKerning(true);
    return font;
}
