// RTF writer in the style of the macOS text system: font and colour tables,
// the information group, the background shape, then paragraphs with their
// attributes and runs written as differences from the previous run.
#include "platform/ImageEncode.h"
#include "platform/rtf/Rtf.h"
#include "platform/rtf/RtfInternal.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QPixmap>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <optional>

namespace platform::rtf {

namespace {

// What the runs written so far have set; it starts at the RTF defaults, with
// font, size and colour unknown so that the first run names them.
struct RunState {
    // None of these -1 values can match a real table index or size, so the first call of
    // emitRunState always writes \f, \fs and \cf. The zeros beside them are what a reader assumes
    // anyway and cost nothing until a run differs.
    int font = -1;
    int size = -1;  // half points
    int fg = -1, bg = 0, ulc = 0, strikec = 0;
    QByteArray underline = "ulnone";
    int strike = 0;    // 0 none, 1 single, 2 double
    int vertical = 0;  // 0 none, 1 super, 2 sub
    // Positive raises and negative lowers, so 3 is a rise of 1.5 points and -3 a drop of the same
    // amount.
    int up = 0;        // half points
    int expnd = 0;
    // INT_MIN means the format says nothing about kerning, which is different from a stated
    // kerning of 0.
    int kerning = INT_MIN;
    int bold = 0, italic = 0, shadow = 0;
};

QByteArray num(qint64 v)
{
    return QByteArray::number(v);
}

int twips(qreal points)
{
    // A point is 20 twips, and the result is rounded to the nearest one: 12.5 points give 250.
    return int(std::lround(points * 20.0));
}

bool isTiff(const QByteArray& data)
{
    // The length 4 is passed explicitly because both signatures contain a NUL byte, where a
    // constructor taking only the pointer would stop. II marks little-endian files and MM
    // big-endian ones.
    return data.startsWith(QByteArray("II*\0", 4)) || data.startsWith(QByteArray("MM\0*", 4));
}

bool isPictureData(const QByteArray& data)
{
    if (data.isEmpty())
        return false;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    // Qt goes by the content here, not by a file name, and gives an empty format when no image
    // plugin recognises it. A positive answer does not mean that the picture will decode;
    // writeAttachment handles that case separately.
    return !QImageReader::imageFormat(&buffer).isEmpty();
}

QByteArray fontClass(const QString& name)
{
    static const char* swiss[] = {"Helvetica", "Arial", "Lucida", "Verdana", "Tahoma", "Geneva"};
    static const char* roman[] = {"Times", "Georgia", "Palatino", "Baskerville"};
    static const char* modern[] = {"Courier", "Menlo", "Monaco", "Andale"};
    // The match is by case-sensitive prefix, so face names are covered too: Helvetica-Bold gives
    // \fswiss. A name that starts with none of the listed words, an empty one included, gets
    // \fnil.
    for (const char* s : swiss)
        if (name.startsWith(QLatin1String(s)))
            return "\\fswiss";
    for (const char* s : roman)
        if (name.startsWith(QLatin1String(s)))
            return "\\froman";
    for (const char* s : modern)
        if (name.startsWith(QLatin1String(s)))
            return "\\fmodern";
    return "\\fnil";
}

// Text in RTF: printable ASCII as is, everything else as \uc0\uN (UTF-16
// units, unsigned, as the macOS writer does), so the output is 7-bit and
// independent of code pages.
void appendEscaped(QByteArray& out, QStringView text, bool inComment = false)
{
    bool ucWritten = false;
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        switch (u) {
        case '\\': out += "\\\\"; continue;
        case '{': out += "\\{"; continue;
        case '}': out += "\\}"; continue;
        // The space ends the control word and is swallowed by the reader; without it the next
        // letters would be read as part of the word.
        case '\t': out += "\\tab "; continue;
        // A backslash before a line break is a paragraph break in body text, while the information
        // group uses the \par word for it.
        case '\n': out += inComment ? "\\par " : "\\\n"; continue;
        default: break;
        }
        if (u >= 0x20 && u < 0x7F) {
            out += char(u);
            continue;
        }
        if (!ucWritten) {
            out += "\\uc0";
            ucWritten = true;
        }
        out += "\\u";
        out += num(u);
        out += ' ';
    }
}

class Writer {
public:
    // The document, info and options are held by reference and must outlive the writer. A null
    // files map means plain RTF, where there is no place to put picture files.
    Writer(const QTextDocument& doc, const RtfDocumentInfo& info, QMap<QString, QByteArray>* files,
           const WriteOptions& options)
        : doc_(doc), info_(info), files_(files), options_(options)
    {
        // White is always entry 1 of the colour table, used or not; entry 0 is the automatic
        // colour and has no element in colors_.
        colors_.append(QColor(255, 255, 255));
        colorIndex_.insert(QColor(255, 255, 255).rgba(), 1);
        // This walks the document and reads the options, so it relies on both members being set by
        // the initialiser list.
        reserveKeptNames();
    }

    QByteArray write();
    // Only the first failure is kept. Writing goes on after it, so write() still returns a whole
    // document.
    QString error;

private:
    // The number returned is the font's position in fontNames_, which write() later uses as its \f
    // number. Entries must therefore never be removed or reordered once a run has been written.
    int fontFor(const QString& name)
    {
        auto it = fontIndex_.constFind(name);
        if (it != fontIndex_.constEnd())
            return *it;
        const int index = int(fontNames_.size());
        fontNames_.append(name);
        fontIndex_.insert(name, index);
        return index;
    }

    int colorFor(const QColor& c)
    {
        if (!c.isValid())
            return 0;
        // RTF colour entries have no alpha, so it is forced to opaque and colours that differ only
        // in transparency share one entry. An invalid colour maps to 0, the automatic one.
        const QRgb key = c.rgba() | 0xFF000000u;
        auto it = colorIndex_.constFind(key);
        if (it != colorIndex_.constEnd())
            return *it;
        colors_.append(QColor::fromRgb(key));
        // The size is taken after the append, which makes the indices start at 1: the first colour
        // added after white gets 2.
        const int index = int(colors_.size());
        colorIndex_.insert(key, index);
        return index;
    }

    RunState stateFor(const QTextCharFormat& f);
    void emitRunState(QByteArray& out, const RunState& next);
    void writeBlockFormat(QByteArray& out, const QTextBlockFormat& bf);
    void writeAttachment(QByteArray& out, const QTextImageFormat& f);
    void writePict(QByteArray& out, const QTextImageFormat& f, const QByteArray& kind, const QByteArray& data);
    QString uniqueName(const QString& wanted);
    QString nextTiffName();
    QString keptName(const QString& originalName, const QByteArray& bytes, bool notLoaded);
    QImage resourceImage(const QTextImageFormat& f) const;
    QByteArray tiffOf(const QImage& image);
    QString tiffFileFor(const QByteArray& bytes);
    void reserveKeptNames();

    const QTextDocument& doc_;
    const RtfDocumentInfo& info_;
    // May be null; every insertion checks for that, but names are still made because the text
    // refers to them.
    QMap<QString, QByteArray>* files_;
    const WriteOptions& options_;
    QStringList fontNames_;
    QHash<QString, int> fontIndex_;
    QList<QColor> colors_;
    QHash<QRgb, int> colorIndex_;
    // What a reader would have in force at the current end of the body. It has to be put back
    // whenever an RTF group that changed it is closed.
    RunState current_;
    // Every name that a new file may not take, whether or not a file is ever stored under it.
    QSet<QString> usedNames_;
    int tiffCounter_ = 0;
    QSet<QString> keptReserved_;                           // names taken ahead for kept files
    QHash<QString, std::optional<QByteArray>> keptFiles_;  // name -> bytes (none: carried by the caller)
    QHash<QString, QString> writtenByResource_;            // picture resource -> file written for it
    QHash<QByteArray, QString> tiffByBytes_;               // TIFF bytes -> file written with them
};

bool isSafeKeptName(const QString& name)
{
    // A kept name must be a single path component. TXT.rtf is refused because writeRtfd stores the
    // document itself under that name.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) &&
           name != QLatin1String(".") && name != QLatin1String("..") && name != QLatin1String("TXT.rtf");
}

// Files that go back under their own names, and the names the caller adds,
// are taken before any new picture is named, so that no new picture takes
// one of them whatever the order in the text.
void Writer::reserveKeptNames()
{
    for (const QString& name : options_.reservedNames)
        usedNames_.insert(name);
    for (QTextBlock block = doc_.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat cf = it.fragment().charFormat();
            // Missing attachments have no file to go back, so they claim no name here; they get a
            // free one when they are written.
            if (!cf.isImageFormat() || cf.property(AttachmentMissing).toBool())
                continue;
            if (cf.property(AttachmentKeptAsIs).toBool() || cf.property(AttachmentNotLoaded).toBool()) {
                const QString name = cf.property(AttachmentFileName).toString();
                if (isSafeKeptName(name) && !options_.reservedNames.contains(name)) {
                    usedNames_.insert(name);
                    // This second set lets keptName tell a name held for the attachment itself
                    // from one that something else has taken. Names reserved by the caller are
                    // left out of it.
                    keptReserved_.insert(name);
                }
            }
        }
}

// Resolves a format to a complete state, filling gaps from the document's default font. It also
// adds the fonts and colours it meets to the tables, so call it only for formats that are really
// going to be written.
RunState Writer::stateFor(const QTextCharFormat& f)
{
    RunState s;
    const QFont def = doc_.defaultFont();
    QString family;
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty())
        family = families.first();
    if (family.isEmpty())
        family = def.family();
    if (family.isEmpty())
        family = QStringLiteral("Helvetica");
    // RTF bold is only on or off, so weights from 600 up count as bold and a medium weight of 500
    // does not.
    const bool bold = f.hasProperty(QTextFormat::FontWeight) ? f.fontWeight() >= 600 : def.bold();
    const bool italic = f.hasProperty(QTextFormat::FontItalic) ? f.fontItalic() : def.italic();
    // The font name that was read stays while the text keeps its family and
    // the face's own weight and slant; \b and \i say the rest. A face name
    // is never made up: a name that no longer fits gives way to the family.
    QString name = f.property(FontPostScriptName).toString();
    if (!name.isEmpty()) {
        const FontFace face = fontFaceForPostScriptName(name);
        // A bold face whose text is no longer bold must lose its name, since \b0 would not make
        // that face lighter. The reverse is fine: a regular face keeps its name and \b adds the
        // weight.
        if (face.family != family || (face.weight >= 600 && !bold) || (face.italic && !italic))
            name.clear();
    }
    // Text read in no named font stays unnamed while it keeps the family it
    // was read with.
    const bool unnamed = f.hasProperty(FontPostScriptName) && f.property(FontPostScriptName).toString().isEmpty() &&
                         family == unnamedFontFamily();
    if (name.isEmpty() && !unnamed)
        name = fontNameForFamily(family);
    s.font = fontFor(name);
    s.bold = bold;
    s.italic = italic;
    qreal size = f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : def.pointSizeF();
    // QFont reports -1 points when its size was set in pixels, so 12 points stand in for any size
    // that is not positive.
    if (size <= 0)
        size = 12;
    // Sizes go out in half points: 12.5 becomes \fs25. The lower bound keeps a tiny size from
    // rounding to \fs0.
    s.size = std::max(1, int(std::lround(size * 2)));
    s.fg = f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush
               ? colorFor(f.foreground().color())
               : 0;
    s.bg = f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush
               ? colorFor(f.background().color())
               : 0;
    const auto style = f.underlineStyle();
    if (style == QTextCharFormat::NoUnderline && !f.fontUnderline()) {
        s.underline = "ulnone";
    } else {
        QByteArray word;
        switch (style) {
        case QTextCharFormat::DotLine: word = "uld"; break;
        case QTextCharFormat::DashUnderline: word = "uldash"; break;
        case QTextCharFormat::DashDotLine: word = "uldashd"; break;
        case QTextCharFormat::DashDotDotLine: word = "uldashdd"; break;
        case QTextCharFormat::WaveUnderline:
        case QTextCharFormat::SpellCheckUnderline: word = "ulwave"; break;
        default: word = "ul"; break;
        }
        // The word that was read wins over the one derived from the Qt style, so kinds of
        // underline that Qt cannot express survive. It must start with ul and stay under 16
        // characters, and it counts only while the text is still underlined.
        const QByteArray kept = f.property(UnderlineWord).toString().toLatin1();
        if (!kept.isEmpty() && kept.startsWith("ul") && kept.size() < 16)
            word = kept;
        s.underline = word;
    }
    // A line's colour goes into the colour table only with the line: a table
    // entry nothing uses would not come back from the file.
    const bool underlined = s.underline != "ulnone";
    s.ulc = underlined && f.hasProperty(QTextFormat::TextUnderlineColor) ? colorFor(f.underlineColor()) : 0;
    s.strike = f.fontStrikeOut() ? (f.property(StrikeDouble).toBool() ? 2 : 1) : 0;
    s.strikec = s.strike != 0 && f.hasProperty(StrikeColor) ? colorFor(f.property(StrikeColor).value<QColor>()) : 0;
    switch (f.verticalAlignment()) {
    case QTextCharFormat::AlignSuperScript: s.vertical = 1; break;
    case QTextCharFormat::AlignSubScript: s.vertical = 2; break;
    default: s.vertical = 0; break;
    }
    s.up = f.hasProperty(BaselineOffset) ? int(std::lround(f.property(BaselineOffset).toDouble() * 2)) : 0;
    // Only absolute spacing can be expressed in twips; percentage spacing is written as none. The
    // clamp works in points, before the conversion, so that the rounded number stays within the
    // limit.
    s.expnd = f.hasProperty(QTextFormat::FontLetterSpacing) && f.fontLetterSpacingType() == QFont::AbsoluteSpacing
                  ? twips(std::clamp(f.fontLetterSpacing(), -kMaxSpacingTwips / 20.0, kMaxSpacingTwips / 20.0))
                  : 0;
    s.kerning = f.hasProperty(Kerning) ? f.property(Kerning).toInt() : INT_MIN;
    s.shadow = f.property(Shadow).toBool() ? 1 : 0;
    return s;
}

// Brings the output from current_ to n by writing only the differences, then makes n the current
// state. Calls must follow the order of the text, since each one relies on current_ matching what
// was written before.
void Writer::emitRunState(QByteArray& out, const RunState& n)
{
    RunState& c = current_;
    // Comparing against this length shows whether any control word was added, which decides the
    // two separating spaces below.
    const qsizetype before = out.size();
    if (n.font != c.font)
        out += "\\f" + num(n.font);
    if (n.bold != c.bold)
        out += n.bold ? "\\b" : "\\b0";
    if (n.italic != c.italic)
        out += n.italic ? "\\i" : "\\i0";
    if (n.size != c.size)
        out += "\\fs" + num(n.size);
    // This space ends the font words before the colours begin, as in "\f0\b\fs24 \cf2 ". It is a
    // delimiter, so it never shows as text; with no font word before it, it would.
    if (out.size() != before && (n.fg != c.fg || n.bg != c.bg))
        out += ' ';
    if (n.fg != c.fg)
        out += "\\cf" + num(n.fg);
    if (n.bg != c.bg)
        out += "\\cb" + num(n.bg);
    if (n.underline != c.underline)
        out += "\\" + n.underline;
    // A colour without a line is not stated, so the old value is carried on below and stays the
    // base of the next comparison.
    if (n.ulc != c.ulc && n.underline != "ulnone")
        out += "\\ulc" + num(n.ulc);
    if (n.strike != c.strike)
        out += n.strike == 0 ? "\\strike0" : n.strike == 1 ? "\\strike" : "\\striked1";
    if (n.strikec != c.strikec && n.strike != 0)
        out += "\\strikec" + num(n.strikec);
    if (n.vertical != c.vertical)
        out += n.vertical == 1 ? "\\super" : n.vertical == 2 ? "\\sub" : "\\nosupersub";
    if (n.up != c.up)
        out += n.up >= 0 ? "\\up" + num(n.up) : "\\dn" + num(-n.up);
    // \expnd counts quarter points and \expndtw twips, so one point is \expnd4\expndtw20. The
    // division truncates, but the second word holds the exact value.
    if (n.expnd != c.expnd)
        out += "\\expnd" + num(n.expnd / 5) + "\\expndtw" + num(n.expnd);
    if (n.kerning != c.kerning && n.kerning != INT_MIN)
        out += "\\kerning" + num(n.kerning);
    if (n.shadow != c.shadow)
        out += n.shadow ? "\\shad" : "\\shad0";
    // Keep what the new run does not state (the ulc of a run without
    // underline, say) as it was, so that the next difference is right.
    const int ulc = n.underline != "ulnone" ? n.ulc : c.ulc;
    const int strikec = n.strike != 0 ? n.strikec : c.strikec;
    const int kerning = n.kerning != INT_MIN ? n.kerning : c.kerning;
    // c is current_ itself, so the three carried values have to be worked out before this
    // assignment overwrites them.
    c = n;
    c.ulc = ulc;
    c.strikec = strikec;
    c.kerning = kerning;
    // The space ends the last control word, so that a run starting with a digit or letter is not
    // read into it. When nothing was written there must be no space, as it would appear in the
    // text.
    if (out.size() != before)
        out += ' ';
}

void Writer::writeBlockFormat(QByteArray& out, const QTextBlockFormat& bf)
{
    // \pard resets every paragraph attribute, so what follows is stated in full and not as a
    // difference from the previous block. It leaves character attributes alone, which is why
    // current_ is not touched.
    out += "\\pard";
    const auto tabs = bf.tabPositions();
    for (const QTextOption::Tab& t : tabs) {
        // The kind has to come before the \tx it applies to. A left tab is the default kind and
        // needs no word.
        switch (t.type) {
        case QTextOption::RightTab: out += "\\tqr"; break;
        case QTextOption::CenterTab: out += "\\tqc"; break;
        case QTextOption::DelimiterTab: out += "\\tqdec"; break;
        default: break;
        }
        out += "\\tx" + num(twips(t.position));
    }
    // Stored as a whole number and written without conversion, unlike the Qt margins below, which
    // are in points.
    if (bf.hasProperty(ParagraphDefaultTab))
        out += "\\pardeftab" + num(bf.property(ParagraphDefaultTab).toInt());
    // A margin that rounds to 0 twips is left out, since \pard already set it to 0. Negative
    // values are kept, so a hanging indent of 18 points comes out as \fi-360.
    if (bf.hasProperty(QTextFormat::BlockLeftMargin) && twips(bf.leftMargin()))
        out += "\\li" + num(twips(bf.leftMargin()));
    if (bf.hasProperty(QTextFormat::TextIndent) && twips(bf.textIndent()))
        out += "\\fi" + num(twips(bf.textIndent()));
    if (bf.hasProperty(QTextFormat::BlockRightMargin) && twips(bf.rightMargin()))
        out += "\\ri" + num(twips(bf.rightMargin()));
    if (bf.hasProperty(QTextFormat::BlockTopMargin) && twips(bf.topMargin()))
        out += "\\sb" + num(twips(bf.topMargin()));
    if (bf.hasProperty(QTextFormat::BlockBottomMargin) && twips(bf.bottomMargin()))
        out += "\\sa" + num(twips(bf.bottomMargin()));
    if (bf.hasProperty(QTextFormat::LineHeightType)) {
        const qreal h = bf.lineHeight();
        switch (bf.lineHeightType()) {
        // With \slmult1 the number counts 240ths of a line, hence the factor 2.4 on the
        // percentage: 150 becomes \sl360.
        case QTextBlockFormat::ProportionalHeight: out += "\\sl" + num(std::lround(h * 2.4)) + "\\slmult1"; break;
        case QTextBlockFormat::MinimumHeight: out += "\\sl" + num(twips(h)); break;
        // A negative \sl asks for an exact line height, a positive one for a minimum. Exactly 14
        // points is written as \sl-280.
        case QTextBlockFormat::FixedHeight: out += "\\sl-" + num(twips(h)); break;
        case QTextBlockFormat::LineDistanceHeight:
            // A stored leading takes precedence and is written after the switch; without this test
            // \slleading would appear twice.
            if (!bf.hasProperty(ParagraphLeading))
                out += "\\slleading" + num(twips(h));
            break;
        default: break;
        }
    }
    if (bf.hasProperty(ParagraphLeading))
        out += "\\slleading" + num(bf.property(ParagraphLeading).toInt());
    // Left alignment is written only together with AlignAbsolute. In Qt a plain AlignLeft follows
    // the text direction, which is also what a paragraph without an alignment word does.
    if (bf.hasProperty(QTextFormat::BlockAlignment)) {
        const Qt::Alignment a = bf.alignment();
        if (a & Qt::AlignHCenter)
            out += "\\qc";
        else if (a & Qt::AlignJustify)
            out += "\\qj";
        else if (a & Qt::AlignRight)
            out += "\\qr";
        else if ((a & Qt::AlignLeft) && (a & Qt::AlignAbsolute))
            out += "\\ql";
    }
    // Only an explicit direction is written; otherwise the reader is left to find it from the
    // text.
    if (bf.hasProperty(QTextFormat::LayoutDirection) && bf.layoutDirection() == Qt::RightToLeft)
        out += "\\rtlpar";
    else if (bf.hasProperty(QTextFormat::LayoutDirection) && bf.layoutDirection() == Qt::LeftToRight)
        out += "\\ltrpar";
    else
        out += "\\pardirnatural";
    out += "\\partightenfactor0\n";
}

QString Writer::uniqueName(const QString& wanted)
{
    QString base = wanted.isEmpty() ? QStringLiteral("file") : wanted;
    // A slash would turn the name into a path, so it is replaced before the special names are
    // tested.
    base.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (base == QLatin1String(".") || base == QLatin1String("..") || base == QLatin1String("TXT.rtf"))
        base = QStringLiteral("file");
    QString name = base;
    // A dot in first place does not start an extension, so ".png" is all stem and its second use
    // becomes ".png-2".
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? base.left(dot) : base;
    const QString ext = dot > 0 ? base.mid(dot) : QString();
    // Numbering starts at 2: if photo.png is taken the next is photo-2.png, then photo-3.png.
    // Every result is recorded, so two calls never return the same name.
    for (int n = 2; usedNames_.contains(name); ++n)
        name = stem + QLatin1Char('-') + QString::number(n) + ext;
    usedNames_.insert(name);
    return name;
}

QString Writer::nextTiffName()
{
    for (;;) {
        // The counter never goes back, so each number is tried once: file.tiff first, then
        // file-2.tiff and so on, passing over names taken by kept files.
        ++tiffCounter_;
        const QString name = tiffCounter_ == 1 ? QStringLiteral("file.tiff")
                                               : QStringLiteral("file-%1.tiff").arg(tiffCounter_);
        if (!usedNames_.contains(name)) {
            usedNames_.insert(name);
            return name;
        }
    }
}

// The picture a character shows: the document's image resource of its name.
QImage Writer::resourceImage(const QTextImageFormat& f) const
{
    // The resource may be an image, a pixmap or encoded bytes, depending on who added it. Anything
    // else gives a null image, which callers must test for.
    const QVariant res = doc_.resource(QTextDocument::ImageResource, QUrl(f.name()));
    if (res.typeId() == QMetaType::QImage)
        return res.value<QImage>();
    if (res.typeId() == QMetaType::QPixmap)
        return res.value<QPixmap>().toImage();
    if (res.typeId() == QMetaType::QByteArray)
        return decodePicture(res.toByteArray());
    return {};
}

// The name under which an attachment kept as read goes back: its own, unless
// another file of different contents already took that name.
QString Writer::keptName(const QString& originalName, const QByteArray& bytes, bool notLoaded)
{
    auto it = keptFiles_.constFind(originalName);
    if (notLoaded && isSafeKeptName(originalName)) {
        // The entry has no bytes, so the comparison below can never match it; a loaded file that
        // wants the same name gets a numbered one.
        keptFiles_.insert(originalName, {});
        return originalName;  // the caller carries the file over under this name
    }
    if (it != keptFiles_.constEnd() && it->has_value() && **it == bytes)
        return originalName;  // the same file referenced again
    // The first file to ask for a name gets it if the name is free or was reserved for a kept
    // file. With two different files called a.pdf, the second finds an entry with other bytes and
    // becomes a-2.pdf.
    if (it == keptFiles_.constEnd() && isSafeKeptName(originalName) &&
        (!usedNames_.contains(originalName) || keptReserved_.contains(originalName)) &&
        !options_.reservedNames.contains(originalName)) {
        usedNames_.insert(originalName);
        keptFiles_.insert(originalName, bytes);
        return originalName;
    }
    const QString name = uniqueName(originalName);
    keptFiles_.insert(name, bytes);
    return name;
}

QByteArray Writer::tiffOf(const QImage& image)
{
    QString why;
    const QByteArray bytes = platform::encodeTiff(image, true, &why);
    // An empty result is the sign of failure, and callers must check for it. An earlier error is
    // not replaced.
    if (bytes.isEmpty() && error.isEmpty())
        error = QStringLiteral("A picture could not be written as TIFF: %1").arg(why);
    return bytes;
}

// A new TIFF file for the bytes, or the file already written with the same bytes.
QString Writer::tiffFileFor(const QByteArray& bytes)
{
    // Keyed by the whole contents, so one picture present under several resource names still ends
    // up in a single file.
    if (const auto it = tiffByBytes_.constFind(bytes); it != tiffByBytes_.constEnd())
        return *it;
    const QString name = nextTiffName();
    tiffByBytes_.insert(bytes, name);
    if (files_)
        files_->insert(name, bytes);
    return name;
}

// A picture kept as it was read, as a \pict group of its own kind.
void Writer::writePict(QByteArray& out, const QTextImageFormat& f, const QByteArray& kind, const QByteArray& data)
{
    const QSize extent = f.property(AttachmentPictExtent).toSize();
    const QSize goal = f.property(AttachmentTwips).toSize();
    out += "{\\pict\\" + kind;
    // Each pair is written only if both numbers are positive, since half a size would be of no use
    // to a reader. The goal is the display size in twips.
    if (extent.width() > 0 && extent.height() > 0)
        out += "\\picw" + num(extent.width()) + "\\pich" + num(extent.height());
    if (goal.width() > 0 && goal.height() > 0)
        out += "\\picwgoal" + num(goal.width()) + "\\pichgoal" + num(goal.height());
    out += '\n';
    const QByteArray hex = pictGroupData(kind, data).toHex();
    // Lines hold 128 hex digits, that is 64 bytes; readers ignore the breaks. 100 bytes give lines
    // of 128 and 72 digits, and the minimum keeps the last slice inside the buffer.
    for (qsizetype at = 0; at < hex.size(); at += 128) {
        out += QByteArrayView(hex).sliced(at, std::min<qsizetype>(128, hex.size() - at));
        out += '\n';
    }
    out += '}';
}

// Decides which file, if any, stands behind one attachment character, then writes the reference to
// it. The order of the tests matters: attachments marked missing or kept must be caught before the
// branches that look at their data.
void Writer::writeAttachment(QByteArray& out, const QTextImageFormat& f)
{
    const QByteArray data = f.property(AttachmentData).toByteArray();
    const QString originalName = f.property(AttachmentFileName).toString();
    const bool missing = f.property(AttachmentMissing).toBool();
    const bool keptAsIs = f.property(AttachmentKeptAsIs).toBool();
    const bool notLoaded = f.property(AttachmentNotLoaded).toBool();

    const QByteArray pictKind = f.property(AttachmentPictKind).toByteArray();
    // This applies only without a file map; in a package the same picture goes through the
    // branches below and becomes a file.
    if (!files_ && !pictKind.isEmpty() && !data.isEmpty()) {
        writePict(out, f, pictKind, data);  // plain RTF holds the picture itself
        return;
    }

    QString name;
    QImage image;  // for the size of a reference that states none
    // Looked up by resource name before any branch inserts into the map, and used only in a branch
    // that inserts nothing.
    const auto sharedName = writtenByResource_.constFind(f.name());
    if (missing) {
        // The reference stays (without a file) under a name that is safe and
        // that no written picture takes.
        name = uniqueName(originalName);
    } else if (keptAsIs || notLoaded) {
        // Written back as read: the same name, the same bytes (an empty file
        // stays empty; a file too large to read is carried over by the caller).
        name = keptName(originalName, data, notLoaded);
        // If the name is already in the map, keptName has matched the bytes, so nothing is lost by
        // not storing them again. An attachment that was not loaded has no bytes to store.
        if (!notLoaded && files_ && !files_->contains(name))
            files_->insert(name, data);
    } else if (!data.isEmpty() && (options_.keepOriginalPictureFiles || !isPictureData(data))) {
        name = keptName(originalName, data, false);  // a PDF or other document: kept as it is
        if (files_ && !files_->contains(name))
            files_->insert(name, data);
    } else if (sharedName != writtenByResource_.constEnd()) {
        name = *sharedName;  // the same picture again: one file
    } else if (!data.isEmpty() && isTiff(data)) {
        // Data that is already TIFF is written byte for byte, without decoding and encoding it
        // again.
        name = tiffFileFor(data);
        writtenByResource_.insert(f.name(), name);
    } else if (const QImage decoded = data.isEmpty() ? QImage() : decodePicture(data);
               !data.isEmpty() && decoded.isNull()) {
        name = keptName(originalName, data, false);  // a picture we could not decode: kept as it is
        if (files_ && !files_->contains(name))
            files_->insert(name, data);
    } else {
        image = decoded;
        // The decoded picture is null here only if the attachment has no data of its own, as with
        // a picture inserted into the text; then the document's resource supplies it.
        if (image.isNull())
            image = resourceImage(f);
        if (!image.isNull()) {
            const QByteArray bytes = tiffOf(image);
            // If encoding fails the reference still gets a fresh name, though no file is stored
            // under it; tiffOf has recorded the error.
            name = bytes.isEmpty() ? nextTiffName() : tiffFileFor(bytes);
        } else {
            name = nextTiffName();
            if (error.isEmpty())
                error = QStringLiteral("A picture of the text has no image data.");
        }
        writtenByResource_.insert(f.name(), name);
    }

    int w = 0, h = 0;
    const QSize kept = f.property(AttachmentTwips).toSize();
    if (missing || keptAsIs || notLoaded) {
        // An absent size converts to a QSize of -1 by -1, so the lower bound turns "not stated"
        // into 0.
        w = std::max(0, kept.width());  // the reference as it was read
        h = std::max(0, kept.height());
    } else {
        w = f.width() > 0 ? twips(f.width()) : 0;
        h = f.height() > 0 ? twips(f.height()) : 0;
        // If either side is missing both are replaced, so that a width from one source is never
        // paired with a height from another.
        if (w <= 0 || h <= 0) {
            if (kept.width() > 0 && kept.height() > 0) {
                w = kept.width();
                h = kept.height();
            } else {
                // Still null for a shared file or TIFF data, since those branches decode nothing.
                if (image.isNull())
                    image = resourceImage(f);
                if (!image.isNull()) {
                    // One pixel counts as one point, so a picture 100 pixels wide gets a width of
                    // 2000 twips.
                    w = image.width() * 20;
                    h = image.height() * 20;
                }
            }
        }
    }
    out += "{{\\NeXTGraphic ";
    // Control characters go as hex escapes: a reader drops a raw NUL or line
    // break, and the name would then name another file.
    const QByteArray utf8 = name.toUtf8();
    for (char c : utf8) {
        // The cast matters where char is signed: bytes of a multi-byte UTF-8 character would be
        // negative and wrongly taken for control characters.
        if (static_cast<unsigned char>(c) < 0x20) {
            out += "\\'" + QByteArray(1, c).toHex();
            continue;
        }
        if (c == '\\' || c == '{' || c == '}')
            out += '\\';
        out += c;
    }
    // The \'ac after the inner group is the character that the attachment occupies in the text.
    out += " \\width" + num(w) + " \\height" + num(h) + " \\noorient\n}\\'ac}";
}

// The body is built first because writing it is what fills the font and colour tables, which have
// to stand before it in the output.
QByteArray Writer::write()
{
    QByteArray body;
    body.reserve(doc_.characterCount() * 2 + 256);
    QTextBlockFormat previousBlock;
    bool firstBlock = true;
    for (QTextBlock block = doc_.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat bf = block.blockFormat();
        // firstBlock is needed because a first block with default formatting would equal the empty
        // previousBlock and get no \pard.
        if (firstBlock || bf != previousBlock) {
            writeBlockFormat(body, bf);
            previousBlock = bf;
        }
        if (QTextList* list = block.textList()) {
            // Lists are kept as their text, the way other readers show them.
            QString marker = list->itemText(block);
            if (marker.isEmpty())
                marker = QString(QChar(0x2022));
            // The state is set before the group opens. Set inside, it would be undone by the
            // closing brace while current_ still claimed it.
            emitRunState(body, stateFor(block.charFormat()));
            body += "{\\listtext\t";
            appendEscaped(body, marker);
            body += "\t}";
        }
        QString openHref;
        bool fieldOpen = false;
        RunState saved;
        bool any = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid())
                continue;
            const QTextCharFormat cf = frag.charFormat();
            const QString href = cf.isAnchor() ? cf.anchorHref() : QString();
            // Text outside a link has an empty href, so this closes the field both at the end of a
            // link and where another one begins. Neighbouring runs with the same target stay in
            // one field.
            if (fieldOpen && href != openHref) {
                body += "}}";
                // The closing brace makes the reader drop everything set inside the result group,
                // so the state must go back to what it was when the group opened.
                current_ = saved;
                fieldOpen = false;
            }
            if (!href.isEmpty() && !fieldOpen) {
                body += "{\\field{\\*\\fldinst{HYPERLINK \"";
                QString url = href;
                // A raw quote would end the quoted address of the HYPERLINK instruction early.
                url.replace(QLatin1Char('"'), QLatin1String("%22"));
                appendEscaped(body, url);
                body += "\"}}{\\fldrslt ";
                saved = current_;
                fieldOpen = true;
                openHref = href;
            }
            const QString text = frag.text();
            if (cf.isImageFormat()) {
                // An attachment has its own formatting, not that of the run before it.
                emitRunState(body, stateFor(cf));
                const QTextImageFormat imf = cf.toImageFormat();
                // Qt joins neighbouring characters of equal format into one fragment, so the same
                // picture twice in a row arrives as two object characters here and needs two
                // references.
                for (QChar ch : text) {
                    if (ch == QChar::ObjectReplacementCharacter)
                        writeAttachment(body, imf);
                }
                any = true;
                continue;
            }
            emitRunState(body, stateFor(cf));
            appendEscaped(body, text);
            any = true;
        }
        // A field never runs past its paragraph; a link that goes on in the next block opens a new
        // one there.
        if (fieldOpen) {
            body += "}}";
            current_ = saved;
        }
        // An empty paragraph has no runs, so its own character format is stated to keep its font
        // and size.
        if (!any)
            emitRunState(body, stateFor(block.charFormat()));
        // No break follows the last block, since it would come back as an extra empty paragraph.
        if (block.next().isValid())
            body += "\\\n";
        firstBlock = false;
    }

    QByteArray out;
    out.reserve(body.size() + 1024);
    out += "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2761\n\\cocoatextscaling0\\cocoaplatform0{\\fonttbl";
    // Keeps the font table from being empty. The body is finished by now, so the name need not
    // enter fontIndex_.
    if (fontNames_.isEmpty())
        fontNames_.append(QStringLiteral("Helvetica"));
    // The order here must be that of fontNames_, since the runs already refer to these positions.
    for (int i = 0; i < fontNames_.size(); ++i) {
        out += "\\f" + num(i) + fontClass(fontNames_[i]) + "\\fcharset0 ";
        appendEscaped(out, fontNames_[i]);
        out += ';';
    }
    // The first semicolon is the empty entry 0 for the automatic colour, which puts colors_[0] at
    // number 1.
    out += "}\n{\\colortbl;";
    for (const QColor& c : colors_)
        out += "\\red" + num(c.red()) + "\\green" + num(c.green()) + "\\blue" + num(c.blue()) + ';';
    out += "}\n{\\*\\expandedcolortbl;";
    for (int i = 0; i < colors_.size(); ++i) {
        // This table must have as many entries as the colour table. White gets an empty one,
        // meaning that its plain RTF value is enough.
        if (i == 0) {
            out += ';';
            continue;
        }
        const QColor& c = colors_[i];
        // Components run from 0 to 100000 here, so 128 becomes 50196.
        auto comp = [](int v) { return num(std::lround(v * 100000.0 / 255.0)); };
        out += "\\csgenericrgb\\c" + comp(c.red()) + "\\c" + comp(c.green()) + "\\c" + comp(c.blue()) + ';';
    }
    out += "}\n";
    // The flag keeps a comment that is present but empty, which the text alone could not tell from
    // none.
    const bool hasComment = info_.hasDocumentComment || !info_.documentComment.isEmpty();
    if (hasComment || !info_.title.isEmpty() || !info_.author.isEmpty()) {
        out += "{\\info\n";
        if (!info_.title.isEmpty()) {
            out += "{\\title ";
            appendEscaped(out, info_.title, true);
            out += '}';
        }
        if (!info_.author.isEmpty()) {
            out += "{\\author ";
            appendEscaped(out, info_.author, true);
            out += '}';
        }
        if (hasComment) {
            out += "{\\doccomm ";
            appendEscaped(out, info_.documentComment, true);
            out += '}';
        }
        out += '}';
    }
    out += "\\paperw" + num(info_.paperWidth) + "\\paperh" + num(info_.paperHeight) + "\\margl" +
           num(info_.marginLeft) + "\\margr" + num(info_.marginRight) + "\\vieww" + num(info_.viewWidth) + "\\viewh" +
           num(info_.viewHeight) + "\\viewkind0\n";
    if (info_.backgroundColor && info_.backgroundColor->isValid()) {
        const QColor c = *info_.backgroundColor;
        // Shape colours hold red in the lowest byte, then green and blue: 255, 128, 0 gives 255 +
        // 32768 = 33023.
        const qint64 value = c.red() + qint64(c.green()) * 256 + qint64(c.blue()) * 65536;
        out += "{\\*\\background {\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright0\\shpbottom0\\shpfhdr0"
               "\\shpbxmargin\\shpbxignore\\shpbymargin\\shpbyignore\\shpwr0\\shpwrk0\\shpfblwtxt1\\shplid1025"
               "{\\sp{\\sn shapeType}{\\sv 1}}{\\sp{\\sn fFlipH}{\\sv 0}}{\\sp{\\sn fFlipV}{\\sv 0}}"
               "{\\sp{\\sn fillColor}{\\sv " +
               num(value) + "}}";
        // Opacity is a fixed-point fraction in which 65536 is fully opaque, so an alpha of 128
        // becomes 32897. An opaque colour leaves it out.
        if (c.alpha() < 255)
            out += "{\\sp{\\sn fillOpacity}{\\sv " + num(std::lround(c.alpha() * 65536.0 / 255.0)) + "}}";
        out += "{\\sp{\\sn fFilled}{\\sv 1}}{\\sp{\\sn lineWidth}{\\sv 0}}{\\sp{\\sn fLine}{\\sv 0}}"
               "{\\sp{\\sn bWMode}{\\sv 9}}{\\sp{\\sn fBackground}{\\sv 1}}}}}\n";
    }
    out += body;
    out += "}";
    return out;
}

}  // namespace

// With null attachments, pictures that were read from a \pict group are embedded in the text,
// while others leave only a reference by name.
QByteArray writeRtf(const QTextDocument& doc, const RtfDocumentInfo& info, QMap<QString, QByteArray>* attachments,
                    const WriteOptions& options)
{
    Writer writer(doc, info, attachments, options);
    return writer.write();
}

RtfdPackage writeRtfd(const QTextDocument& doc, const RtfDocumentInfo& info, const WriteOptions& options)
{
    RtfdPackage package;
    Writer writer(doc, info, &package.files, options);
    // This call also fills package.files with the attachments. The document then joins them as
    // TXT.rtf, a name that both uniqueName and isSafeKeptName refuse to give to an attachment.
    const QByteArray rtf = writer.write();
    package.files.insert(QStringLiteral("TXT.rtf"), rtf);
    package.error = writer.error;
    return package;
}

// Stops at the first image character. A missing attachment counts as well, since it is still an
// image format in the text.
bool documentHasAttachments(const QTextDocument& doc)
{
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                return true;
    return false;
}

}  // namespace platform::rtf
