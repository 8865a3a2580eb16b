#pragma once
// The JSON codec of the window-state record (DataModel's stored form).
//
// Values are QVariants: an object is a QVariantMap (a repeated member keeps its
// last value), an array a QVariantList, a string a QString, true and false a
// bool, null a std::nullptr_t, an integer that fits 64 bits a qint64 and any
// other number a double (-0 too, so that it keeps its sign).
//
// The reader is strict (RFC 8259 over UTF-8: no comments, no trailing commas,
// no leading zeros, no bare control characters in strings, valid UTF-8 only)
// and refuses nesting deeper than 32 arrays and objects. A leading UTF-8 byte
// order mark is skipped. Numbers beyond the range of a double read as
// infinities; the window-state reader keeps those out of the model.
//
// The writer is compact (no blanks between tokens), UTF-8 without a byte order
// mark or a trailing line break. Strings escape only the quotation mark, the
// backslash and control characters (\b \t \n \f \r, others as \u00xx with
// lower-case digits); the solidus and non-ASCII characters are written as
// they are. Whole doubles are written without a decimal point or exponent
// (negative zero as -0); other doubles in their shortest exact form.
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>

namespace DataModelJSON {

// The deepest nesting of arrays and objects the reader accepts.
inline constexpr int kMaximumNesting = 32;

// The value of a JSON text, or nothing when the text is not valid JSON.
std::optional<QVariant> parse(const QByteArray& utf8);
// The object of a JSON text, or nothing when the text is not valid JSON or
// its top-level value is not an object.
std::optional<QVariantMap> parseObject(const QByteArray& utf8);

// The compact JSON text of a value, or nothing when it holds a number that is
// not finite or a type JSON has no form for.
std::optional<QByteArray> write(const QVariant& value);

// Lenient member values of a record: a JSON number, true, false or a string
// (leading blanks skipped, the longest numeric prefix taken; "nan", "inf" and
// "infinity" count as numbers). Anything else, and a missing member, gives 0 or NO.
// floatValue answers the single-precision value (as a double).
double floatValue(const QVariant& value);
qint64 integerValue(const QVariant& value);
// A string is true when, after leading blanks, an optional sign and leading
// zeros, its first character is Y, y, T, t or a digit 1 to 9.
bool boolValue(const QVariant& value);

// A size or position as the record stores it: converted to single precision
// (saturating at the largest finite float) and rounded to the nearest whole
// number, halves away from zero. NaN gives 0.
double wholeNumber(double value);

// A location coordinate as text: at most four fraction digits (rounded half to
// even on the shortest decimal form of the value), no trailing zeros, no
// grouping, "." as separator and no zero before it: 0, 1, .5, .1235.
QString locationText(double value);

// Standard Base64 with padding and a CR LF after every 64 characters but the last line.
QByteArray base64WithLineBreaks(const QByteArray& bytes);
// Decodes Base64 text, skipping every character outside the Base64 alphabet
// (line breaks, padding and anything else).
QByteArray base64Decode(const QString& text);

} // namespace DataModelJSON
