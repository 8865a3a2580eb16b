/*
 * Reads and writes JSON as QVariant trees, turns loosely typed members into numbers and booleans,
 * and formats numbers and base64 text. parse hands the bytes to one Parser, which descends
 * recursively and yields either a whole tree or nothing; parseObject also demands that the root is
 * an object. write goes the other way through writeValue and drops its partial output when a value
 * has no JSON form. floatValue, integerValue and boolValue sort a value with kindOf and send
 * strings to prefix readers, so an unusable member gives 0 or false instead of failing the record.
 * The functions share nothing but the cached "C" locale and need no order of calls.
 */
#include "windowstate/DataModelJSON.h"

#include <QVariantList>
#include <QVariantMap>
#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>

namespace DataModelJSON {
namespace {

// ---------------------------------------------------------------- reading

// strtod in the "C" locale: the process locale may use a decimal comma.
double cStrtod(const std::string& text) {
    // Created at the first call and kept for the life of the process, so later numbers cost no new
    // locale.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtod_l(text.c_str(), nullptr, cLocale);
}

// A strict recursive descent reader with a single cursor, p_. A function that succeeds leaves the
// cursor just past what it read. After a failure the cursor may stand anywhere, which does no harm
// because a false result is passed straight up and ends the whole parse.
class Parser {
public:
    // Keeps pointers into the array and no copy, so the array must outlive the parser and stay
    // unchanged.
    explicit Parser(const QByteArray& text) : p_(text.constData()), end_(text.constData() + text.size()) {}

    std::optional<QVariant> parseDocument() {
        // A UTF-8 byte order mark is not a JSON blank, so it has to be stepped over here or
        // parseValue would refuse it.
        if (end_ - p_ >= 3 && static_cast<unsigned char>(p_[0]) == 0xEF && static_cast<unsigned char>(p_[1]) == 0xBB &&
            static_cast<unsigned char>(p_[2]) == 0xBF)
            p_ += 3;
        skipBlanks();
        QVariant v;
        if (!parseValue(v, 0)) return std::nullopt;
        skipBlanks();
        // Anything but blanks after the root value refuses the text, so "1 2" gives nothing
        // instead of 1.
        if (p_ != end_) return std::nullopt;
        return v;
    }

private:
    void skipBlanks() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }

    // Moves the cursor only when the whole word matches. It does not look at what follows: in
    // "truex" the word matches and the caller then fails on the x.
    bool literal(const char* word) {
        const char* q = p_;
        for (; *word; ++word, ++q)
            if (q >= end_ || *q != *word) return false;
        p_ = q;
        return true;
    }

    // Chooses the reader by the first character, without consuming it; the readers for objects,
    // arrays and strings rely on standing at their opening character. The depth counts the
    // containers around the value, so the root is read at 0 and a root object runs at 1.
    bool parseValue(QVariant& out, int depth) {
        if (p_ >= end_) return false;
        switch (*p_) {
        case '{': return parseObject(out, depth + 1);
        case '[': return parseArray(out, depth + 1);
        case '"': {
            QString s;
            if (!parseString(s)) return false;
            out = s;
            return true;
        }
        case 't':
            if (!literal("true")) return false;
            out = true;
            return true;
        case 'f':
            if (!literal("false")) return false;
            out = false;
            return true;
        case 'n':
            if (!literal("null")) return false;
            // A JSON null becomes a variant that holds a null pointer, not an invalid variant.
            // writeValue can therefore write it as null again, and the lenient readers below see
            // it as Kind::Other, that is 0 or false.
            out = QVariant::fromValue(nullptr);
            return true;
        default: return parseNumber(out);
        }
    }

    bool parseObject(QVariant& out, int depth) {
        // Bounds the recursion, so deeply nested input fails instead of exhausting the stack.
        // Exactly kMaximumNesting containers inside each other are still accepted.
        if (depth > kMaximumNesting) return false;
        ++p_; // '{'
        QVariantMap map;
        skipBlanks();
        if (p_ < end_ && *p_ == '}') {
            ++p_;
            out = map;
            return true;
        }
        for (;;) {
            skipBlanks();
            // This is also reached after a comma, so a trailing comma as in {"a":1,} is refused.
            if (p_ >= end_ || *p_ != '"') return false;
            QString key;
            if (!parseString(key)) return false;
            skipBlanks();
            if (p_ >= end_ || *p_ != ':') return false;
            ++p_;
            skipBlanks();
            QVariant value;
            if (!parseValue(value, depth)) return false;
            // A repeated key replaces the earlier value: {"a":1,"a":2} reads as 2.
            map.insert(key, value);
            skipBlanks();
            if (p_ >= end_) return false;
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ == '}') {
                ++p_;
                out = map;
                return true;
            }
            return false;
        }
    }

    bool parseArray(QVariant& out, int depth) {
        if (depth > kMaximumNesting) return false;
        ++p_; // '['
        QVariantList list;
        skipBlanks();
        if (p_ < end_ && *p_ == ']') {
            ++p_;
            out = list;
            return true;
        }
        for (;;) {
            skipBlanks();
            QVariant value;
            // After a comma a value must follow. In [1,] the closing bracket reaches parseNumber,
            // which refuses it.
            if (!parseValue(value, depth)) return false;
            list.append(value);
            skipBlanks();
            if (p_ >= end_) return false;
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ == ']') {
                ++p_;
                out = list;
                return true;
            }
            return false;
        }
    }

    static int hexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    bool parseHex4(char16_t& unit) {
        if (end_ - p_ < 4) return false;
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hexDigit(p_[i]);
            if (d < 0) return false;
            v = v * 16 + unsigned(d);
        }
        p_ += 4;
        unit = char16_t(v);
        return true;
    }

    // One UTF-8 sequence starting at p_ (a lead byte >= 0x80), validated
    // strictly: no overlong forms, no surrogates, nothing above U+10FFFF.
    bool parseUtf8(QString& s) {
        const auto b0 = static_cast<unsigned char>(*p_);
        int extra;
        char32_t cp;
        char32_t minimum;
        // 0xC0 and 0xC1 could only start overlong forms and 0xF5 upwards only values above
        // U+10FFFF, so they are refused here together with stray continuation bytes.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            extra = 1;
            cp = b0 & 0x1F;
            minimum = 0x80;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            extra = 2;
            cp = b0 & 0x0F;
            minimum = 0x800;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            extra = 3;
            cp = b0 & 0x07;
            minimum = 0x10000;
        } else return false;
        // The length is checked before any continuation byte is read, so a sequence cut off by the
        // end of the input fails without reading past it.
        if (end_ - p_ < extra + 1) return false;
        for (int i = 1; i <= extra; ++i) {
            const auto b = static_cast<unsigned char>(p_[i]);
            if ((b & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits. E2 82 AC starts with 2, becomes 2 * 64 + 2 =
            // 130, then 130 * 64 + 44 = 8364, which is U+20AC.
            cp = (cp << 6) | (b & 0x3F);
        }
        // The minimum catches overlong forms that the lead byte allows: E0 80 80 would give 0,
        // below 0x800.
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        p_ += extra + 1;
        // Appended as UTF-16 units: QString::fromUcs4 would take U+FEFF for a
        // byte order mark and drop it.
        if (QChar::requiresSurrogates(cp)) {
            s.append(QChar(QChar::highSurrogate(cp)));
            s.append(QChar(QChar::lowSurrogate(cp)));
        } else {
            s.append(QChar(char16_t(cp)));
        }
        return true;
    }

    bool parseString(QString& s) {
        ++p_;                   // opening quotation mark
        s = QStringLiteral(""); // an empty string stays distinct from none
        for (;;) {
            if (p_ >= end_) return false;
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return true;
            }
            // Control characters must be escaped inside a string; a raw line break or tab refuses
            // the text.
            if (c < 0x20) return false;
            if (c >= 0x80) {
                if (!parseUtf8(s)) return false;
                continue;
            }
            if (c != '\\') {
                s.append(QChar(c));
                ++p_;
                continue;
            }
            ++p_;
            if (p_ >= end_) return false;
            const char e = *p_++;
            switch (e) {
            case '"': s.append(QChar('"')); break;
            case '\\': s.append(QChar('\\')); break;
            case '/': s.append(QChar('/')); break;
            case 'b': s.append(QChar('\b')); break;
            case 'f': s.append(QChar('\f')); break;
            case 'n': s.append(QChar('\n')); break;
            case 'r': s.append(QChar('\r')); break;
            case 't': s.append(QChar('\t')); break;
            case 'u': {
                char16_t unit;
                if (!parseHex4(unit)) return false;
                if (QChar::isHighSurrogate(unit) && end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
                    const char* save = p_;
                    p_ += 2;
                    char16_t low;
                    if (!parseHex4(low)) return false;
                    if (QChar::isLowSurrogate(low)) {
                        s.append(QChar(unit));
                        s.append(QChar(low));
                        break;
                    }
                    p_ = save; // a lone high surrogate followed by another escape
                }
                // A lone surrogate has no character of its own.
                s.append(QChar::isSurrogate(unit) ? QChar(QChar::ReplacementCharacter) : QChar(unit));
                break;
            }
            default: return false;
            }
        }
    }

    // Checks the JSON number grammar first and converts afterwards, so forms that the conversion
    // functions might take, such as hexadecimal or ".5", are never offered to them. Only one
    // leading zero is consumed: in "01" the 1 is left over and makes the caller fail.
    bool parseNumber(QVariant& out) {
        const char* start = p_;
        const char* q = p_;
        if (q < end_ && *q == '-') ++q;
        if (q >= end_) return false;
        if (*q == '0') {
            ++q;
        } else if (*q >= '1' && *q <= '9') {
            while (q < end_ && *q >= '0' && *q <= '9') ++q;
        } else {
            return false;
        }
        // Stays true only without a fraction and an exponent. "5" becomes a qint64, while "5.0"
        // and "5e0" become doubles.
        bool integral = true;
        if (q < end_ && *q == '.') {
            integral = false;
            ++q;
            if (q >= end_ || *q < '0' || *q > '9') return false;
            while (q < end_ && *q >= '0' && *q <= '9') ++q;
        }
        if (q < end_ && (*q == 'e' || *q == 'E')) {
            integral = false;
            ++q;
            if (q < end_ && (*q == '+' || *q == '-')) ++q;
            if (q >= end_ || *q < '0' || *q > '9') return false;
            while (q < end_ && *q >= '0' && *q <= '9') ++q;
        }
        p_ = q;
        // "-0" stays a double: as an integer it would lose its sign, and the
        // record would read back differently from the way it was written.
        if (integral && !(*start == '-' && q - start == 2 && start[1] == '0')) {
            qint64 v = 0;
            const auto r = std::from_chars(start, q, v);
            // An integer outside the qint64 range falls through and is read as a double, which
            // loses low digits but not the magnitude: 9223372036854775808 becomes 2 to the power
            // 63.
            if (r.ec == std::errc() && r.ptr == q) {
                out = v;
                return true;
            }
        }
        out = cStrtod(std::string(start, q));
        return true;
    }

    const char* p_;
    const char* end_;
};

// ---------------------------------------------------------------- writing

void writeString(const QString& s, QByteArray& out) {
    out.append('"');
    const QByteArray utf8 = s.toUtf8();
    for (const char ch : utf8) {
        // As unsigned, the bytes of multi-byte characters are 0x80 or more and pass through
        // unescaped. As a signed char they would be negative and fall under the control character
        // test below.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\t': out.append("\\t"); break;
        case '\n': out.append("\\n"); break;
        case '\f': out.append("\\f"); break;
        case '\r': out.append("\\r"); break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out.append(buf);
            } else {
                out.append(ch);
            }
        }
    }
    out.append('"');
}

// Appends the number without depending on the locale, or answers false for NaN and infinities,
// which JSON cannot express.
bool writeDouble(double v, QByteArray& out) {
    if (!std::isfinite(v)) return false;
    // The longest case is a whole number near the largest double, 309 digits and a sign, so the
    // buffer suffices and the result of to_chars needs no check.
    char buf[400];
    // Whole values are written in full, without a point or exponent: 260.0 gives 260 and 1e20
    // gives a 1 with twenty zeros. They read back as integers when they fit into qint64, so the
    // number survives but its type may not.
    if (v == std::trunc(v)) {
        if (v == 0) {
            // parseNumber reads "-0" as a double, so the sign of a negative zero survives the
            // round trip.
            out.append(std::signbit(v) ? "-0" : "0");
            return true;
        }
        const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 0);
        out.append(buf, int(r.ptr - buf));
        return true;
    }
    // Without a format or precision, to_chars gives the shortest text that reads back as exactly
    // the same double.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, int(r.ptr - buf));
    return true;
}

// Appends the value and, for lists and maps, its members recursively. The first member that cannot
// be written stops the work and leaves a fragment in out, so a caller must discard out when the
// answer is false.
bool writeValue(const QVariant& v, QByteArray& out) {
    switch (v.metaType().id()) {
    case QMetaType::Bool: out.append(v.toBool() ? "true" : "false"); return true;
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short: out.append(QByteArray::number(v.toLongLong())); return true;
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort: out.append(QByteArray::number(v.toULongLong())); return true;
    case QMetaType::Float:
    case QMetaType::Double: return writeDouble(v.toDouble(), out);
    case QMetaType::QString: writeString(v.toString(), out); return true;
    case QMetaType::Nullptr: out.append("null"); return true;
    case QMetaType::QVariantList: {
        out.append('[');
        bool first = true;
        for (const QVariant& e : v.toList()) {
            if (!first) out.append(',');
            first = false;
            if (!writeValue(e, out)) return false;
        }
        out.append(']');
        return true;
    }
    case QMetaType::QVariantMap: {
        out.append('{');
        const QVariantMap map = v.toMap();
        bool first = true;
        // QVariantMap iterates in key order, so equal maps give identical bytes whatever the order
        // of insertion.
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!first) out.append(',');
            first = false;
            writeString(it.key(), out);
            out.append(':');
            if (!writeValue(it.value(), out)) return false;
        }
        out.append('}');
        return true;
    }
    default: return false;
    }
}

// ---------------------------------------------------------------- lenient values

bool isBlank(QChar c) { return c.isSpace(); }

int skipLeadingBlanks(const QString& s) {
    int i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    return i;
}

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The double of the longest numeric prefix of a string (0 when there is none).
double numericPrefix(const QString& s) {
    int i = skipLeadingBlanks(s);
    std::string text;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
        if (s[i] == QLatin1Char('-')) text += '-';
        ++i;
    }
    // The words of the non-finite values.
    const QString rest = s.mid(i, 8).toLower();
    // Tested before the digits, since these words have none. The comparison ignores case and looks
    // only at the start, so "Infinity" counts too; a sign is kept for infinity.
    if (rest.startsWith(QLatin1String("nan"))) return std::numeric_limits<double>::quiet_NaN();
    if (rest.startsWith(QLatin1String("inf")))
        return text == "-" ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    bool digits = false;
    while (i < s.size() && isDigit(s[i])) {
        text += char(s[i].unicode());
        ++i;
        digits = true;
    }
    if (i < s.size() && s[i] == QLatin1Char('.')) {
        int j = i + 1;
        std::string fraction;
        while (j < s.size() && isDigit(s[j])) {
            fraction += char(s[j].unicode());
            ++j;
        }
        // A point counts when digits stand on at least one side of it: "5." gives 5 and "-.5"
        // gives -0.5, but a lone "." is no number and gives 0.
        if (digits || !fraction.empty()) {
            text += '.';
            text += fraction;
            digits = true;
            i = j;
        }
    }
    if (!digits) return 0;
    if (i < s.size() && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        int j = i + 1;
        std::string exponent = "e";
        if (j < s.size() && (s[j] == QLatin1Char('+') || s[j] == QLatin1Char('-'))) {
            exponent += char(s[j].unicode());
            ++j;
        }
        // The exponent is taken only when it has digits, so "3e+x" reads as 3 and "12.5em" as
        // 12.5.
        if (j < s.size() && isDigit(s[j])) {
            while (j < s.size() && isDigit(s[j])) {
                exponent += char(s[j].unicode());
                ++j;
            }
            text += exponent;
        }
    }
    return cStrtod(text);
}

// The integer of the longest integer prefix of a string, saturating.
qint64 integerPrefix(const QString& s) {
    int i = skipLeadingBlanks(s);
    bool negative = false;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
        negative = s[i] == QLatin1Char('-');
        ++i;
    }
    quint64 magnitude = 0;
    bool saturated = false;
    for (; i < s.size() && isDigit(s[i]); ++i) {
        const unsigned d = s[i].unicode() - '0';
        // Tests before multiplying whether magnitude * 10 + d would still fit into 64 bits, since
        // unsigned overflow would wrap to a small number unnoticed.
        if (magnitude > (std::numeric_limits<quint64>::max() - d) / 10) {
            saturated = true;
            break;
        }
        magnitude = magnitude * 10 + d;
    }
    // The negative range reaches one further than the positive one, 9223372036854775808 against
    // 9223372036854775807.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    if (saturated || magnitude > limit) magnitude = limit;
    // The lowest value is returned directly, because its magnitude has no positive qint64 to
    // negate.
    if (negative) return magnitude == limit ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    return qint64(magnitude);
}

enum class Kind { Boolean, Signed, Unsigned, Real, Text, Other };

// The kind of a member value; any integer type counts, so that records built
// in code (not only parsed ones) read alike.
Kind kindOf(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::Bool: return Kind::Boolean;
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar: return Kind::Signed;
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar: return Kind::Unsigned;
    case QMetaType::Double:
    case QMetaType::Float: return Kind::Real;
    case QMetaType::QString: return Kind::Text;
    default: return Kind::Other;
    }
}

// Cuts the fraction towards zero, so -2.7 gives -2. The range is tested first because converting a
// double that does not fit is undefined.
qint64 saturatingInteger(double d) {
    if (std::isnan(d)) return 0;
    // As a double this constant rounds up to 2 to the power 63, the first value that no longer
    // fits; hence >= and not >.
    if (d >= 9223372036854775807.0) return std::numeric_limits<qint64>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<qint64>::min();
    return qint64(d);
}

} // namespace

std::optional<QVariant> parse(const QByteArray& utf8) { return Parser(utf8).parseDocument(); }

std::optional<QVariantMap> parseObject(const QByteArray& utf8) {
    const std::optional<QVariant> v = parse(utf8);
    // A valid text with another root, such as an array or a number, is refused just like a
    // malformed one.
    if (!v || v->metaType().id() != QMetaType::QVariantMap) return std::nullopt;
    return v->toMap();
}

std::optional<QByteArray> write(const QVariant& value) {
    QByteArray out;
    if (!writeValue(value, out)) return std::nullopt;
    return out;
}

// The result passes through single precision, so 0.1 comes back as about 0.1000000015. A NaN or
// infinity, from a double or a word in a string, is passed on, and the caller has to deal with it.
double floatValue(const QVariant& value) {
    double d = 0;
    switch (kindOf(value)) {
    case Kind::Boolean: d = value.toBool() ? 1 : 0; break;
    case Kind::Signed: d = double(value.toLongLong()); break;
    case Kind::Unsigned: d = double(value.toULongLong()); break;
    case Kind::Real: d = value.toDouble(); break;
    case Kind::Text: d = numericPrefix(value.toString()); break;
    case Kind::Other: return 0;
    }
    return double(static_cast<float>(d));
}

// Text is read as an integer prefix without an exponent: "12.9" gives 12 as the number 12.9 does,
// but "1e3" gives 1 where floatValue gives 1000.
qint64 integerValue(const QVariant& value) {
    switch (kindOf(value)) {
    case Kind::Boolean: return value.toBool() ? 1 : 0;
    case Kind::Signed: return value.toLongLong();
    case Kind::Unsigned: return qint64(value.toULongLong());
    case Kind::Real: return saturatingInteger(value.toDouble());
    case Kind::Text: return integerPrefix(value.toString());
    case Kind::Other: return 0;
    }
    return 0;
}

bool boolValue(const QVariant& value) {
    switch (kindOf(value)) {
    case Kind::Boolean: return value.toBool();
    case Kind::Signed: return value.toLongLong() != 0;
    case Kind::Unsigned: return value.toULongLong() != 0;
    case Kind::Real: {
        const double d = value.toDouble();
        return !std::isnan(d) && d != 0;
    }
    // Skips blanks, one sign and leading zeros, then lets a single character decide: "YES", "true"
    // and "+007" are true, "no", "-0" and "" are false. "0.5" is false because the point follows
    // the zero, although the number 0.5 is true.
    case Kind::Text: {
        const QString s = value.toString();
        int i = skipLeadingBlanks(s);
        if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) ++i;
        while (i < s.size() && s[i] == QLatin1Char('0')) ++i;
        if (i >= s.size()) return false;
        const QChar c = s[i];
        return c == QLatin1Char('Y') || c == QLatin1Char('y') || c == QLatin1Char('T') || c == QLatin1Char('t') ||
               (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
    }
    case Kind::Other: return false;
    }
    return false;
}

double wholeNumber(double value) {
    if (std::isnan(value)) return 0;
    // Bounded while still a double, since converting a value beyond the float range is undefined.
    // NaN had to be dealt with before, as clamp would let it through.
    const double bounded = std::clamp(value, -double(FLT_MAX), double(FLT_MAX));
    // Halves are rounded away from zero, 2.5 to 3 and -2.5 to -3. Single precision comes first, so
    // 16777217 becomes 16777216.
    return double(std::round(static_cast<float>(bounded)));
}

// Gives at most four fraction digits, without trailing zeros and without the zero before the
// point: 0.5 gives ".5", 1.0 gives "1" and -0.25 gives "-.25". Rounding works on the decimal
// digits, so a tie is judged by the number as printed and not by its binary value.
QString locationText(double value) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value)) return value < 0 ? QStringLiteral("-∞") : QStringLiteral("∞");
    // The shortest decimal that reads back as the value, in fixed notation.
    char buf[400];
    // The sign is left out here and put back at the end, so the digits can be handled alone.
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed);
    std::string digits(buf, r.ptr);
    std::string integer = digits, fraction;
    if (const auto dot = digits.find('.'); dot != std::string::npos) {
        integer = digits.substr(0, dot);
        fraction = digits.substr(dot + 1);
    }
    if (fraction.size() > 4) {
        // Half to even at the fourth fraction digit.
        const std::string dropped = fraction.substr(4);
        fraction.resize(4);
        bool up;
        if (dropped[0] > '5') up = true;
        else if (dropped[0] < '5') up = false;
        else if (dropped.find_first_not_of('0', 1) != std::string::npos) up = true;
        else {
            const char last = fraction.empty() ? integer.back() : fraction.back();
            // Exactly half rounds to the even digit: 0.12345 stays at .1234, while 0.12355 goes up
            // to .1236.
            up = (last - '0') % 2 == 1;
        }
        if (up) {
            // Integer and fraction are joined so that a carry can run across the point. 0.99996
            // gives "09999", which becomes "10000" and is split into 1 and 0000, in the end "1".
            std::string all = integer + fraction;
            int i = int(all.size()) - 1;
            while (i >= 0 && all[i] == '9') {
                all[i] = '0';
                --i;
            }
            if (i >= 0) ++all[i];
            else all.insert(all.begin(), '1');
            integer = all.substr(0, all.size() - 4);
            fraction = all.substr(all.size() - 4);
        }
    }
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    // The sign comes from the value and not from the rounded digits, so -0.00001 gives "-0".
    std::string text = std::signbit(value) ? "-" : "";
    if (fraction.empty()) {
        text += integer;
    } else {
        // The zero is dropped only when a fraction follows, so that zero itself does not become an
        // empty text.
        if (integer != "0") text += integer;
        text += '.';
        text += fraction;
    }
    return QString::fromLatin1(text.data(), int(text.size()));
}

// Breaks the text after every 64 characters, which hold 48 bytes. The break stands between lines
// and not after the last one, and empty input gives empty output.
QByteArray base64WithLineBreaks(const QByteArray& bytes) {
    const QByteArray plain = bytes.toBase64();
    QByteArray out;
    // Two characters of line break for each 64 of text are one in 32, so the output is built
    // without growing again.
    out.reserve(plain.size() + plain.size() / 32 + 2);
    for (qsizetype i = 0; i < plain.size(); i += 64) {
        if (i > 0) out.append("\r\n");
        out.append(plain.mid(i, 64));
    }
    return out;
}

QByteArray base64Decode(const QString& text) {
    QByteArray alphabetOnly;
    alphabetOnly.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Tested on the full 16-bit unit before it is narrowed, otherwise U+0141 would turn into
        // the letter A. Line breaks and the padding "=" are dropped too; fromBase64 does without
        // padding, so "QUI=" and "QUI" both give the bytes of "AB".
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/')
            alphabetOnly.append(char(u));
    }
    return QByteArray::fromBase64(alphabetOnly);
}

} // namespace DataModelJSON
