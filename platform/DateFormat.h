#pragma once
// Dates written as ICU's date patterns have them (Unicode date field
// symbols: "YYYY" the week-based year, "yyyy" the calendar year, ...), in a
// locale's calendar and the user's time zone.
#include <QDateTime>
#include <QString>

namespace platform {

// The date in the pattern, in the named ICU locale ("en_US", "de_DE"; empty:
// the user's). A pattern ICU refuses gives an empty string.
QString formatDate(const QDateTime& date, const QString& pattern, const QString& locale = {});

} // namespace platform
