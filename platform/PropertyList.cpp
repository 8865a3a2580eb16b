/*
 * Converts property lists between bytes and QVariant trees, with libplist handling the XML and
 * binary formats and OldStyleParser the old text format. Reading goes from readPropertyList()
 * through a check of the raw bytes (checkBinaryStructure() or scanXml()) to libplist and then
 * toQt(); the check comes first so that input failing it never reaches libplist. Writing goes
 * through fromQt() to libplist. Both directions keep a side record of dates, ReadContext and
 * DateLog, because libplist's 32-bit seconds cannot hold them all. One value that cannot be
 * converted fails the whole conversion.
 */
#include "platform/PropertyList.h"

#include <QDateTime>
#include <QFile>

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
namespace {

// libplist 2.2 parses containers recursively and overflows the stack on deeply
// nested input, so the depth is checked on the bytes before it sees them.
constexpr int kMaxDepth = 512;

// Owns a whole tree through its root: plist_free() releases the children too, so only roots belong
// in a PlistPtr, never nodes that already sit in a container.
struct PlistDeleter {
    void operator()(void* p) const {
        if (p) plist_free(static_cast<plist_t>(p));
    }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Callers may pass a null error pointer throughout; they then learn of a failure from the invalid
// result alone.
void setError(QString* error, const QString& text) {
    if (error) *error = text;
}

// Property list dates count seconds from this instant, so toQt() adds to it and fromQt() measures
// from it.
const QDateTime& referenceDate() {
    static const QDateTime d(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return d;
}

// The length is compared first so that memcmp() never reads past end. p must not lie beyond end,
// since the difference is taken as unsigned.
bool startsWith(const char* p, const char* end, const char* lit) {
    const std::size_t n = std::strlen(lit);
    return std::size_t(end - p) >= n && std::memcmp(p, lit, n) == 0;
}

const char* findText(const char* p, const char* end, const char* lit) {
    const std::size_t n = std::strlen(lit);
    for (; std::size_t(end - p) >= n; ++p)
        if (std::memcmp(p, lit, n) == 0) return p;
    return nullptr;
}

// Answers the deepest nesting of <array> and <dict> elements of XML text
// (stops counting once past the limit), and collects the texts of its <date>
// elements in document order.
int scanXml(const QByteArray& bytes, int limit, QList<QByteArray>* dates) {
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    int depth = 0, maxDepth = 0;
    while (p < end) {
        const char* lt = static_cast<const char*>(std::memchr(p, '<', std::size_t(end - p)));
        if (!lt) break;
        p = lt;
        // Comments and CDATA sections are jumped over whole, so an <array> or <date> written
        // inside one is not counted. An unterminated one ends the scan with the depth found so
        // far.
        if (startsWith(p, end, "<!--")) {
            const char* q = findText(p + 4, end, "-->");
            if (!q) break;
            p = q + 3;
            continue;
        }
        if (startsWith(p, end, "<![CDATA[")) {
            const char* q = findText(p + 9, end, "]]>");
            if (!q) break;
            p = q + 3;
            continue;
        }
        const char* gt = static_cast<const char*>(std::memchr(p, '>', std::size_t(end - p)));
        if (!gt) break;
        const bool closing = p + 1 < end && p[1] == '/';
        const char* name = p + (closing ? 2 : 1);
        const bool container = startsWith(name, gt, "array") || startsWith(name, gt, "dict");
        // The match runs to end and not to gt, because the literal includes the '>' that gt points
        // at. Only the exact tag <date> is collected; any other spelling makes the count differ
        // from the tree's, which readPropertyList() checks.
        if (!closing && startsWith(name, end, "date>")) {
            const char* close = static_cast<const char*>(std::memchr(gt, '<', std::size_t(end - gt)));
            if (close) dates->append(QByteArray(gt + 1, close - gt - 1).trimmed());
        }
        if (container) {
            // The character after the name must end it, so <arrays> or <dictionary> does not count
            // as a container. Reading it stays in bounds because the name matched before gt, which
            // is itself readable.
            const char after = name[name[0] == 'a' ? 5 : 4];
            const bool wholeName = after == '>' || after == '/' || after == ' ' || after == '\t' || after == '\r' ||
                                   after == '\n';
            const bool selfClosing = gt > p && gt[-1] == '/';
            if (wholeName && closing) {
                // A surplus closing tag leaves the depth at 0, so it cannot hide nesting that
                // follows.
                if (depth > 0) --depth;
            } else if (wholeName && !selfClosing) {
                if (++depth > maxDepth) maxDepth = depth;
                if (maxDepth > limit) return maxDepth;
            }
        }
        p = gt + 1;
    }
    return maxDepth;
}

// Checks a binary property list's object graph before libplist reads it:
// bounds, reference cycles and nesting depth. Answers an error text or an
// empty string when it is fine to parse.
// Also collects the dates beyond libplist's 32-bit range, in seconds from 2001.
QString checkBinaryStructure(const QByteArray& bytes, int limit, QList<double>* farDates) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const std::uint64_t size = std::uint64_t(bytes.size());
    // The smallest input is the 8-byte header plus the 32-byte trailer, which is always the last
    // part. Without this test the trailer pointer would lie before the data.
    if (size < 8 + 32) return QStringLiteral("binary property list too short");
    const unsigned char* trailer = data + size - 32;
    const unsigned offsetSize = trailer[6];
    const unsigned refSize = trailer[7];
    // Numbers in the format are big-endian with a width of n bytes: the bytes 01 02 give 1 * 256 +
    // 2 = 258. n must not exceed 8, and the caller checks that p + n is in bounds.
    auto be = [](const unsigned char* p, unsigned n) {
        std::uint64_t v = 0;
        for (unsigned i = 0; i < n; ++i) v = (v << 8) | p[i];
        return v;
    };
    const std::uint64_t numObjects = be(trailer + 8, 8);
    const std::uint64_t topObject = be(trailer + 16, 8);
    const std::uint64_t tableOffset = be(trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8)
        return QStringLiteral("binary property list has a bad trailer");
    const std::uint64_t limitEnd = size - 32;
    // Dividing the space left avoids an overflow in numObjects * offsetSize. With the table at
    // 100, limitEnd at 110 and 2-byte offsets, at most 5 objects fit. After this test any index
    // below numObjects can be looked up by objectOffset().
    if (numObjects == 0 || topObject >= numObjects || tableOffset < 8 || tableOffset > limitEnd ||
        numObjects > (limitEnd - tableOffset) / offsetSize)
        return QStringLiteral("binary property list has a bad offset table");

    auto objectOffset = [&](std::uint64_t index) { return be(data + tableOffset + index * offsetSize, offsetSize); };

    // Objects must lie side by side without overlapping, as every writer lays
    // them out: libplist 2.2 aborts on some objects read from inside others.
    {
        // The table check above bounds numObjects by the input's size, so a false count cannot ask
        // for a huge allocation here.
        std::vector<std::uint64_t> offsets(numObjects);
        for (std::uint64_t i = 0; i < numObjects; ++i) offsets[i] = objectOffset(i);
        std::sort(offsets.begin(), offsets.end());
        for (std::uint64_t i = 0; i < numObjects; ++i) {
            const std::uint64_t off = offsets[i];
            if (off < 8 || off >= tableOffset)
                return QStringLiteral("binary property list has an object out of bounds");
            const unsigned marker = data[off], kind = marker >> 4;
            // pos moves to the first byte of the object's content, and length becomes the size of
            // that content. The low four bits of the marker hold the count for short objects.
            std::uint64_t pos = off + 1, count = marker & 0xF, length = 0;
            const bool counted = kind == 0x4 || kind == 0x5 || kind == 0x6 || kind == 0xA || kind == 0xC || kind == 0xD;
            if (counted && count == 0xF) {
                // A low half of 15 means the real count follows as an integer object. Its own low
                // half is a power of two: marker 0x11 gives n = 2 bytes of count, so pos advances
                // by 3. Widths above 8 bytes are refused because be() could not hold them.
                if (pos >= tableOffset || (data[pos] >> 4) != 0x1)
                    return QStringLiteral("binary property list has a bad object");
                const unsigned n = 1u << (data[pos] & 0xF);
                if (n > 8 || pos + 1 + n > tableOffset) return QStringLiteral("binary property list has a bad object");
                count = be(data + pos + 1, n);
                pos += 1 + n;
            }
            // What remains before the offset table. In the cases below, room + 1 stands for "too
            // long": dividing room first avoids an overflowing product, and the test after the
            // switch refuses the result. With room 10 and 6 two-byte characters, 6 > 5 gives
            // length 11, which is refused.
            const std::uint64_t room = tableOffset - pos;
            switch (kind) {
            case 0x0: length = 0; break;
            case 0x1:
            // Integers and reals store their size as a power of two: marker 0x13 is an integer of
            // 1 << 3 = 8 bytes.
            case 0x2: length = std::uint64_t(1) << (marker & 0xF); break;
            case 0x3: length = 8; break;
            case 0x4:
            case 0x5: length = count; break;
            case 0x6: length = count > room / 2 ? room + 1 : count * 2; break;
            // The low half is one less than the number of bytes, so 0x80 has one byte of content.
            case 0x8: length = (marker & 0xF) + 1; break;
            case 0xA:
            case 0xC: length = count > room / refSize ? room + 1 : count * refSize; break;
            case 0xD: length = count > room / (2 * refSize) ? room + 1 : count * 2 * refSize; break;
            default: return QStringLiteral("binary property list has an object of an unknown kind");
            }
            // The next object's start, or the table for the last one, is the end this object must
            // keep to. Two table entries with the same offset are refused too: end then equals
            // off, while pos is already off + 1.
            const std::uint64_t end = i + 1 < numObjects ? offsets[i + 1] : tableOffset;
            if (length > room || pos + length > end)
                return QStringLiteral("binary property list has overlapping objects");
        }
    }
    // Reads the element count and where the references start for a container
    // object; answers false when the object is not a container.
    struct Container {
        std::uint64_t count;
        std::uint64_t refs;
        unsigned refsPerEntry;
    };
    // There are three outcomes: true with *c filled for a container, false with *bad clear for a
    // plain value, and false with *bad set for a damaged object. Callers must look at *bad before
    // treating false as a plain value.
    auto container = [&](std::uint64_t index, Container* c, bool* bad) -> bool {
        *bad = false;
        const std::uint64_t off = objectOffset(index);
        if (off < 8 || off >= tableOffset) {
            *bad = true;
            return false;
        }
        const unsigned marker = data[off];
        const unsigned kind = marker >> 4;
        if (kind != 0xA && kind != 0xC && kind != 0xD) return false;
        std::uint64_t count = marker & 0xF;
        std::uint64_t pos = off + 1;
        if (count == 0xF) {
            if (pos >= tableOffset || (data[pos] >> 4) != 0x1) {
                *bad = true;
                return false;
            }
            const unsigned n = 1u << (data[pos] & 0xF);
            if (n > 8 || pos + 1 + n > tableOffset) {
                *bad = true;
                return false;
            }
            count = be(data + pos + 1, n);
            pos += 1 + n;
        }
        // A dictionary entry takes two references, a key and a value; array and set entries take
        // one.
        c->refsPerEntry = kind == 0xD ? 2 : 1;
        // Guarantees that every reference of the container lies before the offset table, so the
        // walk below can read them without further bounds checks.
        if (count > (tableOffset - pos) / (refSize * c->refsPerEntry)) {
            *bad = true;
            return false;
        }
        c->count = count;
        c->refs = pos;
        return true;
    };

    // Iterative depth-first walk; each object is walked once.
    enum : unsigned char { Unseen, Open, Done };
    // Open marks containers now on the stack, so meeting one again means a cycle. Done marks
    // finished objects, which may be shared by several containers and are not walked a second
    // time.
    std::vector<unsigned char> state(numObjects, Unseen);
    struct Frame {
        std::uint64_t index;
        Container c;
        std::uint64_t next;
    };
    std::vector<Frame> stack;
    // Enters one object of the walk: a plain value is finished at once, a container goes on the
    // stack as Open. The index must be below numObjects. The answer is an error text, empty on
    // success.
    auto push = [&](std::uint64_t index) -> QString {
        Container c{};
        bool bad = false;
        if (!container(index, &c, &bad)) {
            if (bad) return QStringLiteral("binary property list has an object out of bounds");
            const std::uint64_t off = objectOffset(index);
            // 0x33 marks a date: one marker byte and an eight-byte big-endian double, hence off +
            // 9. The bits are copied into the double rather than converted, and values that are
            // not finite are left out.
            if (data[off] == 0x33 && off + 9 <= tableOffset) {
                const std::uint64_t raw = be(data + off + 1, 8);
                double seconds = 0;
                std::memcpy(&seconds, &raw, sizeof seconds);
                if (std::isfinite(seconds) && (seconds >= 2147483647.0 || seconds <= -2147483648.0))
                    farDates->append(seconds);
            }
            state[index] = Done;
            return {};
        }
        // The stack holds just the open containers, so its size is the nesting depth. With a limit
        // of 512, the 513th container inside one another is refused; plain values have already
        // returned above.
        if (int(stack.size()) >= limit) return QStringLiteral("property list nested deeper than %1 levels").arg(limit);
        state[index] = Open;
        stack.push_back({index, c, 0});
        return {};
    };
    QString err = push(topObject);
    if (!err.isEmpty()) return err;
    while (!stack.empty()) {
        // This reference is valid only until push() is called below, since growing the stack may
        // move its frames. That is why f.next is advanced before that call.
        Frame& f = stack.back();
        const std::uint64_t total = f.c.count * f.c.refsPerEntry;
        if (f.next >= total) {
            state[f.index] = Done;
            stack.pop_back();
            continue;
        }
        const std::uint64_t ref = be(data + f.c.refs + f.next * refSize, refSize);
        // A dictionary lists all its key references first and then all its values. With 3 entries,
        // total is 6: positions 0 to 2 are keys and 3 to 5 the values.
        const bool isKey = f.c.refsPerEntry == 2 && f.next < f.c.count;
        ++f.next;
        if (ref >= numObjects) return QStringLiteral("binary property list has a reference out of bounds");
        if (isKey) {
            // libplist aborts on dictionary keys that are not strings or that
            // hold a NUL character.
            const std::uint64_t off = objectOffset(ref);
            if (off < 8 || off >= tableOffset || ((data[off] >> 4) != 0x5 && (data[off] >> 4) != 0x6))
                return QStringLiteral("binary property list has a dictionary key that is not a string");
            const bool wide = (data[off] >> 4) == 0x6;
            std::uint64_t count = data[off] & 0xF, pos = off + 1;
            if (count == 0xF) {
                const unsigned n = 1u << (data[pos] & 0xF); // checked by the layout pass above
                count = be(data + pos + 1, n);
                pos += 1 + n;
            }
            // A two-byte character is NUL only when both its bytes are 0; ASCII letters in UTF-16
            // have one zero byte each and must pass.
            for (std::uint64_t i = 0; i < count; ++i) {
                const bool nul = wide ? (data[pos + 2 * i] == 0 && data[pos + 2 * i + 1] == 0) : data[pos + i] == 0;
                if (nul) return QStringLiteral("binary property list has a dictionary key with a NUL character");
            }
        }
        // Only references to containers can be found Open. This test comes before the one for Done
        // so that a container reaching itself is refused instead of walked without end.
        if (state[ref] == Open) return QStringLiteral("binary property list has a reference cycle");
        if (state[ref] == Done) continue;
        err = push(ref);
        if (!err.isEmpty()) return err;
    }
    return {};
}

// A libplist integer above INT64_MAX as uint64 is either negative or a large
// unsigned; libplist 2.2 keeps the difference only in its XML form.
bool integerNodeIsNegative(plist_t node) {
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    // When no XML can be made the value counts as negative, and toQt() then keeps it as a signed
    // number.
    if (!xml) return true;
    // The search for '-' is a cheap first test; the full pattern is still needed because the XML
    // header can hold dashes of its own. fromRawData() does not copy, so the answer must be found
    // before the text is freed.
    const bool negative = std::memchr(xml, '-', length) != nullptr &&
                          QByteArray::fromRawData(xml, int(length)).contains("<integer>-");
    plist_to_xml_free(xml);
    return negative;
}

// What the conversion needs besides the tree: libplist 2.2 answers dates in
// 32-bit seconds from 2001 (1932 to 2069) and the ones beyond come out as one
// of the limits, so their values are taken from the input itself.
struct ReadContext {
    QString* error = nullptr;
    QList<QByteArray> xmlDates; // texts of the <date> elements in document order
    // Set when the tree holds as many dates as the scan found texts. Otherwise position says
    // nothing about which text belongs to which node, and toQt() does not use xmlDates.
    bool xmlDatesAligned = false;
    qsizetype nextDate = 0;
    QList<double> binaryFarDates; // binary dates beyond the range
};

// Counts the date nodes of a tree, to be compared with the texts scanXml() collected. Below the
// depth limit it answers 0, which does no harm because toQt() refuses such a tree.
qsizetype countDates(plist_t node, int depth) {
    if (depth > kMaxDepth) return 0;
    switch (plist_get_node_type(node)) {
    case PLIST_DATE: return 1;
    case PLIST_ARRAY: {
        qsizetype n = 0;
        for (std::uint32_t i = 0, size = plist_array_get_size(node); i < size; ++i)
            n += countDates(plist_array_get_item(node, i), depth + 1);
        return n;
    }
    case PLIST_DICT: {
        qsizetype n = 0;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            // Each step hands out a key that the caller must free, while the item still belongs to
            // the dictionary. A null item marks the end of the walk.
            std::free(key);
            if (!item) break;
            n += countDates(item, depth + 1);
        }
        std::free(it);
        return n;
    }
    default: return 0;
    }
}

// "YYYY-MM-DDTHH:MM:SSZ" as the platform writes it; its year 0 is 1 BC, which
// is Qt's year -1.
QDateTime parseDateText(const QByteArray& text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char z = 0;
    // Six fields are enough, so the final letter may be missing. Anything shorter gives an invalid
    // date, as does an impossible one such as month 13 further down.
    if (std::sscanf(text.constData(), "%d-%d-%dT%d:%d:%d%c", &year, &month, &day, &hour, &minute, &second, &z) < 6)
        return {};
    if (year <= 0) --year;
    const QDateTime d(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
    return d.isValid() ? d : QDateTime();
}

QByteArray formatDateText(const QDateTime& utc) {
    const QDate date = utc.date();
    const QTime time = utc.time();
    // The reverse of the year step in parseDateText(): Qt's -1 is written as 0000 and -44 as -043,
    // while positive years stay as they are.
    const int year = date.year() < 0 ? date.year() + 1 : date.year();
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", year, date.month(), date.day(), time.hour(),
                             time.minute(), time.second())
        .toLatin1();
}

QDateTime dateFromSeconds(double seconds) {
    const double limit = 1e14; // about three million years
    // The clamp keeps the product within 64 bits: 1e14 seconds are 1e17 milliseconds, well below
    // the limit of about 9.2e18.
    return referenceDate().addMSecs(qint64(std::clamp(seconds, -limit, limit) * 1000.0));
}

// Converts a node and everything below it. An invalid QVariant means failure and is passed up by
// the containers, so no partly filled list or map is answered. Date nodes must be visited in the
// order of the input, because context matches them by position.
QVariant toQt(plist_t node, int depth, ReadContext& context) {
    QString* error = context.error;
    if (depth > kMaxDepth) {
        setError(error, QStringLiteral("property list nested deeper than %1 levels").arg(kMaxDepth));
        return {};
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t v = 0;
        plist_get_bool_val(node, &v);
        return QVariant(v != 0);
    }
    case PLIST_UINT: {
        std::uint64_t v = 0;
        plist_get_uint_val(node, &v);
        // Values up to INT64_MAX need no further look, which spares the costly XML detour for
        // ordinary numbers. Above it, 18446744073709551615 is either that number or -1, and the
        // sign in the XML decides.
        if (v > std::uint64_t(std::numeric_limits<qint64>::max()) && !integerNodeIsNegative(node))
            return QVariant(quint64(v));
        return QVariant(qint64(v));
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return QVariant(v);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        std::uint64_t length = 0;
        const char* s = plist_get_string_ptr(node, &length);
        // An empty string comes back empty but not null, and so does empty data below, so callers
        // can tell them from a missing value.
        return QVariant(s ? QString::fromUtf8(s, qsizetype(length)) : QString(""));
    }
    case PLIST_DATA: {
        std::uint64_t length = 0;
        const char* d = plist_get_data_ptr(node, &length);
        return QVariant(d ? QByteArray(d, qsizetype(length)) : QByteArray(""));
    }
    case PLIST_DATE: {
        std::int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // Advances for every date, including those within range, so that the index keeps step with
        // xmlDates.
        const qsizetype index = context.nextDate++;
        if (sec == std::numeric_limits<std::int32_t>::max() || sec == std::numeric_limits<std::int32_t>::min()) {
            if (context.xmlDatesAligned) {
                // value() answers an empty text for an index out of range. If the text cannot be
                // parsed, the saturated date at the end of this case is used.
                const QDateTime d = parseDateText(context.xmlDates.value(index));
                if (d.isValid()) return QVariant(d);
            } else if (!context.binaryFarDates.isEmpty()) {
                // The binary dates beyond the range, in the order met; the
                // order of the walk and of libplist agree for trees.
                const double seconds = context.binaryFarDates.size() == 1 ? context.binaryFarDates.first()
                                                                          : context.binaryFarDates.takeFirst();
                return QVariant(dateFromSeconds(seconds));
            }
        }
        // Widened to 64 bits before multiplying, since seconds * 1000 soon exceeds 32 bits. Dates
        // have millisecond precision here; the rest of the microseconds is dropped.
        return QVariant(referenceDate().addMSecs(qint64(sec) * 1000 + usec / 1000));
    }
    case PLIST_UID: {
        std::uint64_t v = 0;
        plist_get_uid_val(node, &v);
        return QVariant(quint64(v));
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const std::uint32_t n = plist_array_get_size(node);
        list.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            QVariant v = toQt(plist_array_get_item(node, i), depth + 1, context);
            // The failed child has already set the error text, so it is not set again here.
            if (!v.isValid()) return {};
            list.append(std::move(v));
        }
        return QVariant(list);
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            if (!item) {
                std::free(key);
                break;
            }
            QVariant v = toQt(item, depth + 1, context);
            // The key is copied into a QString before it is freed. From here on each way out of
            // the loop must free the iterator as well.
            const QString k = QString::fromUtf8(key ? key : "");
            std::free(key);
            if (!v.isValid()) {
                std::free(it);
                return {};
            }
            // The map sorts its keys, so the order of the input is lost; if a key occurs twice,
            // the later value stays.
            map.insert(k, std::move(v));
        }
        std::free(it);
        return QVariant(map);
    }
    case PLIST_NONE:
    default: setError(error, QStringLiteral("property list has a value of unknown type")); return {};
    }
}

plist_t bigUnsignedNode(quint64 v) {
    // plist_new_uint() marks every value as signed; the XML reader keeps values
    // above INT64_MAX unsigned.
    const QByteArray xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><integer>" + QByteArray::number(v) +
                           "</integer></plist>";
    plist_t node = nullptr;
    plist_from_xml(xml.constData(), std::uint32_t(xml.size()), &node);
    // Still null if the text could not be parsed; fromQt() passes that on as a failure.
    return node;
}

// The dates written, in order: the ones libplist cannot hold have their real
// value here, to be put into the XML text afterwards.
using DateLog = std::vector<std::optional<QDateTime>>;

// Builds a node the caller owns until it is put into a container. Null means failure: an
// unsupported type, an invalid date or nesting beyond the limit. Each date node made adds exactly
// one entry to dates, in the order of the walk, which writeXmlPropertyList() relies on.
plist_t fromQt(const QVariant& value, int depth, DateLog& dates) {
    if (depth > kMaxDepth) return nullptr;
    switch (value.typeId()) {
    case QMetaType::Bool: return plist_new_bool(value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    // Negative numbers travel as their 64-bit two's complement: -1 becomes 18446744073709551615,
    // which libplist treats as signed again.
    case QMetaType::SChar: return plist_new_uint(std::uint64_t(value.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar: {
        const quint64 v = value.toULongLong();
        // Only values that do not fit a signed 64-bit number take the slower way through XML.
        if (v > quint64(std::numeric_limits<qint64>::max())) return bigUnsignedNode(v);
        return plist_new_uint(v);
    }
    case QMetaType::Double:
    case QMetaType::Float: return plist_new_real(value.toDouble());
    case QMetaType::QString: return plist_new_string(value.toString().toUtf8().constData());
    case QMetaType::QByteArray: {
        const QByteArray b = value.toByteArray();
        return plist_new_data(b.constData(), std::uint64_t(b.size()));
    }
    case QMetaType::QDateTime: {
        const QDateTime d = value.toDateTime();
        if (!d.isValid()) return nullptr;
        const qint64 ms = referenceDate().msecsTo(d.toUTC());
        qint64 sec = ms / 1000, rem = ms % 1000;
        // Division rounds towards zero, but the fraction must not be negative. For 1.5 seconds
        // before 2001, ms = -1500 gives sec = -1 and rem = -500, corrected to sec = -2 and rem =
        // 500.
        if (rem < 0) {
            --sec;
            rem += 1000;
        }
        // libplist 2.2 keeps dates in 32-bit seconds: the ones beyond are
        // given to it saturated and their text is mended afterwards.
        if (sec >= std::numeric_limits<std::int32_t>::max() || sec <= std::numeric_limits<std::int32_t>::min()) {
            // The exact limits count as beyond too, because toQt() reads either limit as a sign of
            // saturation. Their real value goes into the log.
            dates.push_back(d.toUTC());
            return plist_new_date(
                sec > 0 ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<std::int32_t>::min(), 0);
        }
        // The empty entry keeps the log in step with the <date> elements; without it later dates
        // would be written into the wrong places.
        dates.push_back(std::nullopt);
        return plist_new_date(std::int32_t(sec), std::int32_t(rem * 1000));
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        plist_t array = plist_new_array();
        const QVariantList list = value.toList();
        for (const QVariant& v : list) {
            plist_t item = fromQt(v, depth + 1, dates);
            if (!item) {
                // Frees the items appended so far along with the array, so a failure deep down
                // leaves no nodes behind.
                plist_free(array);
                return nullptr;
            }
            // The array owns the item from here on; it must not be freed separately. The same
            // holds for plist_dict_set_item() below.
            plist_array_append_item(array, item);
        }
        return array;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        plist_t dict = plist_new_dict();
        // A hash is turned into a map first, so the entries are written sorted by key and the same
        // content gives the same order each time.
        const QVariantMap map = value.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            plist_t item = fromQt(it.value(), depth + 1, dates);
            if (!item) {
                plist_free(dict);
                return nullptr;
            }
            plist_dict_set_item(dict, it.key().toUtf8().constData(), item);
        }
        return dict;
    }
    default: return nullptr;
    }
}

// Old-style (NeXT/OpenStep) text: "string" or bare word, ( array ), { key = value; },
// <hex data>, with /* */ and // comments.
class OldStyleParser {
public:
    // Keeps a reference to the text, not a copy, so the text must outlive the parser.
    OldStyleParser(const QString& text, bool stringsFile) : text_(text), stringsFile_(stringsFile) {}

    QVariant parseDocument(QString* error) {
        QVariant result;
        skipSpace();
        // A strings file may leave out the outer braces and be a bare run of entries, even an
        // empty one, which gives an empty map. If it does start with '{' it is parsed like any
        // other value.
        if (stringsFile_ && (atEnd() || peek() != u'{')) {
            QVariantMap map;
            if (parseDictBody(&map, /*closing*/ false)) result = QVariant(map);
        } else {
            result = parseValue(0);
            if (result.isValid()) {
                skipSpace();
                // A plain document is exactly one value; only space and comments may follow it.
                if (!atEnd()) result = fail(QStringLiteral("unexpected text after the value"));
            }
        }
        if (!result.isValid() && error) *error = error_;
        return result;
    }

private:
    bool atEnd() const { return pos_ >= text_.size(); }
    QChar peek() const { return text_[pos_]; }

    QVariant fail(const QString& what) {
        // The first error is kept, since it lies closest to the cause; failures reported while
        // returning do not replace it. The line is the number of newlines before pos_ plus one.
        if (error_.isEmpty()) {
            const qsizetype upTo = std::min(pos_, text_.size());
            const qsizetype line = QStringView(text_).left(upTo).count(u'\n') + 1;
            error_ = QStringLiteral("%1 on line %2").arg(what).arg(line);
        }
        return {};
    }

    // Moves past space, byte order marks and comments to the next token. Callers must test atEnd()
    // before peek(), because the text may end here.
    void skipSpace() {
        while (!atEnd()) {
            const QChar c = peek();
            if (c.isSpace() || c == QChar(0xFEFF)) {
                ++pos_;
            } else if (c == u'/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == u'*') {
                const qsizetype close = text_.indexOf(QLatin1String("*/"), pos_ + 2);
                // A block comment that is never closed swallows the rest of the text, so the
                // caller then finds the end.
                pos_ = close < 0 ? text_.size() : close + 2;
            } else if (c == u'/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == u'/') {
                while (!atEnd() && peek() != u'\n' && peek() != u'\r') ++pos_;
            } else {
                break;
            }
        }
    }

    // The slash is a bare character, so a word such as a//b is read whole: comments are recognised
    // only between tokens, where skipSpace() runs.
    static bool isBareChar(QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_' ||
               u == u'$' || u == u'+' || u == u'/' || u == u':' || u == u'.' || u == u'-';
    }

    static int hexValue(QChar c) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9') return u - u'0';
        if (u >= u'a' && u <= u'f') return u - u'a' + 10;
        if (u >= u'A' && u <= u'F') return u - u'A' + 10;
        return -1;
    }

    // Reads one quoted or bare string. On failure the error is set and *out is left unchanged.
    bool parseString(QString* out) {
        skipSpace();
        if (atEnd()) {
            fail(QStringLiteral("missing string at the end"));
            return false;
        }
        const QChar quote = peek();
        if (quote != u'"' && quote != u'\'') {
            const qsizetype start = pos_;
            while (!atEnd() && isBareChar(peek())) ++pos_;
            // A bare word needs at least one character; an empty string has to be written with
            // quotes. This also stops at stray punctuation such as a comma where a value is due.
            if (pos_ == start) {
                fail(QStringLiteral("unexpected character '%1'").arg(peek()));
                return false;
            }
            *out = text_.mid(start, pos_ - start);
            return true;
        }
        ++pos_;
        QString s;
        for (;;) {
            if (atEnd()) {
                fail(QStringLiteral("unterminated string"));
                return false;
            }
            const QChar c = text_[pos_++];
            // Only the quote that opened the string closes it, so the other kind may stand inside
            // unescaped.
            if (c == quote) break;
            if (c != u'\\') {
                s.append(c);
                continue;
            }
            if (atEnd()) {
                fail(QStringLiteral("unterminated string"));
                return false;
            }
            const QChar e = text_[pos_++];
            switch (e.unicode()) {
            case u'n': s.append(u'\n'); break;
            case u't': s.append(u'\t'); break;
            case u'r': s.append(u'\r'); break;
            case u'a': s.append(QChar(7)); break;
            case u'b': s.append(QChar(8)); break;
            case u'f': s.append(QChar(12)); break;
            case u'v': s.append(QChar(11)); break;
            case u'U':
            case u'u': {
                char16_t v = 0;
                int n = 0;
                // Takes up to four hexadecimal digits and accepts fewer: \U00e9 gives 0xE9. The
                // result is one UTF-16 unit, so a character beyond that range needs two escapes,
                // one for each surrogate.
                for (; n < 4 && !atEnd() && hexValue(peek()) >= 0; ++n) v = char16_t(v * 16 + hexValue(text_[pos_++]));
                if (n == 0) {
                    fail(QStringLiteral("bad \\U escape"));
                    return false;
                }
                s.append(QChar(v));
                break;
            }
            default:
                if (e >= u'0' && e <= u'7') {
                    int v = e.unicode() - u'0';
                    // Up to three octal digits, the first already read: \101 gives 1, then 8, then
                    // 65, the letter A. The mask keeps the result within a byte, so \777 = 511
                    // becomes 255.
                    for (int n = 1; n < 3 && !atEnd() && peek() >= u'0' && peek() <= u'7'; ++n)
                        v = v * 8 + (text_[pos_++].unicode() - u'0');
                    s.append(QChar(char16_t(v & 0xFF)));
                } else {
                    s.append(e); // \" \\ \' and any other character stand for themselves
                }
            }
        }
        *out = s;
        return true;
    }

    // Reads entries into the map up to the closing brace, which it consumes, or up to the end of
    // the text when closing is false. In the first form the opening brace must already have been
    // read.
    bool parseDictBody(QVariantMap* map, bool closing) {
        for (;;) {
            skipSpace();
            if (atEnd()) {
                if (closing) {
                    fail(QStringLiteral("missing '}'"));
                    return false;
                }
                return true;
            }
            if (peek() == u'}') {
                if (!closing) {
                    fail(QStringLiteral("unexpected '}'"));
                    return false;
                }
                ++pos_;
                return true;
            }
            QString key;
            if (!parseString(&key)) return false;
            skipSpace();
            if (!atEnd() && peek() == u';' && stringsFile_) { // "key"; stands for "key" = "key";
                ++pos_;
                map->insert(key, key);
                continue;
            }
            if (atEnd() || peek() != u'=') {
                fail(QStringLiteral("missing '=' after \"%1\"").arg(key));
                return false;
            }
            ++pos_;
            // This method has no depth argument, so the level comes through depth_, which
            // parseValue() sets before entering a body.
            QVariant value = parseValue(depth_);
            if (!value.isValid()) return false;
            // A key that occurs again replaces the earlier value.
            map->insert(key, value);
            skipSpace();
            // The semicolon may be missing after the last entry, before '}' or the end of the
            // text, but not between two entries.
            if (!atEnd() && peek() == u';') {
                ++pos_;
            } else if (!(atEnd() || peek() == u'}')) {
                fail(QStringLiteral("missing ';' after the value of \"%1\"").arg(key));
                return false;
            }
        }
    }

    // Reads one value, choosing by its first character: a dictionary, an array, data or otherwise
    // a string. Nested values come back here with a greater depth, so the limit bounds the
    // recursion of both containers.
    QVariant parseValue(int depth) {
        skipSpace();
        if (atEnd()) return fail(QStringLiteral("missing value at the end"));
        if (depth >= kMaxDepth)
            return fail(QStringLiteral("property list nested deeper than %1 levels").arg(kMaxDepth));
        const QChar c = peek();
        if (c == u'{') {
            ++pos_;
            // Saved and put back so that entries after a nested dictionary see their own level
            // again: in {a={b=c;};d=e;} depth_ goes 1, 2 and back to 1.
            const int saved = depth_;
            depth_ = depth + 1;
            QVariantMap map;
            const bool ok = parseDictBody(&map, true);
            depth_ = saved;
            return ok ? QVariant(map) : QVariant();
        }
        if (c == u'(') {
            ++pos_;
            QVariantList list;
            for (;;) {
                skipSpace();
                if (atEnd()) return fail(QStringLiteral("missing ')'"));
                if (peek() == u')') {
                    ++pos_;
                    break;
                }
                QVariant v = parseValue(depth + 1);
                if (!v.isValid()) return {};
                list.append(std::move(v));
                skipSpace();
                // A comma after the last item is allowed: (a, b,) gives two items, because the
                // loop then meets the ')'. An empty place as in (a,,b) fails, since no value
                // starts with a comma.
                if (!atEnd() && peek() == u',') ++pos_;
                else if (atEnd() || peek() != u')') return fail(QStringLiteral("missing ',' in an array"));
            }
            return QVariant(list);
        }
        if (c == u'<') {
            ++pos_;
            QByteArray data;
            // Holds the first digit of a pair, or -1 between pairs. Digits may be split by space
            // or comments: <0f a1> gives 0 * 16 + 15 = 15 and 10 * 16 + 1 = 161.
            int high = -1;
            for (;;) {
                skipSpace();
                if (atEnd()) return fail(QStringLiteral("missing '>'"));
                const QChar h = text_[pos_++];
                if (h == u'>') break;
                const int v = hexValue(h);
                if (v < 0) return fail(QStringLiteral("bad character in data"));
                if (high < 0) high = v;
                else {
                    data.append(char(high * 16 + v));
                    high = -1;
                }
            }
            if (high >= 0) return fail(QStringLiteral("odd number of digits in data"));
            // Empty data <> is answered as empty but not null, as toQt() does for the other
            // formats.
            return QVariant(data.isNull() ? QByteArray("") : data);
        }
        QString s;
        if (!parseString(&s)) return {};
        // This format has no numbers or dates, so 5 comes back as the text "5".
        return QVariant(s);
    }

    const QString& text_;
    bool stringsFile_;
    qsizetype pos_ = 0;
    int depth_ = 0;
    QString error_;
};

// Decides by the first character outside space and comments. Only '{' and '(' count, so a text
// holding a lone string or data is not recognised and goes on to the XML reader.
bool looksLikeOldStyle(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text[i];
        if (c.isSpace() || c == QChar(0xFEFF)) {
            ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            const qsizetype close = text.indexOf(QLatin1String("*/"), i + 2);
            if (close < 0) return false;
            i = close + 2;
            continue;
        }
        if (c == u'/' && i + 1 < n && text[i + 1] == u'/') {
            while (i < n && text[i] != u'\n') ++i;
            continue;
        }
        return c == u'{' || c == u'(';
    }
    return false;
}

} // namespace

// Tries a byte order mark first, then guesses UTF-16 from NUL bytes, and takes everything else as
// UTF-8.
QString decodePropertyListText(const QByteArray& bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    auto utf16 = [&](qsizetype from, bool bigEndian) {
        QString s;
        s.reserve((n - from) / 2);
        // Takes whole pairs only, so an odd byte at the end is dropped rather than read beyond.
        for (qsizetype i = from; i + 1 < n; i += 2)
            s.append(QChar(char16_t(bigEndian ? (b[i] << 8) | b[i + 1] : (b[i + 1] << 8) | b[i])));
        return s;
    };
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return QString::fromUtf8(bytes.constData() + 3, n - 3);
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) return utf16(2, false);
    if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) return utf16(2, true);
    if (n >= 2 && std::memchr(b, 0, std::size_t(n)) != nullptr) {
        // UTF-16 without a byte order mark: ASCII characters put their NUL
        // bytes on the even (big-endian) or odd (little-endian) offsets.
        qsizetype evenZeros = 0, oddZeros = 0;
        // A '{' is 7B 00 in little-endian order, with its zero at offset 1. The larger count
        // decides, and a tie is read as little-endian.
        for (qsizetype i = 0; i < n; ++i)
            if (b[i] == 0) ++((i % 2) ? oddZeros : evenZeros);
        return utf16(0, evenZeros > oddZeros);
    }
    return QString::fromUtf8(bytes);
}

QVariant readOldStylePropertyList(const QString& text, QString* error, bool stringsFile) {
    return OldStyleParser(text, stringsFile).parseDocument(error);
}

QVariant readPropertyList(const QByteArray& bytes, QString* error, qsizetype maxBytes) {
    // The second limit holds whatever maxBytes says, because libplist takes lengths as 32-bit
    // numbers and the casts below would cut a larger one short.
    if (bytes.size() > maxBytes || bytes.size() > qsizetype(std::numeric_limits<std::uint32_t>::max())) {
        setError(
            error,
            QStringLiteral("property list of %1 bytes is larger than the limit of %2").arg(bytes.size()).arg(maxBytes));
        return {};
    }
    if (bytes.isEmpty()) {
        setError(error, QStringLiteral("property list is empty"));
        return {};
    }
    const bool binary = bytes.startsWith("bplist00");
    ReadContext context;
    QString convertError;
    context.error = &convertError;
    if (binary) {
        const QString problem = checkBinaryStructure(bytes, kMaxDepth, &context.binaryFarDates);
        if (!problem.isEmpty()) {
            setError(error, problem);
            return {};
        }
    } else {
        // Text without either XML marker may be old-style. UTF-16 input also lands here, since its
        // letters are split by NUL bytes; if the decoded text is not old-style, the NUL test below
        // refuses it.
        if (!bytes.contains("<?xml") && !bytes.contains("<plist")) {
            const QString text = decodePropertyListText(bytes);
            if (looksLikeOldStyle(text)) return readOldStylePropertyList(text, error);
        }
        // XML has no NUL character; libplist would read the text around one
        // into garbled strings.
        if (bytes.contains('\0')) {
            setError(error, QStringLiteral("not a readable XML property list (it holds a NUL byte)"));
            return {};
        }
        // Also fills xmlDates, so the scan has to run before the dates are compared further down.
        if (scanXml(bytes, kMaxDepth, &context.xmlDates) > kMaxDepth) {
            setError(error, QStringLiteral("property list nested deeper than %1 levels").arg(kMaxDepth));
            return {};
        }
    }

    plist_t root = nullptr;
    if (binary) plist_from_bin(bytes.constData(), std::uint32_t(bytes.size()), &root);
    else plist_from_xml(bytes.constData(), std::uint32_t(bytes.size()), &root);
    // Takes ownership at once so that every return below frees the tree; a null root is fine, as
    // the deleter is not run for it.
    PlistPtr owner(root);
    if (!root) {
        setError(error, binary ? QStringLiteral("not a readable binary property list")
                               : QStringLiteral("not a readable XML property list"));
        return {};
    }
    // Compares counts before any text is used by position. Binary input leaves xmlDates empty and
    // relies on binaryFarDates instead.
    if (!context.xmlDates.isEmpty()) context.xmlDatesAligned = countDates(root, 0) == context.xmlDates.size();
    QVariant v = toQt(root, 0, context);
    if (!v.isValid())
        setError(error, convertError.isEmpty() ? QStringLiteral("property list could not be read") : convertError);
    return v;
}

QVariant readPropertyListFile(const QString& path, QString* error, qsizetype maxBytes) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("cannot open %1: %2").arg(path, f.errorString()));
        return {};
    }
    // Refused by size before anything is read, so a huge file costs no memory.
    if (f.size() > maxBytes) {
        setError(
            error,
            QStringLiteral("property list of %1 bytes is larger than the limit of %2").arg(f.size()).arg(maxBytes));
        return {};
    }
    // Read what the file holds: asked for the whole limit, QIODevice sets
    // aside a buffer of the limit's size first.
    const QByteArray bytes = f.read(std::min<qint64>(f.size(), maxBytes) + 1);
    // The limit is checked again on what was really read: a file exactly at the limit that has
    // grown since size() yields one byte too many and is refused.
    return readPropertyList(bytes, error, maxBytes);
}

// Answers empty bytes on failure, when the value holds something fromQt() cannot express or
// libplist gives no text.
QByteArray writeXmlPropertyList(const QVariant& value) {
    DateLog dates;
    PlistPtr root(fromQt(value, 0, dates));
    if (!root) return {};
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    if (!xml) return {};
    // Copied because the text belongs to libplist and has to be released by its own function.
    QByteArray out(xml, qsizetype(length));
    plist_to_xml_free(xml);
    // Dates libplist could not hold get their real text; <date> elements come
    // out in the order their nodes were made (text values are escaped, so
    // the tag cannot stand inside one).
    if (std::any_of(dates.begin(), dates.end(), [](const auto& d) { return d.has_value(); })) {
        qsizetype from = 0;
        for (const std::optional<QDateTime>& d : dates) {
            // The nth <date> element belongs to the nth entry of dates, so even entries without a
            // value must move the search on.
            const qsizetype open = out.indexOf("<date>", from);
            if (open < 0) break;
            const qsizetype close = out.indexOf("</date>", open);
            if (close < 0) break;
            if (d) {
                const QByteArray text = formatDateText(*d);
                // The 6 is the length of "<date>", so only the text between the tags is replaced.
                // The search then continues behind the new text, whose length may differ from the
                // old one.
                out.replace(open + 6, close - open - 6, text);
                from = open + 6 + text.size();
            } else {
                from = close;
            }
        }
    }
    return out;
}

// Goes the same way as writeXmlPropertyList() through fromQt(), and likewise answers empty bytes
// on failure.
QByteArray writeBinaryPropertyList(const QVariant& value) {
    DateLog dates;
    PlistPtr root(fromQt(value, 0, dates));
    if (!root) return {};
    char* bin = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root.get(), &bin, &length);
    if (!bin) return {};
    QByteArray out(bin, qsizetype(length));
    plist_to_bin_free(bin);
    return out;
}

} // namespace platform
