/*
 * Formats through ICU's SimpleDateFormat, handing Qt's UTF-16 text over without conversion; only
 * the instant is taken from the QDateTime, so its own time zone has no effect.
 */
#include "platform/DateFormat.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

namespace platform {

QString formatDate(const QDateTime& date, const QString& pattern, const QString& locale) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where = locale.isEmpty() ? icu::Locale::getDefault() : icu::Locale(locale.toLatin1().constData());
    const icu::UnicodeString icuPattern(reinterpret_cast<const UChar*>(pattern.utf16()), int32_t(pattern.size()));
    icu::SimpleDateFormat format(icuPattern, where, status);
    if (U_FAILURE(status)) return {};
    icu::UnicodeString out;
    format.format(UDate(date.toMSecsSinceEpoch()), out);
    // The length is passed along because ICU's buffer need not be null-terminated.
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

} // namespace platform
