// RTF reader: one pass over the bytes with a stack of group states. Text is
// gathered into runs that share one character format and appended per run;
// paragraph attributes are applied when the paragraph ends.
//
// Speed: the document is built directly, in time linear in its size (see
// DocumentBuilder), and the reader keeps its own share small. Control words
// are found in an open-addressing table; text in Windows 1252 and Mac Roman
// is decoded straight into the run buffer; the run's format is compared only
// after something may have changed it; paragraphs that keep their formats go
// into one run with paragraph separators; character formats are made once
// per thread and handed out with their hash already worked out.
#include "platform/rtf/DocumentBuilder.h"
#include "platform/rtf/Rtf.h"
#include "platform/rtf/RtfInternal.h"

#include <QHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <map>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::rtf {

namespace {

// Where text goes at the moment. The value is part of State and is copied when a group opens, so
// an inner group keeps writing to the outer destination until a control word gives it another.
// addBytes(), emitText() and finishDestination() branch on it.
enum class Dest : quint8 {
    Body,
    Skip,
    FontTable,
    ColorTable,
    Info,
    InfoText,
    FieldInst,
    Attachment,
    Picture,
    Background,
    ShapeName,
    ShapeValue,
    Shape,      // the instance of a shape in the text (a floating picture, a text box)
    ShapeText,  // a text box's own text: only its pictures are taken, at the shape's anchor
};

enum class InfoField : quint8 { None, Comment, Title, Author };

// Underline words, in the order of CharProps::underline. The first group maps
// onto a Qt style exactly; the others keep their word as a property.
struct UnderlineWordInfo {
    const char* word;
    QTextCharFormat::UnderlineStyle style;
};
// CharProps::underline is an index into this table, and index 0 stands for no underline. The
// position of a row therefore matters to makeFormat() and to kFirstPropertyUnderline.
const UnderlineWordInfo kUnderlines[] = {
    {"", QTextCharFormat::NoUnderline},
    {"ul", QTextCharFormat::SingleUnderline},
    {"uld", QTextCharFormat::DotLine},
    {"uldash", QTextCharFormat::DashUnderline},
    {"uldashd", QTextCharFormat::DashDotLine},
    {"uldashdd", QTextCharFormat::DashDotDotLine},
    {"ulwave", QTextCharFormat::WaveUnderline},
    // kept as a property from here on
    {"uldb", QTextCharFormat::SingleUnderline},
    {"ulth", QTextCharFormat::SingleUnderline},
    {"ulw", QTextCharFormat::SingleUnderline},
    {"ulthd", QTextCharFormat::DotLine},
    {"ulthdash", QTextCharFormat::DashUnderline},
    {"ulthdashd", QTextCharFormat::DashDotLine},
    {"ulthdashdd", QTextCharFormat::DashDotDotLine},
    {"ulldash", QTextCharFormat::DashUnderline},
    {"ulthldash", QTextCharFormat::DashUnderline},
    {"ulhwave", QTextCharFormat::WaveUnderline},
    {"ululdbwave", QTextCharFormat::WaveUnderline},
};
constexpr int kFirstPropertyUnderline = 7;
constexpr int kUnderlineCount = int(sizeof(kUnderlines) / sizeof(kUnderlines[0]));

// The font of the information group until it names one: its texts (title,
// author, the comment that holds the window state) are in the document's
// code page, whatever font the body starts with.
constexpr int kDocumentFont = INT_MIN + 1;

// Character attributes as the control words give them, with font and colours as numbers of the
// document's own tables. Runs are split by comparing these, so an attribute added here takes part
// in that by itself, through the defaulted comparison; resolvedFormat() has to carry it into
// FormatKey as well.
struct CharProps {
    int font = -1;  // -1: the default font
    int size = 24;  // half points
    int fg = 0, bg = 0, ulc = 0, strikec = 0;
    int up = 0;        // half points
    int expnd = 0;     // twips
    int kerning = -1;  // -1: not given
    int href = -1;     // index into Reader::hrefs_
    quint8 underline = 0;
    quint8 vertical = 0;  // 1 super, 2 sub
    bool bold = false, italic = false, strike = false, strikeDouble = false, shadow = false;
    bool operator==(const CharProps&) const = default;
};

// Character attributes with the font and colours resolved: what a format is
// made of, whatever the tables of the document.
struct FormatKey {
    int fontId = 0;
    int size = 24, up = 0, expnd = 0, kerning = -1;
    QRgb ulc = 0, strikec = 0, fg = 0, bg = 0;
    // Says which of the four colours were given at all. The value 0 in a colour field cannot say
    // so by itself, and makeFormat() leaves a property out when its bit is clear.
    quint8 validColors = 0;  // bits: ulc, strikec, fg, bg
    quint8 underline = 0, vertical = 0;
    bool bold = false, italic = false, strike = false, strikeDouble = false, shadow = false;
    bool operator==(const FormatKey&) const = default;
};

// Hashes a FormatKey for the shared format map. Two fields go into one 64-bit value and are
// stirred in together, which takes five rounds for the whole key.
struct FormatKeyHash {
    size_t operator()(const FormatKey& k) const noexcept
    {
        quint64 h = quint64(quint32(k.fontId)) * 0x9E3779B97F4A7C15ULL;
        const auto mix = [&h](quint64 v) {
            h = (h ^ v) * 0xFF51AFD7ED558CCDULL;
            h ^= h >> 32;
        };
        mix(quint32(k.size) | quint64(quint32(k.up)) << 32);
        // Signed fields pass through quint32 before they are widened. An expnd of -20 becomes
        // 0xFFFFFFEC and stays in the lower half; widened directly, its sign bits would cover the
        // kerning value above it.
        mix(quint32(k.expnd) | quint64(quint32(k.kerning)) << 32);
        mix(k.ulc | quint64(k.strikec) << 32);
        mix(k.fg | quint64(k.bg) << 32);
        mix(k.validColors | quint64(k.underline) << 8 | quint64(k.vertical) << 16 | quint64(k.bold) << 24 |
            quint64(k.italic) << 25 | quint64(k.strike) << 26 | quint64(k.strikeDouble) << 27 |
            quint64(k.shadow) << 28);
        return size_t(h);
    }
};

// Fonts and character formats met while reading, kept per thread from one
// document to the next: notes name the same few fonts and formats again.
struct SharedFormats {
    struct Font {
        QString name;
        FontFace face;
    };
    // Ids start at 1 so that 0 can mean "no named font" in FontEntry and FormatKey. Id 1 is
    // fonts[0].
    QHash<QString, int> fontIds;  // name -> index into fonts + 1
    std::vector<Font> fonts;
    // The keys hold shared font ids and real colours, not table numbers of one document, which is
    // what lets the next document on this thread use the formats again.
    std::unordered_map<FormatKey, QTextCharFormat, FormatKeyHash> formats;

    static SharedFormats& forThisThread()
    {
        thread_local SharedFormats shared;
        return shared;
    }
    // Called between documents only: font ids stay valid while one is read.
    void limit()
    {
        // The three are emptied together because the format keys contain ids into fonts. If fonts
        // alone were cleared, a new font could get an old id and be given the formats of another
        // font.
        if (fonts.size() > 1024 || formats.size() > 8192) {
            fontIds.clear();
            fonts.clear();
            formats.clear();
        }
    }
    int fontId(const QString& name)
    {
        if (name.isEmpty())
            return 0;
        if (auto it = fontIds.constFind(name); it != fontIds.constEnd())
            return *it;
        // The name is resolved to a family, weight and slant once and then kept. The size after
        // the push is the new font's index plus one, which is the id.
        fonts.push_back({name, fontFaceForPostScriptName(name)});
        fontIds.insert(name, int(fonts.size()));
        return int(fonts.size());
    }
};

struct TabStop {
    int twips;
    QTextOption::TabType type;
    bool operator==(const TabStop&) const = default;
};

// Paragraph attributes as read, with distances in twips. In makeBlockFormat() a zero margin,
// indent or spacing sets no property, while deftab uses -1 for "not given" because 0 is a value of
// its own there.
struct ParaProps {
    QList<TabStop> tabs;
    int li = 0, ri = 0, fi = 0, sb = 0, sa = 0, sl = 0, leading = 0, deftab = -1;
    quint8 align = 0;      // 0 natural, 1 left, 2 right, 3 centre, 4 justified
    quint8 direction = 0;  // 0 natural, 1 ltr, 2 rtl
    quint8 nextTab = 0;    // kind of the next \tx: 0 left, 1 right, 2 centre, 3 decimal
    bool slmult = false;
    bool operator==(const ParaProps&) const = default;
};

// What one open group has in effect. run() pushes a copy for '{' and drops it for '}', so a change
// made inside a group ends with the group and the outer values are back without being restored one
// by one.
struct State {
    CharProps chr;
    ParaProps para;
    Dest dest = Dest::Body;
    InfoField infoField = InfoField::None;
    quint8 uc = 1;
    // True in the group that set its destination, false in the groups inside it that inherit it.
    // Without the difference, the first inner '}' would already finish a font table or a picture.
    bool ownsDest = false;
    bool inShapeResult = false;  // in what stands for a shape whose text gave its pictures
};

struct FontEntry {
    QByteArray raw;  // bytes of the name not yet decoded
    QString text;    // the name decoded so far
    QString name;
    int fontId = 0;  // of the name among the fonts met on this thread; 0: none
    int charset = -1;
    int codePage = -1;
    // Set once the name is taken over. Later calls of finishFontEntry() with nothing new gathered
    // then leave the name alone and do not replace it with an empty one.
    bool done = false;
};

// Kept by hand: the keywords in groups, several to a line.
// clang-format off
enum Kw : quint16 {
    K_unknown,
    // document
    K_rtf, K_ansi, K_mac, K_pc, K_pca, K_ansicpg, K_deff, K_paperw, K_paperh, K_margl, K_margr, K_vieww, K_viewh,
    // destinations
    K_fonttbl, K_colortbl, K_info, K_doccomm, K_title, K_author, K_field, K_fldinst, K_fldrslt,
    K_NeXTGraphic, K_pict, K_background, K_sn, K_sv, K_shppict, K_skipdest,
    // font and colour tables
    K_f, K_fcharset, K_cpg, K_red, K_green, K_blue,
    // characters
    K_plain, K_fs, K_b, K_i, K_ulnone, K_ulword, K_strike, K_striked, K_cf, K_cb, K_highlight, K_ulc, K_strikec,
    // The order of this group matters: handleWord() takes K_plain to K_shad as the words that
    // change the character format. A new character word outside that range would change the state
    // without syncRunProps() looking at it.
    K_super, K_sub, K_nosupersub, K_up, K_dn, K_expnd, K_expndtw, K_kerning, K_shad,
    // paragraphs
    K_pard, K_par, K_sect, K_page, K_line, K_tab, K_ql, K_qr, K_qc, K_qj, K_qnatural, K_li, K_ri, K_fi, K_sb, K_sa,
    K_sl, K_slmult, K_slleading, K_tx, K_tb, K_tqr, K_tqc, K_tqdec, K_pardeftab, K_rtlpar, K_ltrpar,
    K_pardirnatural, K_cell, K_row,
    // special characters
    K_u, K_uc, K_bin, K_emdash, K_endash, K_emspace, K_enspace, K_qmspace, K_bullet, K_lquote, K_rquote,
    K_ldblquote, K_rdblquote, K_zwj, K_zwnj, K_ltrmark, K_rtlmark,
    // attachments and pictures
    K_width, K_height, K_pngblip, K_jpegblip, K_picwgoal, K_pichgoal, K_picw, K_pich,
    K_emfblip, K_wmetafile, K_macpict, K_pmmetafile, K_dibitmap, K_wbitmap, K_shpinst, K_shprslt, K_shptxt,
};
// clang-format on

// Control words to keywords: an open-addressing table probed with a hash
// of the word, filled once.
class KeywordTable {
public:
    KeywordTable()
    {
        // Kept by hand: control words and their keywords, several to a line.
        // clang-format off
        static const std::pair<const char*, int> words[] = {
            {"rtf", K_rtf}, {"ansi", K_ansi}, {"mac", K_mac}, {"pc", K_pc}, {"pca", K_pca},
            {"ansicpg", K_ansicpg}, {"deff", K_deff}, {"paperw", K_paperw}, {"paperh", K_paperh},
            {"margl", K_margl}, {"margr", K_margr}, {"vieww", K_vieww}, {"viewh", K_viewh},
            {"fonttbl", K_fonttbl}, {"colortbl", K_colortbl}, {"info", K_info}, {"doccomm", K_doccomm},
            {"title", K_title}, {"author", K_author}, {"field", K_field}, {"fldinst", K_fldinst},
            {"fldrslt", K_fldrslt}, {"NeXTGraphic", K_NeXTGraphic}, {"pict", K_pict},
            {"background", K_background}, {"sn", K_sn}, {"sv", K_sv}, {"shppict", K_shppict},
            {"f", K_f}, {"fcharset", K_fcharset}, {"cpg", K_cpg}, {"red", K_red}, {"green", K_green},
            {"blue", K_blue}, {"plain", K_plain}, {"fs", K_fs}, {"b", K_b}, {"i", K_i},
            {"ulnone", K_ulnone}, {"strike", K_strike}, {"striked", K_striked}, {"cf", K_cf}, {"cb", K_cb},
            {"highlight", K_highlight}, {"chcbpat", K_cb}, {"ulc", K_ulc}, {"strikec", K_strikec},
            {"super", K_super}, {"sub", K_sub}, {"nosupersub", K_nosupersub}, {"up", K_up}, {"dn", K_dn},
            {"expnd", K_expnd}, {"expndtw", K_expndtw}, {"kerning", K_kerning}, {"shad", K_shad},
            {"pard", K_pard}, {"par", K_par}, {"sect", K_sect}, {"page", K_page}, {"line", K_line},
            {"tab", K_tab}, {"ql", K_ql}, {"qr", K_qr}, {"qc", K_qc}, {"qj", K_qj}, {"qnatural", K_qnatural},
            {"li", K_li}, {"ri", K_ri}, {"fi", K_fi}, {"sb", K_sb}, {"sa", K_sa}, {"sl", K_sl},
            {"slmult", K_slmult}, {"slleading", K_slleading}, {"tx", K_tx}, {"tb", K_tb}, {"tqr", K_tqr},
            {"tqc", K_tqc}, {"tqdec", K_tqdec}, {"pardeftab", K_pardeftab}, {"rtlpar", K_rtlpar},
            {"ltrpar", K_ltrpar}, {"pardirnatural", K_pardirnatural}, {"cell", K_cell}, {"nestcell", K_cell},
            {"row", K_row}, {"nestrow", K_row}, {"u", K_u}, {"uc", K_uc}, {"bin", K_bin},
            {"emdash", K_emdash}, {"endash", K_endash}, {"emspace", K_emspace}, {"enspace", K_enspace},
            {"qmspace", K_qmspace}, {"bullet", K_bullet}, {"lquote", K_lquote}, {"rquote", K_rquote},
            {"ldblquote", K_ldblquote}, {"rdblquote", K_rdblquote}, {"zwj", K_zwj}, {"zwnj", K_zwnj},
            {"ltrmark", K_ltrmark}, {"rtlmark", K_rtlmark}, {"width", K_width}, {"height", K_height},
            {"pngblip", K_pngblip}, {"jpegblip", K_jpegblip}, {"picwgoal", K_picwgoal},
            {"pichgoal", K_pichgoal}, {"picw", K_picw}, {"pich", K_pich}, {"emfblip", K_emfblip},
            {"wmetafile", K_wmetafile}, {"macpict", K_macpict}, {"pmmetafile", K_pmmetafile},
            {"dibitmap", K_dibitmap}, {"wbitmap", K_wbitmap}, {"shpinst", K_shpinst}, {"shprslt", K_shprslt},
            {"shptxt", K_shptxt},
        };
        // clang-format on
        for (const auto& [w, kw] : words)
            add(w, kw);
        // Starts at 1 because entry 0 has the empty word. These words share one keyword;
        // handleWord() finds the right row again by the text of the word.
        for (int i = 1; i < kUnderlineCount; ++i)
            add(kUnderlines[i].word, K_ulword);
        // clang-format off
        // Destinations whose content is not text of the document.
        for (const char* w : {"stylesheet", "header", "headerl", "headerr", "headerf", "footer", "footerl",
                              "footerr", "footerf", "footnote", "pn", "revtbl", "filetbl", "listtable",
                              "listoverridetable", "rsidtbl", "nonshppict", "objdata", "objclass", "objname",
                              "ftnsep", "ftnsepc", "aftnsep", "aftnsepc", "xe", "tc", "txe", "template",
                              "private", "fldtype", "datafield", "themedata", "colorschememapping",
                              "latentstyles", "xmlnstbl", "pgdsctbl", "mmathPr", "generator", "atnid",
                              "atnauthor", "annotation", "atndate", "atnref", "bkmkstart", "bkmkend",
                              "pnseclvl", "listpicture", "expandedcolortbl", "userprops", "docvar",
                              "fchars", "lchars", "passwordhash", "wgrffmtfilter", "subject", "keywords",
                              "operator", "company", "manager", "category", "comment", "hlinkbase",
                              "creatim", "revtim", "printim", "buptim", "do"})
            add(w, K_skipdest);
        // clang-format on
    }

    // The 32-bit FNV-1a hash. Bytes go in as unsigned values, so the result does not depend on the
    // signedness of char. add() and find() must use the same function, or words would be looked
    // for in the wrong slots.
    static quint32 hash(const char* p, size_t n)
    {
        quint32 h = 2166136261u;
        for (size_t i = 0; i < n; ++i)
            h = (h ^ static_cast<unsigned char>(p[i])) * 16777619u;
        return h;
    }

    int find(std::string_view word) const
    {
        // No word of the table is longer than the limit, so a longer one need not be hashed. A
        // control word added with more than kMaxWord letters would not be found.
        if (word.size() > kMaxWord)
            return K_unknown;
        // Starts at the slot of the hash and walks on, around the end of the table, until the word
        // or an empty slot turns up. The loop needs at least one empty slot to end on a miss; the
        // words fill only part of the 1024.
        for (quint32 i = hash(word.data(), word.size()) & kMask;; i = (i + 1) & kMask) {
            const Slot& s = slots_[i];
            if (!s.word)
                return K_unknown;
            if (s.length == word.size() && std::memcmp(s.word, word.data(), word.size()) == 0)
                return s.kw;
        }
    }

private:
    static constexpr size_t kMaxWord = 32;
    // The slot count less one. The count must be a power of two for the mask to wrap the index:
    // 1023 + 1 becomes 0.
    static constexpr quint32 kMask = 1023;
    // The slot points at the word and does not copy it, which works because add() is given string
    // literals.
    struct Slot {
        const char* word = nullptr;
        quint16 length = 0;
        quint16 kw = K_unknown;
    };

    void add(const char* w, int kw)
    {
        const size_t n = std::strlen(w);
        for (quint32 i = hash(w, n) & kMask;; i = (i + 1) & kMask) {
            Slot& s = slots_[i];
            if (!s.word) {
                s = Slot{w, quint16(n), quint16(kw)};
                return;
            }
            if (s.length == n && std::memcmp(s.word, w, n) == 0)
                return;  // the first entry of a word wins
        }
    }

    Slot slots_[kMask + 1];
};

int keywordFor(std::string_view word)
{
    // Built by the first call and only read after that. C++ makes the initialisation of a local
    // static thread-safe, so readers on several threads can share the table without a lock.
    static const KeywordTable table;
    return table.find(word);
}

bool isValidUtf8(const QByteArray& bytes)
{
    // Stateless makes a sequence that is cut off at the end count as an error at once, where a
    // decoder with state would wait for more bytes. Text with U+FFFD in it is turned down as well,
    // even when the bytes spell that character properly.
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = dec.decode(bytes);
    return !dec.hasError() && !text.contains(QChar::ReplacementCharacter);
}

// Bytes that end a stretch of plain text.
constexpr auto kTextStop = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : {'{', '}', '\\', '\r', '\n', '\0'})
        t[c] = true;
    return t;
}();

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads one document. run() splits the data into braces, control words and text; handleWord()
// changes the state on top of the stack. Body text passes through addBytes(), or emitText() for
// decoded characters, into run_, and flushRun() hands it to the builder with one format. The data
// and the loader are kept by reference and must outlive the reader.
class Reader {
public:
    Reader(const QByteArray& data, QTextDocument* doc, RtfDocumentInfo* info, const PackageLoader& loader,
           DocumentBuilder::Mode building)
        : data_(data), doc_(doc), info_(info), loader_(loader), building_(building)
    {
        shared_.limit();
    }

    bool run(QString* error);

private:
    State& st() { return stack_.back(); }

    // ---- text paths
    int currentCodePage()
    {
        // Keeps the answer for the font asked about last, as text comes in many small pieces of
        // one font. INT_MIN marks an empty cache; run() limits parameters to INT_MIN / 2 and
        // above, so no font number in a file can equal it.
        const int font = st().chr.font;
        if (font == cpFont_)
            return cpValue_;
        const int f = font >= 0 ? font : defaultFont_;
        auto it = fonts_.find(f);
        // A font's own code page comes first, then the document's. kDocumentFont has to be
        // excluded by name: it is negative, so the line above has turned it into the default font,
        // whose code page may differ.
        const int cp = font != kDocumentFont && it != fonts_.end() && it->second.codePage > 0 ? it->second.codePage
                                                                                              : docCodePage_;
        cpFont_ = font;
        cpValue_ = cp;
        return cp;
    }
    // The font table, the default font or the document code page changed.
    void invalidateCodePage() { cpFont_ = INT_MIN; }

    void addBytes(const char* p, qsizetype n)
    {
        if (ucSkip_ > 0) {
            // The fallback may end in the middle of the bytes: with one byte to skip, "?abc"
            // leaves "abc". A longer fallback is counted down over several calls.
            const qsizetype k = std::min<qsizetype>(ucSkip_, n);
            ucSkip_ -= int(k);
            p += k;
            n -= k;
            if (n == 0)
                return;
        }
        if (markerPossible_) {
            // The chance lasts for one byte. If the first byte after an attachment group is 0xAC
            // it is dropped, since the attachment has already been inserted; any other byte is
            // ordinary text.
            markerPossible_ = false;
            if (static_cast<unsigned char>(*p) == 0xAC) {
                ++p;
                if (--n == 0)
                    return;
            }
        }
        switch (st().dest) {
        case Dest::Body:
            if (!doc_)
                break;
            if (const int cp = currentCodePage(); isTableCodePage(cp) && !starPending_) {
                // Byte-by-byte code pages go straight into the run. After \*
                // they wait like other bytes: a word may yet turn the group
                // into one that is skipped, and they go with it.
                if (!pending_.isEmpty())
                    flushBytes();
                // Comes before the size is taken: it may flush and empty run_ or add the tabs of
                // table cells, and an offset taken earlier would then point to the wrong place.
                prepareBodyText();
                const size_t at = run_.size();
                run_.resize(at + size_t(n));
                decodeTableCodePage(cp, p, n, run_.data() + at);
                blockEmpty_ = false;
                limitRun();
                break;
            }
            [[fallthrough]];
        case Dest::InfoText:
        case Dest::FieldInst:
        case Dest::ShapeName:
        case Dest::ShapeValue: {
            const int cp = currentCodePage();
            if (cp != pendingCp_ && !pending_.isEmpty())
                flushBytes();
            // Bytes wait here because one character can come in two pieces: in code page 932, \'82
            // and \'a0 are one character and make no sense apart. A change of code page flushes
            // first, so the waiting bytes share one.
            pendingCp_ = cp;
            pending_.append(p, n);
            break;
        }
        case Dest::FontTable:
            // A semicolon ends the name of the entry that \f opened. Bytes that come before the
            // first \f of the document belong to no entry and are dropped.
            for (qsizetype i = 0; i < n; ++i) {
                if (p[i] == ';')
                    finishFontEntry();
                else if (defFont_ != INT_MIN)
                    fonts_[defFont_].raw.append(p[i]);
            }
            break;
        case Dest::ColorTable:
            for (qsizetype i = 0; i < n; ++i)
                if (p[i] == ';') {
                    // An entry without \red, \green or \blue becomes an invalid colour, which
                    // stands for the automatic one. In "{\colortbl;\red255\green0\blue0;}" the
                    // first semicolon makes entry 0 automatic and the second makes entry 1 red.
                    colors_.push_back(colorHasValue_ ? QColor(cr_, cg_, cb_) : QColor());
                    colorHasValue_ = false;
                    cr_ = cg_ = cb_ = 0;
                }
            break;
        case Dest::Attachment: attachName_.append(p, n); break;
        case Dest::Picture: pictHex_.append(p, n); break;
        default: break;
        }
    }

    // Decodes the waiting bytes and passes them on. It has to run before the destination, the
    // format or the group changes, because emitText() goes by the state in effect when it is
    // called.
    void flushBytes()
    {
        if (pending_.isEmpty())
            return;
        const QString text = decodeCodePage(pendingCp_, pending_);
        // Unlike clear(), this keeps the allocated buffer for the next bytes.
        pending_.resize(0);
        emitText(text);
    }

    // Adds a character given by a control word or symbol and not as bytes. The waiting bytes go
    // first, so the order of the file is kept.
    void emitChar(char32_t u)
    {
        flushBytes();
        if (markerPossible_) {
            markerPossible_ = false;
            if (u == 0xAC)
                return;
        }
        if (u > 0xFFFF) {
            const char16_t pair[2] = {QChar::highSurrogate(u), QChar::lowSurrogate(u)};
            emitText(QStringView(pair, 2));
        } else {
            const char16_t c = char16_t(u);
            emitText(QStringView(&c, 1));
        }
    }

    void emitText(QStringView text)
    {
        switch (st().dest) {
        case Dest::Body: appendBody(text); break;
        case Dest::InfoText:
            if (infoTarget_)
                infoTarget_->append(text);
            break;
        case Dest::FieldInst: fieldInst_.append(text); break;
        case Dest::ShapeName: shapeName_.append(text); break;
        case Dest::ShapeValue: shapeValue_.append(text); break;
        case Dest::Attachment: attachName_.append(text.toUtf8()); break;
        case Dest::FontTable:
            // A Unicode character in a font name: the bytes before it are decoded now and put in
            // front of it. Left in raw, they would end up behind it when finishFontEntry() joins
            // the two.
            if (defFont_ != INT_MIN) {
                FontEntry& fe = fonts_[defFont_];
                fe.text += decodeCodePage(fe.codePage > 0 ? fe.codePage : docCodePage_, fe.raw);
                fe.raw.clear();
                fe.text += text;
            }
            break;
        default: break;
        }
    }

    void appendBody(QStringView text)
    {
        if (!doc_)
            return;
        // Runs for empty text too. insertAttachment() relies on that: it passes an empty string to
        // get the tabs of waiting table cells written before the picture.
        prepareBodyText();
        run_.append(text.utf16(), size_t(text.size()));
        if (!text.isEmpty())
            blockEmpty_ = false;
        limitRun();
    }

    // Before text goes into the run: the tabs of pending table cells, and a
    // new run when the character format changed.
    void prepareBodyText()
    {
        // A cell's tab is written when something follows it, so the last cell of a row leaves no
        // tab behind. For "a\cell b\cell\row" the first tab comes with the "b" and the second is
        // dropped at the row's end: "a", tab, "b".
        if (pendingCells_ > 0) {
            const int cells = pendingCells_;
            pendingCells_ = 0;
            syncRunProps();
            run_.append(size_t(cells), u'\t');
            blockEmpty_ = false;
            limitRun();
        }
        syncRunProps();
    }

    void syncRunProps()
    {
        // Comparing two CharProps for every piece of text would be slow, so it happens only after
        // the flag was set. Code that changes st().chr for body text, or puts another state on top
        // of the stack, must set chrChanged_; otherwise the text gets the format of the run
        // before.
        if (!chrChanged_)
            return;
        chrChanged_ = false;
        if (!(runProps_ == st().chr)) {
            // The text gathered so far belongs to the old attributes and must leave before
            // runProps_ takes the new ones.
            flushRun();
            runProps_ = st().chr;
        }
    }

    void limitRun()
    {
        // Hands long runs on in pieces of a little over 65536 units, so the buffer stays small in
        // a document of one format. A run that ends in a carriage return waits, which keeps that
        // character together with what follows it.
        if (run_.size() > (1 << 16) && run_.back() != u'\r')
            flushRun();
    }

    void flushRun()
    {
        if (run_.empty())
            return;
        // The format comes from runProps_, not from the current state, which may already be that
        // of the text after this run.
        builder_->appendText(QStringView(run_.data(), qsizetype(run_.size())), charFormat(runProps_));
        run_.clear();  // keeps the buffer
    }

    // Paragraphs that keep the block and character format of the one before
    // go into the same run as paragraph separators, which the builder turns
    // into blocks.
    void endParagraph()
    {
        flushBytes();
        if (!doc_ || st().dest != Dest::Body)
            return;
        pendingCells_ = 0;
        // Must look at blockEmpty_ while it still describes the paragraph that ends here; the flag
        // is set for the next paragraph just below.
        fixEmptyBlockCharFormat();
        const ParaProps& para = st().para;
        blockEmpty_ = true;
        // The short way: the same paragraph attributes, and a run that is empty or has the current
        // character format. The paragraph end is then one more character in the run, and a long
        // stretch of plain paragraphs reaches the builder in one call.
        if (para == blockProps_ && (run_.empty() || runProps_ == st().chr)) {
            runProps_ = st().chr;
            blockCharProps_ = st().chr;
            run_.push_back(u'\u2029');  // QChar::ParagraphSeparator
            if (run_.size() > (1 << 16))
                flushRun();
            return;
        }
        flushRun();
        // RTF settles paragraph attributes at the end of a paragraph, so the block being closed
        // gets its format now. The new block starts with the same one and is corrected at its own
        // end if a control word changes it meanwhile.
        if (!(para == blockProps_))
            builder_->setBlockFormat(blockFormat(para));
        builder_->appendBlock(blockFormat(para), charFormat(st().chr));
        blockProps_ = para;
        blockCharProps_ = st().chr;
    }

    // An empty paragraph takes its height from the format of its paragraph
    // mark, which in RTF is the format in effect where the paragraph ends.
    void fixEmptyBlockCharFormat()
    {
        if (!blockEmpty_ || blockCharProps_ == st().chr)
            return;
        // The run may still hold paragraph separators the builder has not seen. They have to
        // become blocks first, or the format would go to an earlier block than the empty one meant
        // here.
        flushRun();
        builder_->setBlockCharFormat(charFormat(st().chr));
        blockCharProps_ = st().chr;
    }

    // ---- formats
    const FontEntry* fontEntry(int index) const
    {
        auto it = fonts_.find(index >= 0 ? index : defaultFont_);
        return it != fonts_.end() ? &it->second : nullptr;
    }

    QTextCharFormat charFormat(const CharProps& p)
    {
        // Remembers the last answer, keyed by unresolved attributes. The same numbers can mean
        // another font once the font table changes, which is why finishFontEntry() calls
        // clearFormatCache(). The shared formats need no such step, as their keys are resolved.
        if (lastFormatValid_ && lastFormatProps_ == p)
            return lastFormat_;
        lastFormat_ = resolvedFormat(p);
        lastFormatProps_ = p;
        lastFormatValid_ = true;
        return lastFormat_;
    }

    void clearFormatCache()
    {
        linkFormats_.clear();
        lastFormatValid_ = false;
    }

    QTextCharFormat resolvedFormat(const CharProps& p)
    {
        // Links are cached apart from the other formats: the address belongs to this document and
        // FormatKey has no place for it. The list is searched from the front, and emptying it at
        // 256 entries keeps that search short.
        const bool link = p.href >= 0 && p.href < int(hrefs_.size());
        if (link) {
            for (const auto& [props, fmt] : linkFormats_)
                if (props == p)
                    return fmt;
        }
        FormatKey key;
        const FontEntry* fe = fontEntry(p.font);
        key.fontId = fe ? fe->fontId : 0;
        key.size = p.size;
        key.up = p.up;
        key.expnd = p.expnd;
        key.kerning = p.kerning;
        const auto setColor = [&](int index, QRgb& rgb, int bit) {
            // Index 0, a number past the table and an automatic entry leave the bit clear, so a
            // wrong colour number in a file gives text without that colour and not a read outside
            // the table.
            if (index > 0 && index < int(colors_.size()) && colors_[size_t(index)].isValid()) {
                rgb = colors_[size_t(index)].rgb();
                key.validColors |= quint8(1 << bit);
            }
        };
        setColor(p.ulc, key.ulc, 0);
        setColor(p.strikec, key.strikec, 1);
        setColor(p.fg, key.fg, 2);
        setColor(p.bg, key.bg, 3);
        key.underline = p.underline;
        key.vertical = p.vertical;
        key.bold = p.bold;
        key.italic = p.italic;
        key.strike = p.strike;
        key.strikeDouble = p.strikeDouble;
        key.shadow = p.shadow;
        if (link) {
            QTextCharFormat f = makeFormat(key);
            f.setAnchor(true);
            f.setAnchorHref(hrefs_[size_t(p.href)]);
            warmFormat(f);
            if (linkFormats_.size() >= 256)
                linkFormats_.clear();
            linkFormats_.emplace_back(p, f);
            return f;
        }
        if (auto it = shared_.formats.find(key); it != shared_.formats.end())
            return it->second;
        QTextCharFormat f = makeFormat(key);
        warmFormat(f);
        // SharedFormats::limit() trims between documents only. This bound holds while one document
        // is read, however many formats it has; past it, formats are made without being kept.
        if (shared_.formats.size() < 65536)
            shared_.formats.emplace(key, f);
        return f;
    }

    QTextCharFormat makeFormat(const FormatKey& k) const
    {
        static const QString kHelvetica = unnamedFontFamily();
        const SharedFormats::Font* font = k.fontId > 0 ? &shared_.fonts[size_t(k.fontId - 1)] : nullptr;
        const FontFace face = font ? font->face : FontFace{kHelvetica, 400, false};
        QTextCharFormat f;
        f.setFontFamilies(QStringList{face.family.isEmpty() ? kHelvetica : face.family});
        // Text in no font of the table keeps its font unnamed: it is written so again.
        f.setProperty(FontPostScriptName, font ? font->name : QString());
        // Bold raises the weight to at least 700 and does not lower a heavier face: 400 becomes
        // 700, while 900 stays 900.
        f.setFontWeight(k.bold ? std::max(face.weight, 700) : face.weight);
        f.setFontItalic(k.italic || face.italic);
        f.setFontPointSize(k.size > 0 ? k.size / 2.0 : 12.0);
        if (k.underline > 0 && k.underline < kUnderlineCount) {
            f.setUnderlineStyle(kUnderlines[k.underline].style);
            if (k.underline >= kFirstPropertyUnderline)
                f.setProperty(UnderlineWord, QString::fromLatin1(kUnderlines[k.underline].word));
        }
        const auto color = [&k](QRgb rgb, int bit) {
            return k.validColors & (1 << bit) ? QColor(qRed(rgb), qGreen(rgb), qBlue(rgb)) : QColor();
        };
        if (QColor c = color(k.ulc, 0); c.isValid())
            f.setUnderlineColor(c);
        if (k.strike) {
            f.setFontStrikeOut(true);
            if (k.strikeDouble)
                f.setProperty(StrikeDouble, true);
        }
        if (QColor c = color(k.strikec, 1); c.isValid())
            f.setProperty(StrikeColor, c);
        if (QColor c = color(k.fg, 2); c.isValid())
            f.setForeground(c);
        if (QColor c = color(k.bg, 3); c.isValid())
            f.setBackground(c);
        if (k.vertical == 1)
            f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        else if (k.vertical == 2)
            f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
        if (k.up != 0)
            f.setProperty(BaselineOffset, k.up / 2.0);
        if (k.expnd != 0) {
            // The spacing is a distance and not a percentage of the glyph width, hence the
            // absolute type; 40 twips are 2 points.
            f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            f.setFontLetterSpacing(k.expnd / 20.0);
        }
        if (k.kerning >= 0)
            f.setProperty(Kerning, k.kerning);
        if (k.shadow)
            f.setProperty(Shadow, true);
        return f;
    }

    // A format works out its hash and its font when first asked and keeps
    // them in data its copies share. Asking once here means that the copies
    // in documents (and in other threads) only ever read that data, and that
    // a document finds the format without hashing it again.
    static void warmFormat(const QTextCharFormat& f)
    {
        static const QTextCharFormat probe = [] {
            QTextCharFormat other;
            other.setProperty(QTextFormat::UserProperty + 0x7fff, true);
            return other;
        }();
        (void)(f == probe);  // comparing formats of other properties hashes both
        (void)f.font();
    }

    QTextBlockFormat blockFormat(const ParaProps& p)
    {
        // One remembered format is enough, since neighbouring paragraphs tend to agree and
        // endParagraph() asks for the same attributes twice in a row.
        if (lastBlockFormat_ && lastBlockFormat_->first == p)
            return lastBlockFormat_->second;
        QTextBlockFormat f = makeBlockFormat(p);
        lastBlockFormat_.emplace(p, f);
        return f;
    }

    static QTextBlockFormat makeBlockFormat(const ParaProps& p)
    {
        QTextBlockFormat f;
        switch (p.align) {
        // AlignAbsolute keeps left on the left. Without it Qt mirrors left and right in a
        // right-to-left paragraph, while \ql and \qr name the actual side.
        case 1: f.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute); break;
        case 2: f.setAlignment(Qt::AlignRight | Qt::AlignAbsolute); break;
        case 3: f.setAlignment(Qt::AlignHCenter); break;
        case 4: f.setAlignment(Qt::AlignJustify); break;
        default: break;
        }
        if (p.li)
            f.setLeftMargin(p.li / 20.0);
        if (p.ri)
            f.setRightMargin(p.ri / 20.0);
        if (p.fi)
            f.setTextIndent(p.fi / 20.0);
        if (p.sb)
            f.setTopMargin(p.sb / 20.0);
        if (p.sa)
            f.setBottomMargin(p.sa / 20.0);
        if (p.sl != 0) {
            // With \slmult the value counts in 240ths of a line: 360 gives 150 percent. Without it
            // the value is in twips and the sign picks the rule: 240 is a height of at least 12
            // points, -240 one of exactly 12 points.
            if (p.slmult)
                f.setLineHeight(p.sl / 240.0 * 100.0, QTextBlockFormat::ProportionalHeight);
            else if (p.sl > 0)
                f.setLineHeight(p.sl / 20.0, QTextBlockFormat::MinimumHeight);
            else
                f.setLineHeight(-p.sl / 20.0, QTextBlockFormat::FixedHeight);
        }
        if (p.leading != 0) {
            f.setProperty(ParagraphLeading, p.leading);
            // A block holds one line height rule. The leading takes it if \sl gave none; the
            // property above keeps the number in either case.
            if (p.sl == 0)
                f.setLineHeight(p.leading / 20.0, QTextBlockFormat::LineDistanceHeight);
        }
        if (p.deftab >= 0)
            f.setProperty(ParagraphDefaultTab, p.deftab);
        if (p.direction == 1)
            f.setLayoutDirection(Qt::LeftToRight);
        else if (p.direction == 2)
            f.setLayoutDirection(Qt::RightToLeft);
        if (!p.tabs.isEmpty()) {
            QList<QTextOption::Tab> tabs;
            tabs.reserve(p.tabs.size());
            for (const TabStop& t : p.tabs)
                tabs.append(QTextOption::Tab(t.twips / 20.0, t.type));
            f.setTabPositions(tabs);
        }
        return f;
    }

    // ---- destinations
    void finishFontEntry()
    {
        // Called for a semicolon, for the next \f and at the end of the table, so an entry without
        // its semicolon still gets its name. INT_MIN means no entry was opened.
        if (defFont_ == INT_MIN)
            return;
        FontEntry& fe = fonts_[defFont_];
        if (fe.done && fe.raw.isEmpty() && fe.text.isEmpty())
            return;
        const int cp = fe.codePage > 0 ? fe.codePage : docCodePage_;
        fe.name = (fe.text + decodeCodePage(cp, fe.raw)).trimmed();
        fe.fontId = shared_.fontId(fe.name);
        fe.raw.clear();
        fe.text.clear();
        fe.done = true;
        // Formats resolved before this point may have been made with this entry's earlier font id.
        clearFormatCache();
    }

    // Completes what a group gathered in its destination. run() calls it before the group leaves
    // the stack, so st() is still the closing group's state, and insertAttachment() takes its
    // character format from there.
    void finishDestination(const State& s)
    {
        switch (s.dest) {
        case Dest::FontTable: finishFontEntry(); break;
        case Dest::FieldInst:
            // The target goes to the innermost open field, where \fldrslt picks it up. The
            // instruction group must therefore close before the result group begins.
            if (!fields_.empty())
                fields_.back().href = parseHyperlink(fieldInst_);
            fieldInst_.clear();
            break;
        case Dest::Attachment: finishAttachment(); break;
        case Dest::Picture: finishPicture(); break;
        case Dest::ShapeName:
            // Kept beyond its group, because the value that belongs to the name comes in the next
            // group.
            lastShapeName_ = shapeName_.trimmed();
            shapeName_.clear();
            break;
        case Dest::ShapeValue:
            if (info_ && shapeInBackground_) {
                bool ok = false;
                const qlonglong v = shapeValue_.trimmed().toLongLong(&ok);
                if (ok && lastShapeName_ == QLatin1String("fillColor")) {
                    // The number has red in its lowest byte: 255 is pure red and 16711680 pure
                    // blue. The alpha of an earlier fillOpacity is carried over, so the two
                    // properties may come in either order.
                    QColor c(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
                    if (info_->backgroundColor)
                        c.setAlpha(info_->backgroundColor->alpha());
                    info_->backgroundColor = c;
                } else if (ok && lastShapeName_ == QLatin1String("fillOpacity")) {
                    QColor c = info_->backgroundColor.value_or(QColor(255, 255, 255));
                    // 65536 is fully opaque, and half of it is added to round: 32768 gives 128.
                    // Results outside 0 to 255 are clamped.
                    c.setAlpha(int(std::clamp<qlonglong>((v * 255 + 32768) / 65536, 0, 255)));
                    info_->backgroundColor = c;
                }
            }
            shapeValue_.clear();
            break;
        default: break;
        }
    }

    // Gives the index of the link's target in hrefs_, or -1 when the instruction is no HYPERLINK
    // or names no target. For HYPERLINK "page.html" \l "top" the target is page.html#top.
    int parseHyperlink(const QString& inst)
    {
        QString s = inst.trimmed();
        if (!s.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive))
            return -1;
        s = s.mid(9).trimmed();
        QString url, anchor;
        bool nextIsAnchor = false;
        while (!s.isEmpty()) {
            QString token;
            if (s.startsWith(QLatin1Char('"'))) {
                const qsizetype end = s.indexOf(QLatin1Char('"'), 1);
                // A quoted part without its closing quote runs to the end of the instruction. Each
                // round takes at least one character off s, so the loop ends.
                token = end < 0 ? s.mid(1) : s.mid(1, end - 1);
                s = end < 0 ? QString() : s.mid(end + 1).trimmed();
            } else {
                const qsizetype end = s.indexOf(QLatin1Char(' '));
                token = end < 0 ? s : s.left(end);
                s = end < 0 ? QString() : s.mid(end + 1).trimmed();
                if (token.startsWith(QLatin1Char('\\'))) {
                    // Only \l gives a meaning to the part after it. Other switches are dropped,
                    // and a part that follows one is the address if there is none yet.
                    nextIsAnchor = token == QLatin1String("\\l");
                    continue;
                }
            }
            if (nextIsAnchor) {
                anchor = token;
                nextIsAnchor = false;
            } else if (url.isEmpty()) {
                url = token;
            }
        }
        if (!anchor.isEmpty())
            url += QLatin1Char('#') + anchor;
        if (url.isEmpty())
            return -1;
        // Entries are added and not removed, so an index held in CharProps::href stays good for
        // the whole document.
        hrefs_.push_back(url);
        return int(hrefs_.size()) - 1;
    }

    // A picture decoded within what is left of the document's picture
    // budget, or a null image.
    QImage decodeWithinBudget(const QByteArray& bytes)
    {
        // The limit shrinks by what earlier pictures took, so many small pictures cannot use more
        // memory than one large one may. A null image adds nothing to the sum.
        const QImage image = decodePicture(bytes, kMaxDecodedBytesPerDocument - decodedBytes_);
        decodedBytes_ += image.sizeInBytes();
        return image;
    }

    // One placeholder picture per size; past a share of the picture budget of
    // their own, new sizes share the smallest one.
    // A picture is drawn only for a size not met before.
    QString placeholderResource(QSize twips)
    {
        QSize points(twips.width() / 20, twips.height() / 20);
        auto keyOf = [](QSize s) { return (quint64(quint32(s.width())) << 32) | quint32(s.height()); };
        QSize size = placeholderPictureSize(points.width(), points.height());
        auto it = placeholders_.find(keyOf(size));
        if (it != placeholders_.end())
            return it->second;
        // Counts four bytes per pixel before anything is drawn. Over an eighth of the picture
        // budget the request is turned into the smallest placeholder, which is drawn at most once
        // more and then found in the map.
        if (placeholderBytes_ + qint64(size.width()) * size.height() * 4 > kMaxDecodedBytesPerDocument / 8) {
            points = QSize(0, 0);
            size = placeholderPictureSize(0, 0);
            it = placeholders_.find(keyOf(size));
            if (it != placeholders_.end())
                return it->second;
        }
        const QImage image = placeholderPicture(points.width(), points.height());
        placeholderBytes_ += image.sizeInBytes();
        const quint64 key = keyOf(size);
        // Placeholders and real pictures count with one serial number, so their resource names
        // cannot meet in the document. The first is number 1.
        const QString resource = attachmentResourceName(++attachmentSerial_);
        doc_->addResource(QTextDocument::ImageResource, QUrl(resource), image);
        placeholders_.emplace(key, resource);
        return resource;
    }

    // Inserts one attachment character. resource names the image shown (a
    // placeholder when empty); the properties say what goes back on writing.
    void insertAttachment(const QString& name, QString resource, QSize twips, const QByteArray& bytes,
                          AttachmentSource::State state, bool keptAsIs, const QByteArray& pictKind = {},
                          QSize pictExtent = {})
    {
        if (resource.isEmpty())
            resource = placeholderResource(twips);
        // The attachment keeps the character formatting in effect where it stands.
        QTextImageFormat f;
        f.merge(charFormat(st().chr));
        f.setName(resource);
        // Twips to points: 1440 become 72. If either side is missing, neither is set; the exact
        // twips still go into a property below.
        if (twips.width() > 0 && twips.height() > 0) {
            f.setWidth(twips.width() / 20.0);
            f.setHeight(twips.height() / 20.0);
        }
        f.setProperty(AttachmentFileName, name);
        f.setProperty(AttachmentData, bytes);
        if (state == AttachmentSource::State::Absent || state == AttachmentSource::State::Unreadable)
            f.setProperty(AttachmentMissing, true);
        if (state == AttachmentSource::State::NotLoaded)
            f.setProperty(AttachmentNotLoaded, true);
        if (keptAsIs || state == AttachmentSource::State::NotLoaded)
            f.setProperty(AttachmentKeptAsIs, true);
        f.setProperty(AttachmentTwips, twips);
        if (!pictKind.isEmpty()) {
            f.setProperty(AttachmentPictKind, pictKind);
            f.setProperty(AttachmentPictExtent, pictExtent);
        }
        // Tabs of table cells read before the picture have to come before it in the text.
        if (pendingCells_ > 0)
            appendBody(QString());
        // The builder receives text and pictures in call order, so the text in front of the
        // picture must leave the buffer first.
        flushRun();
        builder_->appendImage(f);
        blockEmpty_ = false;
    }

    void finishAttachment()
    {
        QByteArray raw = attachName_.trimmed();
        attachName_.clear();
        // The name is taken as UTF-8 if the bytes are valid UTF-8, and else read in the document's
        // code page. Plain ASCII names come out the same in both.
        const QString name = isValidUtf8(raw) ? QString::fromUtf8(raw) : decodeCodePage(docCodePage_, raw);
        const QSize twips(attachW_, attachH_);
        attachW_ = attachH_ = 0;
        // The attachment belongs to the enclosing group; a 0xAC byte that
        // follows this group stands for the attachment character.
        markerPending_ = true;
        AttachmentSource source;
        if (loader_ && !name.isEmpty())
            source = loader_(name, false);
        if (source.state != AttachmentSource::State::Loaded && source.state != AttachmentSource::State::NotLoaded) {
            if (info_)
                info_->warnings << QStringLiteral("attachment \"%1\" is missing").arg(name);
        }
        if (!doc_)
            return;
        const QString fileName = source.fileName.isEmpty() ? name : source.fileName;
        if (source.state != AttachmentSource::State::Loaded) {
            insertAttachment(fileName, {}, twips, {}, source.state, false);
            return;
        }
        // Every reference to one file shares its one decoded picture.
        auto known = attachmentFiles_.find(fileName);
        // Looked up by the name of the file in the package. A second reference reuses the picture,
        // so the budget is charged and a placeholder warning given once per file.
        if (known == attachmentFiles_.end()) {
            SharedAttachment shared;
            QImage image = decodeWithinBudget(source.bytes);
            if (image.isNull() && !source.bytes.isEmpty()) {
                // Old packages keep a TIFF preview beside a PDF attachment.
                const AttachmentSource preview = loader_(fileName + QLatin1String(".tiff"), true);
                if (preview.state == AttachmentSource::State::Loaded)
                    image = decodeWithinBudget(preview.bytes);
                // The preview is what gets shown, but the file itself was not understood, so its
                // bytes must be written back as they came.
                shared.keptAsIs = true;
            }
            if (source.bytes.isEmpty())
                shared.keptAsIs = true;  // an empty file stays an empty file
            if (!image.isNull()) {
                shared.resource = attachmentResourceName(++attachmentSerial_);
                doc_->addResource(QTextDocument::ImageResource, QUrl(shared.resource), image);
            } else {
                shared.keptAsIs = true;
                if (!source.bytes.isEmpty() && info_)
                    info_->warnings << QStringLiteral("attachment \"%1\" is shown as a placeholder").arg(fileName);
            }
            if (shared.resource.isEmpty())
                shared.pictKind = metafileKindOf(source.bytes);
            known = attachmentFiles_.emplace(fileName, shared).first;
        }
        insertAttachment(fileName, known->second.resource, twips, source.bytes, source.state, known->second.keptAsIs,
                         known->second.pictKind);
    }

    void finishPicture()
    {
        // fromHex passes over what is not a hex digit (line breaks, spaces).
        const QByteArray bytes = pictBinary_ ? pictHex_ : QByteArray::fromHex(pictHex_);
        // The gathered values are copied and reset before any return below, so a picture that is
        // turned down leaves nothing behind for the next one.
        pictHex_.clear();
        const QByteArray kind = pictKindWord_;
        const bool inShape = pictInShape_;
        const bool inShapeText = pictInShapeText_;
        const QSize extent(pictW_, pictH_);
        const QSize goal(pictGoalW_, pictGoalH_);
        pictKindWord_.clear();
        pictBinary_ = pictInShape_ = pictInShapeText_ = false;
        pictGoalW_ = pictGoalH_ = pictW_ = pictH_ = 0;
        // A picture that names no kind cannot be written back as one.
        if (bytes.isEmpty() || kind.isEmpty() || !doc_)
            return;
        // The stated size: the goal, else the extent (pixels of a bitmap,
        // hundredths of a millimetre of a metafile).
        const bool metafile = isMetafileKind(kind);
        // A bitmap pixel counts as 15 twips: 100 pixels are 1500 twips, or 75 points. For a
        // metafile 2540 hundredths of a millimetre are an inch, 1440 twips.
        const auto fromExtent = [metafile](int v) { return metafile ? int(qint64(v) * 1440 / 2540) : v * 15; };
        // Width and height are chosen separately: a group with only \picwgoal takes its height
        // from \pich.
        QSize twips(goal.width() > 0 ? goal.width() : fromExtent(extent.width()),
                    goal.height() > 0 ? goal.height() : fromExtent(extent.height()));
        const QString name = pictureFileName(kind);
        const bool drawable = kind.startsWith("pngblip") || kind.startsWith("jpegblip");
        const QImage image = drawable ? decodeWithinBudget(bytes) : QImage();
        // Tells \shprslt, which follows the shape, that its picture is in the text already. This
        // holds for pictures shown as a placeholder too, since they are inserted just the same.
        if (inShape)
            (inShapeText ? shapeTextPictureTaken_ : shapePictureTaken_) = true;
        if (image.isNull()) {
            // A picture that cannot be drawn here (a metafile, bytes past the
            // picture budget or damaged) is kept as it is and shown as a
            // placeholder of its stated size.
            if (twips.width() <= 0 || twips.height() <= 0) {
                const QSize declared = drawable ? pictureSize(bytes) : QSize();
                // With no size stated, a pixel of the picture counts as one point, 20 twips. The
                // size is read from the picture's header, so this works for pictures too large to
                // decode.
                twips = declared.isValid() ? declared * 20 : QSize();
            }
            if (info_)
                info_->warnings << QStringLiteral("a picture (%1) is kept as it is and shown as a placeholder")
                                       .arg(QString::fromLatin1(kind));
            insertAttachment(name, {}, twips, bytes, AttachmentSource::State::Loaded, true, kind, extent);
            return;
        }
        if (twips.width() <= 0 || twips.height() <= 0)
            twips = QSize(image.width() * 20, image.height() * 20);
        const QString resource = attachmentResourceName(++attachmentSerial_);
        doc_->addResource(QTextDocument::ImageResource, QUrl(resource), image);
        insertAttachment(name, resource, twips, bytes, AttachmentSource::State::Loaded, false);
    }

    // A destination set in any other way would not be finished: run() calls finishDestination()
    // for groups with ownsDest.
    void setDest(Dest d)
    {
        st().dest = d;
        st().ownsDest = true;
    }

    void handleWord(int kw, std::string_view word, bool hasParam, int param);

    const QByteArray& data_;
    QTextDocument* doc_;
    RtfDocumentInfo* info_;
    const PackageLoader& loader_;
    const DocumentBuilder::Mode building_;
    // Exists only when there is a document to fill. Functions that use it return early, or are not
    // reached, when doc_ is null.
    std::optional<DocumentBuilder> builder_;

    std::vector<State> stack_;
    std::unordered_map<int, FontEntry> fonts_;
    std::vector<QColor> colors_;
    std::vector<QString> hrefs_;
    SharedFormats& shared_ = SharedFormats::forThisThread();
    std::vector<std::pair<CharProps, QTextCharFormat>> linkFormats_;
    CharProps lastFormatProps_;  // what charFormat() gave last
    QTextCharFormat lastFormat_;
    bool lastFormatValid_ = false;
    std::optional<std::pair<ParaProps, QTextBlockFormat>> lastBlockFormat_;
    // An open field: depth is the size of the stack in the group that holds \field, by which run()
    // knows the '}' that ends it, and href stays -1 until the instruction has been read.
    struct Field {
        size_t depth;
        int href;
    };
    std::vector<Field> fields_;

    int docCodePage_ = 1252;
    int defaultFont_ = 0;
    int defFont_ = INT_MIN;  // the font table entry being defined
    int cr_ = 0, cg_ = 0, cb_ = 0;
    bool colorHasValue_ = false;

    QByteArray pending_;
    int pendingCp_ = 1252;
    std::u16string run_;  // text of one character format not yet inserted
    CharProps runProps_;
    bool chrChanged_ = true;  // st().chr may differ from runProps_
    int cpFont_ = INT_MIN;    // the font whose code page is cpValue_
    int cpValue_ = 1252;
    ParaProps blockProps_;                     // what the block being filled was made with
    std::optional<CharProps> blockCharProps_;  // its block character format, when set by us
    bool blockEmpty_ = true;
    int ucSkip_ = 0;
    int pendingCells_ = 0;
    bool markerPending_ = false;   // set when an attachment group closes
    bool markerPossible_ = false;  // the next text byte may be the 0xAC marker
    bool starPending_ = false;

    // Points into *info_ at the text being read; null drops the text.
    QString* infoTarget_ = nullptr;
    QString fieldInst_, shapeName_, shapeValue_, lastShapeName_;
    QByteArray attachName_;
    int attachW_ = 0, attachH_ = 0;
    // Hex digits as they stand in the file, or the bytes themselves when pictBinary_ is set by
    // \bin.
    QByteArray pictHex_;
    QByteArray pictKindWord_;  // the word naming the picture's kind, with its parameter
    bool pictBinary_ = false;
    bool pictInShape_ = false;            // the picture is a shape's own (its "pib" property or in its text)
    bool pictInShapeText_ = false;        // the picture is in a shape's text
    bool shapePictureTaken_ = false;      // the shape read last gave its picture ("pib")
    bool shapeTextPictureTaken_ = false;  // the shape read last gave a picture of its text
    bool shapeInBackground_ = false;      // the shape property being read is the document background's
    int pictGoalW_ = 0, pictGoalH_ = 0, pictW_ = 0, pictH_ = 0;
    int attachmentSerial_ = 0;
    struct SharedAttachment {
        QString resource;       // the decoded picture; empty: a placeholder
        bool keptAsIs = false;  // written back as read
        QByteArray pictKind;    // a metafile's kind
    };
    std::map<QString, SharedAttachment> attachmentFiles_;  // by file name in the package
    std::map<quint64, QString> placeholders_;              // by size
    qint64 decodedBytes_ = 0;
    qint64 placeholderBytes_ = 0;
};

void Reader::handleWord(int kw, std::string_view word, bool hasParam, int param)
{
    State& s = st();
    // Set before the filters, so it may be set for a word that changes nothing. That costs one
    // comparison in syncRunProps(), while a missed change would give text a wrong format.
    if ((kw >= K_plain && kw <= K_shad) || kw == K_f || kw == K_deff || kw == K_fldrslt)
        chrChanged_ = true;

    if (starPending_) {
        starPending_ = false;
        // After \* a group is skipped unless its word is one handled here. A new destination that
        // is written with \* has to be added to this list or its group is lost. Inside the
        // background group other words pass, as its shape data needs them.
        if (s.dest != Dest::Background && kw != K_fldinst && kw != K_shppict && kw != K_background && kw != K_shpinst &&
            kw != K_shptxt) {
            if (s.dest != Dest::Skip)
                setDest(Dest::Skip);
            return;
        }
    }
    if (s.dest == Dest::Skip) {
        return;
    }
    if (ucSkip_ > 0 && kw != K_bin) {
        --ucSkip_;
        return;
    }

    // Kept by hand: one line per control word reads as a table.
    // clang-format off
    switch (kw) {
    case K_unknown:
        return;
    case K_rtf:
    case K_shppict:
        return;
    case K_ansi: docCodePage_ = 1252; invalidateCodePage(); return;
    case K_mac: docCodePage_ = 10000; invalidateCodePage(); return;
    case K_pc: docCodePage_ = 437; invalidateCodePage(); return;
    case K_pca: docCodePage_ = 850; invalidateCodePage(); return;
    case K_ansicpg:
        if (hasParam && param > 0)
            docCodePage_ = param;
        invalidateCodePage();
        return;
    case K_deff:
        defaultFont_ = param;
        invalidateCodePage();
        if (s.dest == Dest::Body)
            s.chr.font = -1;
        return;
    case K_paperw: if (info_ && param > 0) info_->paperWidth = param; return;
    case K_paperh: if (info_ && param > 0) info_->paperHeight = param; return;
    case K_margl: if (info_ && param >= 0) info_->marginLeft = param; return;
    case K_margr: if (info_ && param >= 0) info_->marginRight = param; return;
    case K_vieww: if (info_ && param > 0) info_->viewWidth = param; return;
    case K_viewh: if (info_ && param > 0) info_->viewHeight = param; return;

    case K_fonttbl: setDest(Dest::FontTable); return;
    case K_colortbl: setDest(Dest::ColorTable); colorHasValue_ = false; cr_ = cg_ = cb_ = 0; return;
    case K_info:
        setDest(Dest::Info);
        // The texts of the group are in the document's code page; the body's font is restored when
        // the group closes.
        s.chr.font = kDocumentFont;
        return;
    case K_doccomm:
    case K_title:
    case K_author:
        if (s.dest != Dest::Info && s.dest != Dest::Body)
            return;
        if (s.dest == Dest::Body)
            s.chr.font = kDocumentFont;  // inside the information group it is already
        setDest(Dest::InfoText);
        // Without an info to fill the text still needs a destination, where emitText() drops it;
        // otherwise the title would end up in the body.
        infoTarget_ = nullptr;
        if (info_) {
            if (kw == K_doccomm) {
                info_->documentComment.clear();
                info_->hasDocumentComment = true;
                infoTarget_ = &info_->documentComment;
            } else if (kw == K_title) {
                info_->title.clear();
                infoTarget_ = &info_->title;
            } else {
                info_->author.clear();
                infoTarget_ = &info_->author;
            }
        }
        return;
    case K_field:
        fields_.push_back({stack_.size(), -1});
        return;
    case K_fldinst:
        fieldInst_.clear();
        setDest(Dest::FieldInst);
        return;
    case K_fldrslt:
        // Set in the result group's own state, so the link ends where that group closes. A field
        // that is no hyperlink leaves the text as it is.
        if (!fields_.empty() && fields_.back().href >= 0 && s.dest == Dest::Body)
            s.chr.href = fields_.back().href;
        return;
    case K_NeXTGraphic:
        if (s.dest != Dest::Body)
            return setDest(Dest::Skip);
        attachName_.clear();
        attachW_ = attachH_ = 0;
        setDest(Dest::Attachment);
        return;
    case K_pict: {
        // A picture of the text, or the picture of a shape ("pib") or a
        // picture in a text box's own text, at the shape's place in the text.
        // The pictures of what stands for such a shape are not taken again.
        const bool shapePicture =
            (s.dest == Dest::ShapeValue && !shapeInBackground_ && lastShapeName_ == QLatin1String("pib")) ||
            s.dest == Dest::ShapeText;
        if ((s.dest != Dest::Body && !shapePicture) || s.inShapeResult)
            return setDest(Dest::Skip);
        pictHex_.clear();
        pictKindWord_.clear();
        pictBinary_ = false;
        pictInShape_ = shapePicture;
        pictInShapeText_ = s.dest == Dest::ShapeText;
        pictGoalW_ = pictGoalH_ = pictW_ = pictH_ = 0;
        setDest(Dest::Picture);
        return;
    }
    case K_background: setDest(Dest::Background); return;
    case K_shpinst:
        // The background's shape stays in its destination, so that the \sn and \sv groups inside
        // it are still read as the background's.
        if (s.dest == Dest::Background)
            return;
        if (s.dest != Dest::Body && s.dest != Dest::Shape)  // a shape of a group is in its group's
            return setDest(Dest::Skip);
        shapePictureTaken_ = shapeTextPictureTaken_ = false;
        lastShapeName_.clear();
        setDest(Dest::Shape);
        return;
    case K_shptxt:
        if (s.dest != Dest::Shape)
            return setDest(Dest::Skip);
        setDest(Dest::ShapeText);
        return;
    case K_shprslt:
        // What other readers show in place of a shape: the shape's own
        // picture was taken in already. After pictures of the shape's text
        // the result's text still comes in (a text box's text), its
        // pictures not.
        if (shapePictureTaken_)
            setDest(Dest::Skip);
        else if (shapeTextPictureTaken_)
            s.inShapeResult = true;
        // The flags speak of the shape just read and are used up here; the next shape starts
        // without them.
        shapePictureTaken_ = shapeTextPictureTaken_ = false;
        return;
    case K_sn:
        if (s.dest == Dest::Background || s.dest == Dest::Shape) {
            // Noted before setDest() replaces the destination, after which the origin of the
            // property could no longer be seen.
            shapeInBackground_ = s.dest == Dest::Background;
            shapeName_.clear();
            setDest(Dest::ShapeName);
        }
        return;
    case K_sv:
        if (s.dest == Dest::Background || s.dest == Dest::Shape) {
            shapeInBackground_ = s.dest == Dest::Background;
            shapeValue_.clear();
            setDest(Dest::ShapeValue);
        }
        return;
    case K_skipdest:
        if (s.dest == Dest::Background)
            return;
        setDest(Dest::Skip);
        return;

    case K_f:
        if (s.dest == Dest::FontTable) {
            finishFontEntry();
            defFont_ = param;
            // A number that is defined twice starts over, so nothing of the first definition, such
            // as its code page, mixes with the second.
            fonts_[param] = FontEntry();
            invalidateCodePage();
        } else {
            s.chr.font = param;
        }
        return;
    case K_fcharset:
        if (s.dest == Dest::FontTable && defFont_ != INT_MIN) {
            FontEntry& fe = fonts_[defFont_];
            fe.charset = param;
            // An explicit \cpg is more exact than a charset and stays if it came first; coming
            // second, it overwrites the value set here.
            if (fe.codePage <= 0)
                fe.codePage = codePageForCharset(param);
            invalidateCodePage();
        }
        return;
    case K_cpg:
        if (s.dest == Dest::FontTable && defFont_ != INT_MIN && param > 0)
            fonts_[defFont_].codePage = param;
        invalidateCodePage();
        return;
    case K_red: cr_ = std::clamp(param, 0, 255); colorHasValue_ = true; return;
    case K_green: cg_ = std::clamp(param, 0, 255); colorHasValue_ = true; return;
    case K_blue: cb_ = std::clamp(param, 0, 255); colorHasValue_ = true; return;

    case K_plain: {
        // \plain resets the formatting but must not end a link: the link belongs to the field, not
        // to the look of its text.
        const int href = s.chr.href;
        const bool info = s.dest == Dest::Info || s.dest == Dest::InfoText;
        s.chr = CharProps();
        s.chr.href = href;
        if (info)
            s.chr.font = kDocumentFont;
        return;
    }
    case K_fs: s.chr.size = hasParam ? std::clamp(param, 1, 3276) : 24; return;
    // The form of the on-off words: \b and \b1 switch on, \b0 switches off.
    case K_b: s.chr.bold = !hasParam || param != 0; return;
    case K_i: s.chr.italic = !hasParam || param != 0; return;
    case K_ulnone: s.chr.underline = 0; return;
    case K_ulword: {
        if (hasParam && param == 0) {
            s.chr.underline = 0;
            return;
        }
        for (int i = 1; i < kUnderlineCount; ++i)
            if (word == kUnderlines[i].word) {
                s.chr.underline = quint8(i);
                break;
            }
        return;
    }
    case K_strike: s.chr.strike = !hasParam || param != 0; s.chr.strikeDouble = false; return;
    case K_striked: s.chr.strike = s.chr.strikeDouble = !hasParam || param != 0; return;
    case K_cf: s.chr.fg = param; return;
    case K_cb:
    case K_highlight: s.chr.bg = param; return;
    case K_ulc: s.chr.ulc = param; return;
    case K_strikec: s.chr.strikec = param; return;
    case K_super: s.chr.vertical = 1; return;
    case K_sub: s.chr.vertical = 2; return;
    case K_nosupersub: s.chr.vertical = 0; return;
    case K_up: s.chr.up = hasParam ? param : 6; return;
    case K_dn: s.chr.up = -(hasParam ? param : 6); return;
    case K_expnd:  // quarter points
        // A quarter point is five twips, so \expnd4 stores 20. The limit is applied before the
        // multiplication, at 6400 quarter points, which gives the same 32000 twips as \expndtw.
        s.chr.expnd = std::clamp(param, -kMaxSpacingTwips / 5, kMaxSpacingTwips / 5) * 5;
        return;
    case K_expndtw: s.chr.expnd = std::clamp(param, -kMaxSpacingTwips, kMaxSpacingTwips); return;
    case K_kerning: s.chr.kerning = hasParam ? param : 1; return;
    case K_shad: s.chr.shadow = !hasParam || param != 0; return;

    case K_pard: s.para = ParaProps(); return;
    case K_par:
    case K_sect:
    case K_page:
        // Fields of the information group hold plain text, so the paragraph end is a line feed
        // there. Elsewhere endParagraph() decides, and does nothing outside the body.
        if (s.dest == Dest::InfoText)
            emitChar(U'\n');
        else
            endParagraph();
        return;
    case K_line:
        emitChar(s.dest == Dest::InfoText ? U'\n' : char32_t(0x2028));
        return;
    case K_tab: emitChar(U'\t'); return;
    case K_ql: s.para.align = 1; return;
    case K_qr: s.para.align = 2; return;
    case K_qc: s.para.align = 3; return;
    case K_qj: s.para.align = 4; return;
    case K_qnatural: s.para.align = 0; return;
    case K_li: s.para.li = param; return;
    case K_ri: s.para.ri = param; return;
    case K_fi: s.para.fi = param; return;
    case K_sb: s.para.sb = param; return;
    case K_sa: s.para.sa = param; return;
    // \sl0 goes back to automatic spacing, so an earlier \slmult must not stay behind for the next
    // \sl.
    case K_sl: s.para.sl = param; if (!hasParam || param == 0) s.para.slmult = false; return;
    case K_slmult: s.para.slmult = hasParam && param != 0; return;
    case K_slleading: s.para.leading = param; return;
    case K_tqr: s.para.nextTab = 1; return;
    case K_tqc: s.para.nextTab = 2; return;
    case K_tqdec: s.para.nextTab = 3; return;
    case K_tx:
    case K_tb: {
        // In the order of the numbers in ParaProps::nextTab. \tqr, \tqc and \tqdec apply to the
        // one stop that follows, and the kind is left again right after it.
        static const QTextOption::TabType kinds[] = {QTextOption::LeftTab, QTextOption::RightTab,
                                                     QTextOption::CenterTab, QTextOption::DelimiterTab};
        if (s.para.tabs.size() < 256)
            s.para.tabs.append(TabStop{param, kinds[s.para.nextTab]});
        s.para.nextTab = 0;
        return;
    }
    case K_pardeftab: s.para.deftab = param; return;
    case K_rtlpar: s.para.direction = 2; return;
    case K_ltrpar: s.para.direction = 1; return;
    case K_pardirnatural: s.para.direction = 0; return;
    case K_cell:
        // The text of the cell has to be in the run before its end is counted; otherwise its own
        // tab would come out in front of it.
        flushBytes();
        if (s.dest == Dest::Body)
            ++pendingCells_;
        return;
    case K_row:
        if (s.dest == Dest::Body) {
            flushBytes();
            // Empty cells at the end of the row still count: n cells are
            // n - 1 tabs, whatever they hold.
            if (pendingCells_ > 1 && doc_) {
                // For three empty cells the count is 3: it drops to 2, and two tabs are written.
                // With one cell waiting there is nothing to separate, and it is dropped.
                --pendingCells_;
                prepareBodyText();
            }
            pendingCells_ = 0;
            endParagraph();
        }
        return;

    case K_u: {
        int v = param;
        // The parameter is a signed 16-bit number, so values from 0x8000 up may come as negative
        // ones: -4051 means 61485, U+F02D. A character beyond U+FFFF comes as two such words, one
        // for each surrogate, and they join in the text buffer.
        if (v < 0)
            v += 65536;
        if (v >= 0 && v <= 0xFFFF) {
            const char16_t unit = char16_t(v);
            flushBytes();
            if (markerPossible_) {
                markerPossible_ = false;
                if (unit == 0xAC) {
                    ucSkip_ = s.uc;
                    return;
                }
            }
            emitText(QStringView(&unit, 1));
        }
        ucSkip_ = s.uc;
        return;
    }
    case K_uc: s.uc = quint8(std::clamp(param, 0, 10)); return;
    case K_emdash: emitChar(0x2014); return;
    case K_endash: emitChar(0x2013); return;
    case K_emspace: emitChar(0x2003); return;
    case K_enspace: emitChar(0x2002); return;
    case K_qmspace: emitChar(0x2005); return;
    case K_bullet: emitChar(0x2022); return;
    case K_lquote: emitChar(0x2018); return;
    case K_rquote: emitChar(0x2019); return;
    case K_ldblquote: emitChar(0x201C); return;
    case K_rdblquote: emitChar(0x201D); return;
    case K_zwj: emitChar(0x200D); return;
    case K_zwnj: emitChar(0x200C); return;
    case K_ltrmark: emitChar(0x200E); return;
    case K_rtlmark: emitChar(0x200F); return;

    case K_width: if (s.dest == Dest::Attachment) attachW_ = std::max(0, param); return;
    case K_height: if (s.dest == Dest::Attachment) attachH_ = std::max(0, param); return;
    case K_pngblip: case K_jpegblip: case K_emfblip: case K_wmetafile: case K_macpict: case K_pmmetafile:
    case K_dibitmap: case K_wbitmap:
        // The parameter is part of the kind, so \wmetafile8 is kept as "wmetafile8". The other
        // functions compare only the beginning of it.
        if (s.dest == Dest::Picture)
            pictKindWord_ = QByteArray(word.data(), qsizetype(word.size())) + (hasParam ? QByteArray::number(param) : QByteArray());
        return;
    case K_picwgoal: if (s.dest == Dest::Picture) pictGoalW_ = std::max(0, param); return;
    case K_pichgoal: if (s.dest == Dest::Picture) pictGoalH_ = std::max(0, param); return;
    // The clamp also keeps the conversion in finishPicture() in range: 100000 times 15 fits an int
    // easily.
    case K_picw: if (s.dest == Dest::Picture) pictW_ = std::clamp(param, 0, 100000); return;
    case K_pich: if (s.dest == Dest::Picture) pictH_ = std::clamp(param, 0, 100000); return;
    default:
        return;
    }
    // clang-format on
}

// Returns false for data that does not begin as RTF, in which case the document is not touched,
// and for groups nested too deep. Data that ends early still gives true; a warning and cutShort
// tell of it.
bool Reader::run(QString* error)
{
    const char* p = data_.constData();
    const char* const end = p + data_.size();
    // Leading white space and a UTF-8 byte order mark are tolerated.
    if (end - p >= 3 && static_cast<unsigned char>(p[0]) == 0xEF && static_cast<unsigned char>(p[1]) == 0xBB &&
        static_cast<unsigned char>(p[2]) == 0xBF)
        p += 3;
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
        ++p;
    if (end - p < 5 || std::string_view(p, 5) != "{\\rtf") {
        if (error)
            *error = QStringLiteral("The data is not RTF (it does not begin with \"{\\rtf\").");
        return false;
    }

    if (doc_) {
        doc_->clear();
        // Undo steps for a document being loaded would cost time and memory and let the user undo
        // the loading. It is switched on again at the end.
        doc_->setUndoRedoEnabled(false);
        builder_.emplace(doc_, building_);
        // Writers end each paragraph's line: the lines count the paragraphs
        // near enough to size the document's arrays ahead.
        builder_->reserve(data_.size(), std::count(data_.begin(), data_.end(), '\n'));
    }
    stack_.reserve(64);
    bool depthExceeded = false;
    bool finished = false;

    while (p < end && !finished) {
        const char c = *p;
        if (c == '{') {
            ++p;
            // Waiting bytes belong to the group before the brace and must be emitted while its
            // state is on top. The same holds for '}' below.
            flushBytes();
            markerPossible_ = false;
            if (ucSkip_ > 0)
                ucSkip_ = 0;
            if (int(stack_.size()) >= kMaxGroupDepth) {
                depthExceeded = true;
                break;
            }
            if (stack_.empty()) {
                stack_.emplace_back();
                chrChanged_ = true;
            } else {
                // The new group inherits everything, then gives up the ownership of the
                // destination, which stays with the outer group.
                stack_.push_back(stack_.back());
                stack_.back().ownsDest = false;
            }
            starPending_ = false;
        } else if (c == '}') {
            ++p;
            flushBytes();
            markerPossible_ = false;
            ucSkip_ = 0;
            starPending_ = false;
            if (stack_.empty()) {
                finished = true;
                break;
            }
            // The outermost state is left on the stack: the code after the loop still needs it for
            // the format of the last paragraph. Data after this brace is not read.
            if (stack_.size() == 1) {
                finished = true;
                break;
            }
            State& top = stack_.back();
            if (top.ownsDest)
                finishDestination(top);
            // Compared before the pop, while the stack still has the size \field recorded.
            if (!fields_.empty() && fields_.back().depth == stack_.size())
                fields_.pop_back();
            stack_.pop_back();
            chrChanged_ = true;
            // finishAttachment() ran for the group that just closed. Only now, outside it, may the
            // next byte be the marker; set earlier, the flag would have been cleared with the
            // others above.
            if (markerPending_) {
                markerPending_ = false;
                markerPossible_ = true;
            }
        } else if (c == '\\') {
            ++p;
            if (p >= end)
                break;
            if (stack_.empty()) {
                stack_.emplace_back();
                chrChanged_ = true;
            }
            const char d = *p;
            if ((d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z')) {
                const char* w = p;
                while (p < end && ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')))
                    ++p;
                std::string_view word(w, size_t(std::min<qsizetype>(p - w, 64)));
                bool hasParam = false;
                bool negative = false;
                qint64 value = 0;
                // A minus sign counts as part of the parameter only in front of a digit; otherwise
                // it is text, as in "\b-x".
                if (p < end && *p == '-' && p + 1 < end && *(p + 1) >= '0' && *(p + 1) <= '9') {
                    negative = true;
                    ++p;
                }
                while (p < end && *p >= '0' && *p <= '9') {
                    hasParam = true;
                    // Digits past the limit are still read, so they do not end up in the text, but
                    // no longer change the value, which thus cannot overflow.
                    if (value < 100000000000LL)
                        value = value * 10 + (*p - '0');
                    ++p;
                }
                // One space after a control word belongs to the word. A second one is text.
                if (p < end && *p == ' ')
                    ++p;
                // Half the range of an int leaves room for sums and negation in the handlers, and
                // leaves the lowest values free for markers such as kDocumentFont.
                value = std::clamp<qint64>(negative ? -value : value, INT_MIN / 2, INT_MAX / 2);
                // Dealt with here and not in handleWord() because it moves the read position. The
                // bytes may contain braces and backslashes, so they are stepped over by count in
                // any destination, up to the end of the data at most.
                if (word == "bin") {
                    flushBytes();
                    qint64 n = hasParam ? std::max<qint64>(0, value) : 0;
                    n = std::min<qint64>(n, end - p);
                    if (st().dest == Dest::Picture) {
                        pictHex_.append(p, n);
                        pictBinary_ = true;
                    }
                    p += n;
                    continue;
                }
                const int kw = keywordFor(word);
                if (kw != K_u)
                    flushBytes();
                markerPossible_ = false;
                handleWord(kw, word, hasParam, int(value));
            } else if (d == '\'') {
                ++p;
                int v = -1;
                if (end - p >= 2 && hexValue(p[0]) >= 0 && hexValue(p[1]) >= 0)
                    v = hexValue(p[0]) * 16 + hexValue(p[1]);
                if (v >= 0) {
                    p += 2;
                    const char b = char(v);
                    if (st().dest != Dest::Skip)
                        addBytes(&b, 1);
                } else if (p < end && hexValue(*p) >= 0) {
                    // Without two hex digits there is no byte to add; a single digit is dropped
                    // with the escape so that it does not show up as text.
                    ++p;
                }
            } else {
                ++p;
                if (st().dest == Dest::Skip)
                    continue;
                switch (d) {
                case '\\':
                case '{':
                case '}': addBytes(&d, 1); break;
                case '\r':
                case '\n':
                    markerPossible_ = false;
                    // A backslash at the end of a line means the same as \par.
                    handleWord(K_par, "par", false, 0);
                    break;
                case '\t': emitChar(U'\t'); break;
                case '~': emitChar(0x00A0); break;
                case '-': emitChar(0x00AD); break;
                case '_': emitChar(0x2011); break;
                case '*':
                    flushBytes();
                    // The decision falls with the next control word, in handleWord(). Text waiting
                    // so far was in front of the \* and is emitted before that.
                    starPending_ = true;
                    break;
                default: break;
                }
            }
        } else if (c == '\r' || c == '\n' || c == 0) {
            ++p;
        } else {
            const char* s = p;
            while (p < end && !kTextStop[static_cast<unsigned char>(*p)])
                ++p;
            if (!stack_.empty() && st().dest != Dest::Skip)
                addBytes(s, p - s);
        }
    }

    if (stack_.empty()) {
        stack_.emplace_back();
        chrChanged_ = true;
    }
    flushBytes();
    // Close what is still open (a truncated file) so pending destinations end.
    if (!finished && !depthExceeded && info_) {
        info_->warnings << QStringLiteral("the RTF data ends inside an open group");
        info_->cutShort = true;
    }
    // Closes open groups from the inside out, as their braces would have done, so a picture or
    // font name at the end of a cut file is still taken. After too deep a nesting they are dropped
    // unfinished.
    while (stack_.size() > 1) {
        if (stack_.back().ownsDest && !depthExceeded)
            finishDestination(stack_.back());
        stack_.pop_back();
        chrChanged_ = true;
    }
    if (doc_) {
        // The last paragraph has no \par of its own, so the steps of endParagraph() are done here,
        // without a new block: mark format, remaining text, block format.
        fixEmptyBlockCharFormat();
        flushRun();
        if (!(st().para == blockProps_))
            builder_->setBlockFormat(blockFormat(st().para));
        builder_->finish();
        doc_->setUndoRedoEnabled(true);
        doc_->setModified(false);
    }
    if (depthExceeded) {
        if (error)
            *error = QStringLiteral("RTF groups nest deeper than %1 levels; the rest of the file was not read.")
                         .arg(kMaxGroupDepth);
        return false;
    }
    return true;
}

}  // namespace

QString attachmentResourceName(int serial)
{
    return QStringLiteral("rtfd-attachment:%1").arg(serial);
}

bool readRtf(const QByteArray& rtf, QTextDocument* doc, RtfDocumentInfo* info, QString* error,
             const AttachmentLoader& loader)
{
    PackageLoader packageLoader;
    if (loader) {
        // Fits the simple loader to the package interface. Capturing by reference is enough, as
        // the wrapper is used only during this call. A name the loader does not know leaves the
        // source in its default state.
        packageLoader = [&loader](const QString& name, bool) {
            AttachmentSource source;
            if (std::optional<QByteArray> bytes = loader(name)) {
                source.state = AttachmentSource::State::Loaded;
                source.fileName = name;
                source.bytes = std::move(*bytes);
            }
            return source;
        };
    }
    return readRtf(rtf, doc, info, error, packageLoader);
}

bool readRtf(const QByteArray& rtf, QTextDocument* doc, RtfDocumentInfo* info, QString* error,
             const PackageLoader& loader)
{
    RtfDocumentInfo local;
    RtfDocumentInfo* target = info ? info : &local;
    *target = RtfDocumentInfo();
    // The reader always gets an info to fill, the caller's or a local one, and it starts out
    // empty, so nothing of an earlier file remains in it.
    Reader reader(rtf, doc, target, loader, DocumentBuilder::Mode::Direct);
    return reader.run(error);
}

bool readRtfBuilding(const QByteArray& rtf, QTextDocument* doc, DocumentBuilder::Mode building)
{
    RtfDocumentInfo info;
    const PackageLoader noAttachments;  // the reader keeps a reference
    Reader reader(rtf, doc, &info, noAttachments, building);
    return reader.run(nullptr);
}

namespace {

// The index of the brace that closes the group opening at `at`, or the size
// of the data when the group is cut short.
qsizetype groupEnd(const QByteArray& rtf, qsizetype at)
{
    qsizetype i = at;
    int depth = 0;
    for (; i < rtf.size(); ++i) {
        const char c = rtf[i];
        if (c == '\\') {
            // Steps over the character after a backslash, so that \{ and \} do not count as
            // braces.
            ++i;
            continue;
        }
        if (c == '{')
            ++depth;
        else if (c == '}' && --depth == 0)
            break;
    }
    // A backslash as the last byte moves i past the end, hence the limit. Callers take a result
    // equal to the size as a group without its end.
    return std::min(i, rtf.size());
}

// Where the document comment group starts, or -1.
qsizetype documentCommentAt(const QByteArray& rtf, qsizetype* infoAt)
{
    *infoAt = rtf.indexOf("{\\info");
    return *infoAt < 0 ? -1 : rtf.indexOf("{\\doccomm", *infoAt);
}

}  // namespace

QByteArray withoutDocumentComment(const QByteArray& rtf)
{
    qsizetype infoAt = -1;
    const qsizetype at = documentCommentAt(rtf, &infoAt);
    if (at < 0)
        return rtf;
    const qsizetype end = groupEnd(rtf, at);
    // If the group is cut short, everything from its start is dropped, as mid() past the end gives
    // nothing.
    return rtf.left(at) + rtf.mid(end + 1);
}

bool readDocumentHead(const QByteArray& rtf, RtfDocumentInfo* info)
{
    // Find the comment group inside the information group and read just that
    // group, in the code page the header names, with the document background.
    qsizetype infoAt = -1;
    const qsizetype at = documentCommentAt(rtf, &infoAt);
    if (at < 0)
        return false;
    const qsizetype i = groupEnd(rtf, at);
    // A comment that is cut off is not reported, so a caller does not take part of it for the
    // whole.
    if (i >= rtf.size())
        return false;
    QByteArray mini = "{\\rtf1 ";
    // Header words up to the first group: \ansi, \mac, \ansicpgN, \deffN.
    const qsizetype start = rtf.indexOf("{\\rtf");
    const qsizetype headEnd = rtf.indexOf('{', start + 1);
    // The five characters of "{\rtf" are passed over. The version digit that then comes first
    // reads as body text, which is dropped since there is no document.
    if (start >= 0 && headEnd > start)
        mini += rtf.mid(start + 5, std::min<qsizetype>(headEnd, infoAt) - start - 5);
    const qsizetype fontsAt = rtf.indexOf("{\\fonttbl");
    if (fontsAt >= 0 && fontsAt < infoAt) {
        // Font charsets decide the code page of \'hh bytes.
        const qsizetype j = groupEnd(rtf, fontsAt);
        if (j < rtf.size())
            mini += rtf.mid(fontsAt, j - fontsAt + 1);
    }
    mini += "{\\info";
    mini += rtf.mid(at, i - at + 1);
    mini += "}";
    const qsizetype backgroundAt = rtf.indexOf("{\\*\\background");
    if (backgroundAt >= 0) {
        const qsizetype j = groupEnd(rtf, backgroundAt);
        if (j < rtf.size())
            mini += rtf.mid(backgroundAt, j - backgroundAt + 1);
    }
    mini += "}";
    RtfDocumentInfo read;
    // Without a document, body text and pictures are parsed but not built, which keeps this cheap.
    // The info is filled only after this succeeded, so on failure the caller's values stay.
    if (!readRtf(mini, nullptr, &read, nullptr) || !read.hasDocumentComment)
        return false;
    if (info) {
        info->documentComment = read.documentComment;
        info->hasDocumentComment = true;
        info->backgroundColor = read.backgroundColor;
    }
    return true;
}

std::optional<QString> readDocumentComment(const QByteArray& rtf)
{
    RtfDocumentInfo info;
    if (!readDocumentHead(rtf, &info))
        return std::nullopt;
    return info.documentComment;
}

}  // namespace platform::rtf
