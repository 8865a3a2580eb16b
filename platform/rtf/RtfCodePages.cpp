// Code pages of RTF text: Windows 1252 and Mac Roman from tables, every other
// code page through ICU converters (cached per thread).
#include "platform/rtf/Rtf.h"
#include "platform/rtf/RtfInternal.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <memory>
#include <unordered_map>

namespace platform::rtf {

namespace {

// Kept by hand: eight code points to a row.
// clang-format off
// 0x80..0x9F of Windows 1252 (undefined positions map to the C1 control).
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// 0x80..0xFF of Mac OS Roman.
const char16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};
// clang-format on

// Bytes below 0x80 are ASCII; high covers 0x80 .. 0x80 + count - 1; the rest
// (1252 only) is Latin-1.
void decodeTableInto(const char* bytes, qsizetype n, const char16_t* high, int count, char16_t* d)
{
    for (qsizetype i = 0; i < n; ++i) {
        // The cast matters where char is signed: a byte above 0x7F would come out negative, miss
        // the table and widen to a wrong character. With the 1252 table (count 32), 0x93 reads
        // entry 0x13, U+201C, while 0xE9 lies past 0x9F and stays U+00E9.
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        d[i] = (c >= 0x80 && c < 0x80 + count) ? high[c - 0x80] : char16_t(c);
    }
}

QString decodeTable(const QByteArray& bytes, const char16_t* high, int count)
{
    QString out;
    out.resize(bytes.size());
    decodeTableInto(bytes.constData(), bytes.size(), high, count, reinterpret_cast<char16_t*>(out.data()));
    return out;
}

// ICU names to try for a code page, best first.
std::vector<const char*> icuNames(int cp, std::string& scratch1, std::string& scratch2)
{
    switch (cp) {
    case 10000: return {"macintosh"};
    case 10001: return {"windows-932"};  // Mac Japanese: Shift-JIS plus a few single bytes
    case 10002: return {"windows-950"};
    case 10003: return {"windows-949"};
    case 10004: return {"x-mac-arabic", "windows-1256"};
    case 10005: return {"x-mac-hebrew", "windows-1255"};
    case 10006: return {"x-mac-greek"};
    case 10007: return {"x-mac-cyrillic"};
    case 10008: return {"windows-936"};
    case 10021: return {"windows-874"};
    case 10029: return {"x-mac-centraleurroman"};
    case 10079: return {"x-mac-icelandic", "macintosh"};
    case 10081: return {"x-mac-turkish"};
    case 10082: return {"x-mac-croatian", "macintosh"};
    case 1361: return {"johab", "windows-949"};
    default: break;
    }
    // Other numbers are tried as a Windows name and then as a "cp" name: 437 gives "windows-437",
    // then "cp437". The pointers lead into the caller's two strings, which must stay alive and
    // unchanged as long as the list is in use.
    scratch1 = "windows-" + std::to_string(cp);
    scratch2 = "cp" + std::to_string(cp);
    return {scratch1.c_str(), scratch2.c_str()};
}

// Bytes that are no character of the code page (a lead byte without its
// trail byte, say) become U+FFFD. ICU's own substitute is U+001A for some
// converters, an invisible control character.
void toUnicodeReplacement(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                          UConverterCallbackReason reason, UErrorCode* err)
{
    if (reason > UCNV_IRREGULAR)
        return;  // reset, close, clone: nothing to write
    static const UChar kReplacement = 0xFFFD;
    *err = U_ZERO_ERROR;
    // The error that led to this call arrives in err. It is cleared first because ICU functions do
    // nothing on a failed status, and a status left failed would end the conversion at the bad
    // bytes.
    ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, err);
}

// Owns the converters it hands out and closes them when its thread ends. A converter carries the
// state of the text it is reading, so two threads must not share one; decodeCodePage() keeps one
// cache per thread.
struct ConverterCache {
    std::unordered_map<int, UConverter*> converters;
    ~ConverterCache()
    {
        for (auto& [cp, conv] : converters)
            if (conv)
                ucnv_close(conv);
    }
    UConverter* get(int cp)
    {
        auto it = converters.find(cp);
        if (it != converters.end())
            return it->second;
        // These back the names icuNames() builds, so they are declared outside the loop that reads
        // the names.
        std::string s1, s2;
        UConverter* conv = nullptr;
        for (const char* name : icuNames(cp, s1, s2)) {
            UErrorCode err = U_ZERO_ERROR;
            conv = ucnv_open(name, &err);
            if (U_SUCCESS(err) && conv) {
                ucnv_setToUCallBack(conv, toUnicodeReplacement, nullptr, nullptr, nullptr, &err);
                break;
            }
            conv = nullptr;
        }
        // A failure is stored too, as null: a code page ICU does not know costs its open attempts
        // once per thread, and later calls get the null from the map.
        converters.emplace(cp, conv);
        return conv;
    }
};

QString decodeIcu(UConverter* conv, const QByteArray& bytes)
{
    ucnv_resetToUnicode(conv);
    QString out;
    // Room for two UTF-16 units per byte and four to spare (10 bytes: 24 units). If that were too
    // little, ICU would report an error and the fallback below would take over.
    out.resize(bytes.size() * 2 + 4);
    UErrorCode err = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(conv, reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), bytes.constData(),
                                    int32_t(bytes.size()), &err);
    // Text that ICU cannot convert is read again as Windows 1252, so that it shows up in some form
    // and is not lost.
    if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING)
        return decodeTable(bytes, kCp1252High, 32);
    out.resize(n);
    return out;
}

}  // namespace

int codePageForCharset(int charset)
{
    // Maps the number of \fcharset to a code page. The -1 for other charsets is no code page: the
    // reader tests for values above zero and then takes the document's own.
    switch (charset) {
    case 0: return 1252;
    case 2: return 1252;  // symbol fonts: keep the bytes as Latin-1-ish characters
    case 77: return 10000;
    case 78: return 10001;
    case 79: return 10003;
    case 80: return 10008;
    case 81: return 10002;
    case 83: return 10005;
    case 84: return 10004;
    case 85: return 10006;
    case 86: return 10081;
    case 87: return 10021;
    case 88: return 10029;
    case 89: return 10007;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    case 255: return 850;
    default: return -1;  // 1 (default) and unknown values: the document's code page
    }
}

bool isMultiByteCodePage(int cp)
{
    switch (cp) {
    case 932:
    case 936:
    case 949:
    case 950:
    case 1361:
    case 10001:
    case 10002:
    case 10003:
    case 10008: return true;
    default: return false;
    }
}

void decodeTableCodePage(int codePage, const char* bytes, qsizetype n, char16_t* out)
{
    // Mirrors the choice decodeCodePage() makes for its two table code pages. Anything but 10000
    // is read as 1252 here, so callers check isTableCodePage() first.
    const char16_t* high = codePage == 10000 ? kMacRomanHigh : kCp1252High;
    const int count = codePage == 10000 ? 128 : 32;
    qsizetype i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time while they are ASCII.
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        // The mask has a bit for each byte with its top bit set. One such byte sends its block of
        // 16 through the table; the next block gets the fast path again.
        if (_mm_movemask_epi8(v) != 0) {
            decodeTableInto(bytes + i, 16, high, count, out + i);
            continue;
        }
        // Interleaving with zero bytes widens ASCII to UTF-16: 0x41 and 0x00 make the unit 0x0041.
        // The low eight bytes go to out + i, the high eight to out + i + 8.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(v, zero));
    }
#endif
    // What is left: fewer than 16 bytes after the SSE2 loop (40 bytes are two blocks and a rest of
    // 8), or the whole input without it.
    decodeTableInto(bytes + i, n - i, high, count, out + i);
}

QString decodeCodePage(int codePage, const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    if (codePage == 1252 || codePage <= 0)
        return decodeTable(bytes, kCp1252High, 32);
    if (codePage == 10000)
        return decodeTable(bytes, kMacRomanHigh, 128);
    if (codePage == 65001)
        return QString::fromUtf8(bytes);
    thread_local ConverterCache cache;
    UConverter* conv = cache.get(codePage);
    if (!conv)
        return decodeTable(bytes, kCp1252High, 32);
    if (codePage == 10001) {
        // Mac Japanese differs from Shift-JIS in a few single bytes.
        QString out;
        QByteArray chunk;
        // Converts what has gathered so far. It has to run before a special character is added, or
        // that character would overtake the text in front of it.
        auto flush = [&] {
            out += decodeIcu(conv, chunk);
            chunk.clear();
        };
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(bytes[i]);
            const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
            // A lead byte takes its trail byte along unseen, since a trail byte may have the value
            // of a special one: in 0x83 0x80 the 0x80 is half a character, not a backslash. A lead
            // byte at the very end has no partner and goes to ICU alone.
            if (lead && i + 1 < bytes.size()) {
                chunk.append(bytes[i]);
                chunk.append(bytes[++i]);
                continue;
            }
            char16_t special = 0;
            switch (c) {
            case 0x80: special = 0x005C; break;
            case 0xA0: special = 0x00A0; break;
            case 0xFD: special = 0x00A9; break;
            case 0xFE: special = 0x2122; break;
            case 0xFF: special = 0x2026; break;
            default: break;
            }
            if (special) {
                flush();
                out += QChar(special);
            } else {
                chunk.append(char(c));
            }
        }
        flush();
        return out;
    }
    return decodeIcu(conv, bytes);
}

}  // namespace platform::rtf
