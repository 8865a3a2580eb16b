// PostScript font names of the macOS text system and the family, weight and
// slant they stand for.
#include "platform/rtf/Rtf.h"

#include <QFont>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

#include <fontconfig/fontconfig.h>

namespace platform::rtf {

namespace {

struct StyleWord {
    const char* word;
    int weight;  // 0: leaves the weight alone
    bool italic;
};

// Longest words first so that "SemiboldItalic" is not read as "Italic" alone.
const StyleWord kStyleWords[] = {
    {"UltraLight", QFont::ExtraLight, false},
    {"ExtraLight", QFont::ExtraLight, false},
    {"SemiBold", QFont::DemiBold, false},
    {"Semibold", QFont::DemiBold, false},
    {"DemiBold", QFont::DemiBold, false},
    {"Demibold", QFont::DemiBold, false},
    {"ExtraBold", QFont::ExtraBold, false},
    {"UltraBold", QFont::ExtraBold, false},
    {"Hairline", QFont::Thin, false},
    {"Regular", QFont::Normal, false},
    {"Oblique", 0, true},
    {"Italic", 0, true},
    {"Medium", QFont::Medium, false},
    {"Light", QFont::Light, false},
    {"Heavy", QFont::Black, false},
    {"Black", QFont::Black, false},
    {"Roman", QFont::Normal, false},
    {"Plain", QFont::Normal, false},
    {"Book", QFont::Normal, false},
    {"Bold", QFont::Bold, false},
    {"Thin", QFont::Thin, false},
    {"Ita", 0, true},
    {"It", 0, true},
};

// Families whose PostScript base does not spell the family name.
const QHash<QString, QString>& knownFamilies()
{
    static const QHash<QString, QString> map = {
        {QStringLiteral("HiraKakuProN"), QStringLiteral("Hiragino Kaku Gothic ProN")},
        {QStringLiteral("HiraKakuPro"), QStringLiteral("Hiragino Kaku Gothic Pro")},
        {QStringLiteral("HiraKakuStdN"), QStringLiteral("Hiragino Kaku Gothic StdN")},
        {QStringLiteral("HiraMinProN"), QStringLiteral("Hiragino Mincho ProN")},
        {QStringLiteral("HiraMinPro"), QStringLiteral("Hiragino Mincho Pro")},
        {QStringLiteral("HiraMaruProN"), QStringLiteral("Hiragino Maru Gothic ProN")},
        {QStringLiteral("HiraginoSans"), QStringLiteral("Hiragino Sans")},
        {QStringLiteral("HiraginoSansGB"), QStringLiteral("Hiragino Sans GB")},
        {QStringLiteral("STHeitiSC"), QStringLiteral("Heiti SC")},
        {QStringLiteral("STHeitiTC"), QStringLiteral("Heiti TC")},
        {QStringLiteral("PingFangSC"), QStringLiteral("PingFang SC")},
        {QStringLiteral("PingFangTC"), QStringLiteral("PingFang TC")},
        {QStringLiteral("AppleSDGothicNeo"), QStringLiteral("Apple SD Gothic Neo")},
        {QStringLiteral("GeezaPro"), QStringLiteral("Geeza Pro")},
        {QStringLiteral(".AppleSystemUIFont"), QStringLiteral(".AppleSystemUIFont")},
        // One-word families whose PostScript name reads like two words.
        {QStringLiteral("AppleGothic"), QStringLiteral("AppleGothic")},
        {QStringLiteral("AppleMyungjo"), QStringLiteral("AppleMyungjo")},
    };
    return map;
}

// The fonts installed on this system, read once from fontconfig: faces by
// PostScript name, and families by their name without spaces ("DejaVuSans"
// -> "DejaVu Sans"). A name found here gives the family the system really has.
struct InstalledFonts {
    QHash<QString, FontFace> faces;
    QHash<QString, QString> families;
};

const InstalledFonts& installedFonts()
{
    static const InstalledFonts fonts = [] {
        InstalledFonts out;
        FcPattern* pattern = FcPatternCreate();
        FcObjectSet* objects = FcObjectSetBuild(FC_POSTSCRIPT_NAME, FC_FAMILY, FC_WEIGHT, FC_SLANT, nullptr);
        FcFontSet* set = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
        for (int i = 0; set && i < set->nfont; ++i) {
            FcChar8* ps = nullptr;
            FcChar8* family = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_POSTSCRIPT_NAME, 0, &ps) != FcResultMatch ||
                FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch)
                continue;
            FontFace face;
            face.family = QString::fromUtf8(reinterpret_cast<const char*>(family));
            double weight = 0;
            if (FcPatternGetDouble(set->fonts[i], FC_WEIGHT, 0, &weight) == FcResultMatch)
                face.weight = std::clamp(int(FcWeightToOpenTypeDouble(weight)), 100, 1000);
            int slant = FC_SLANT_ROMAN;
            if (FcPatternGetInteger(set->fonts[i], FC_SLANT, 0, &slant) == FcResultMatch)
                face.italic = slant != FC_SLANT_ROMAN;
            out.faces.insert(QString::fromUtf8(reinterpret_cast<const char*>(ps)), face);
            out.families.insert(QString(face.family).remove(QLatin1Char(' ')), face.family);
        }
        if (set)
            FcFontSetDestroy(set);
        if (objects)
            FcObjectSetDestroy(objects);
        if (pattern)
            FcPatternDestroy(pattern);
        return out;
    }();
    return fonts;
}

// "PS" that ends the base of a name ("CourierNewPS-BoldMT") marks the
// PostScript flavour of the font, not a word of its family.
void dropPostScriptMark(QString& base)
{
    if (base.size() > 3 && base.endsWith(QLatin1String("PS")) && base[base.size() - 3].isLower())
        base.chop(2);
}

// Sinotype families: "STSongti-SC" and "STKaitiSC" are "Songti SC" and
// "Kaiti SC".
std::optional<QString> sinotypeFamily(const QString& base)
{
    if (!base.startsWith(QLatin1String("ST")))
        return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral("^ST([A-Z][a-z]+)-?(SC|TC)$"));
    const QRegularExpressionMatch m = pattern.match(base);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1) + QLatin1Char(' ') + m.captured(2);
}

// "LucidaGrande" -> "Lucida Grande", "PTSans" -> "PT Sans".
QString splitCamelCase(const QString& base)
{
    QString out;
    for (qsizetype i = 0; i < base.size(); ++i) {
        const QChar c = base[i];
        if (i > 0 && c.isUpper()) {
            const QChar prev = base[i - 1];
            const bool nextLower = i + 1 < base.size() && base[i + 1].isLower();
            if (prev.isLower() || (prev.isUpper() && nextLower) || prev.isDigit())
                out += QLatin1Char(' ');
        }
        out += c;
    }
    return out;
}

}  // namespace

FontFace fontFaceForPostScriptName(const QString& name)
{
    FontFace face;
    if (name.isEmpty())
        return face;
    // Names with spaces are family names already ("Times New Roman").
    if (name.contains(QLatin1Char(' '))) {
        face.family = name;
        return face;
    }
    const InstalledFonts& installed = installedFonts();
    if (auto it = installed.faces.constFind(name); it != installed.faces.constEnd())
        return *it;
    QString base = name;
    QString style;
    const qsizetype dash = name.lastIndexOf(QLatin1Char('-'));
    if (dash > 0) {
        base = name.left(dash);
        style = name.mid(dash + 1);
    }
    for (const char* suffix : {"PSMT", "MT", "PS"}) {
        const QLatin1String s(suffix);
        if (style.endsWith(s))
            style.chop(s.size());
        else if (style.isEmpty() && base.endsWith(s) && base.size() > s.size() + 1)
            base.chop(s.size());
    }
    if (base.endsWith(QLatin1String("PSMT")))
        base.chop(4);
    dropPostScriptMark(base);
    // The style part: a run of style words ("BoldItalic"); anything else
    // ("W3", "Condensed") is left to the family.
    QString rest = style;
    bool recognised = !style.isEmpty();
    while (!rest.isEmpty() && recognised) {
        recognised = false;
        for (const StyleWord& w : kStyleWords) {
            const QLatin1String word(w.word);
            if (rest.startsWith(word)) {
                if (w.weight)
                    face.weight = w.weight;
                face.italic = face.italic || w.italic;
                rest = rest.mid(word.size());
                recognised = true;
                break;
            }
        }
    }
    if (auto it = installed.families.constFind(base); it != installed.families.constEnd())
        face.family = *it;
    else if (auto known = knownFamilies().constFind(base); known != knownFamilies().constEnd())
        face.family = *known;
    else if (const std::optional<QString> sinotype = sinotypeFamily(base))
        face.family = *sinotype;
    else
        face.family = splitCamelCase(base);
    if (base.startsWith(QLatin1Char('.')))
        face.family = base;
    return face;
}

QString fontNameForFamily(const QString& family)
{
    if (family.isEmpty())
        return QStringLiteral("Helvetica");
    if (family == QLatin1String("Times"))
        return QStringLiteral("Times-Roman");
    return family;
}

}  // namespace platform::rtf
