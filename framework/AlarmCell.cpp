// The alarm cell: a background picture with a date and a time.
#include "framework/AttributedString.h"
#include "framework/CoreTextLayout.h"
#include "framework/DrawUtils.h"
#include "framework/UIImage.h"

#include <QRegularExpression>
#include <cmath>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <memory>

using platform::GraphicsContext;

namespace {

constexpr double kReferenceDateUnixSeconds = 978307200.0; // 1 January 2001 GMT

QString fromIcu(const icu::UnicodeString& s) {
    // Both sides hold UTF-16, so the units can be copied as they are. The length is passed because
    // the ICU buffer need not end in a null.
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

// The moment formatted with the locale's best pattern for a template.
QString formatWithTemplate(const char* skeleton, UDate when) {
    // One status runs through the ICU calls, and a failure at any of them gives an empty string
    // instead of a half-made one.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::getDefault();
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status)) return {};
    // The skeleton names the fields; their order, spacing and punctuation come from the locale.
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
    if (U_FAILURE(status)) return {};
    icu::SimpleDateFormat format(pattern, locale, status);
    if (U_FAILURE(status)) return {};
    icu::UnicodeString out;
    format.format(when, out);
    return fromIcu(out);
}

// Draws one line centred in the box, shrinking the fonts of its own copy of the text until the
// line fits. Each round measures the line again, and a round that changes nothing ends the loop,
// which would otherwise run forever on a text too long for the smallest font.
void drawTextInBox(AttributedString text, const CGRect& box, GraphicsContext* c) {
    CTLineRef line = CTLine::createWithAttributedString(text);
    double width = line->typographicBounds(nullptr, nullptr, nullptr);
    bool fits = true;
    while (width > box.width()) {
        const AttributedString before = text;
        text.makeSmallerInRange({0, text.length()});
        if (text == before) { // every font is at its smallest: cut at the box
            fits = false;
            break;
        }
        line = CTLine::createWithAttributedString(text);
        width = line->typographicBounds(nullptr, nullptr, nullptr);
    }
    CGFloat ascent = 0, descent = 0, leading = 0;
    line->typographicBounds(&ascent, &descent, &leading);
    c->saveGState();
    if (!fits) c->clipToRect(box);
    const QTransform savedMatrix = c->textMatrix();
    // The cell is drawn with y growing downwards, which would put the glyphs upside down; the
    // negative scale turns them upright again.
    c->setTextMatrix(QTransform(1, 0, 0, -1, 0, 0));
    const float x = std::round(float((box.width() - width) * 0.5 + box.minX()));
    // The baseline lies one descent above the bottom of the box: for a box from y 8 to 17 and a
    // descent of 2, at y 15.
    c->translateCTM(x, box.minY() + box.height() - descent);
    c->setTextPosition({0, 0});
    line->draw(c);
    c->setTextMatrix(savedMatrix);
    c->restoreGState();
}

} // namespace

DrawUtils::AlarmTexts DrawUtils::alarmTextsForTimeInterval(double interval) {
    AlarmTexts t;
    // ICU counts milliseconds from 1970, the interval seconds from 2001: an interval of 60 becomes
    // 978307260000.
    const UDate when = (interval + kReferenceDateUnixSeconds) * 1000.0;
    std::unique_ptr<icu::DateFormat> timeFormat(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort));
    if (timeFormat) {
        icu::UnicodeString out;
        timeFormat->format(when, out);
        t.time = fromIcu(out);
    }
    t.date = formatWithTemplate("MMMdEEEE", when);
    // The marker is what follows the space in the locale's "h a" form; locale
    // data may use a narrow no-break space there, so any space separates.
    const QString hour = formatWithTemplate("h a", when);
    const QStringList parts = hour.split(
        QRegularExpression(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption), Qt::SkipEmptyParts);
    // The marker counts only when the short time contains it. Where the locale writes 15:04, "h a"
    // may still give "3 PM", but no PM is found in the time and the marker stays empty.
    if (parts.size() >= 2 && t.time.contains(parts.at(1))) t.marker = parts.at(1);
    return t;
}

void DrawUtils::drawAlarmForTimeInterval(double interval, CGSize size, GraphicsContext* context) {
    if (!context) return;
    context->saveGState();
    // Laid out top-down: y grows downwards from the cell's top.
    context->translateCTM(0, size.height);
    context->scaleCTM(1, -1);

    const UIImage picture = UIImage::imageNamed(
        QStringLiteral("VeskResources.bundle/Contents/Resources/RJAlarmCell.png"));
    if (!picture.image().isNull()) {
        context->saveGState();
        // This second flip cancels the one above, so the picture is drawn upright; the inner save
        // and restore keep it away from the texts.
        context->translateCTM(0, size.height);
        context->scaleCTM(1, -1);
        // The source rectangle is in pixels: 108 by 48 points at a ratio of 2 reads 216 by 96.
        const double scale = picture.image().devicePixelRatio();
        context->drawImageFromRect({0, 0, size.width, size.height}, picture.image(),
                                   QRectF(0, 0, 108 * scale, 48 * scale));
        context->restoreGState();
    }

    const AlarmTexts texts = alarmTextsForTimeInterval(interval);
    drawTextInBox(AttributedString(texts.date, AttributedString::alarmDateAttributes()), {6, 8, 98, 9}, context);
    AttributedString time(texts.time, AttributedString::alarmTimeAttributes());
    if (!texts.marker.isEmpty()) {
        qsizetype at = texts.time.indexOf(texts.marker);
        qsizetype length = texts.marker.size();
        // In "3:04 PM" the marker is at 5 with length 2; with the space it becomes 4 and 3. A
        // marker at the very start has no space before it and stays as found.
        if (at > 0 && texts.time.at(at - 1).isSpace()) --at, ++length; // the space before it goes along
        time.setAttributes(AttributedString::alarmAMPMAttributes(), {quint64(at), quint64(length)});
    }
    drawTextInBox(time, {27, 18, 73, 24}, context);
    context->restoreGState();
}
