// PostScript font names of the macOS text system and the family, weight and
// slant they stand for.
#include "platform/rtf/Rtf.h"

#include <QFont>
#include <QHash>

namespace platform::rtf {

namespace {

struct StyleWord {
    const char* word;
    int weight;     // 0: leaves the weight alone
    bool italic;
};

// Longest words first so that "SemiboldItalic" is not read as "Italic" alone.
const StyleWord kStyleWords[] = {
    {"UltraLight", QFont::ExtraLight, false}, {"ExtraLight", QFont::ExtraLight, false},
    {"SemiBold", QFont::DemiBold, false}, {"Semibold", QFont::DemiBold, false},
    {"DemiBold", QFont::DemiBold, false}, {"Demibold", QFont::DemiBold, false},
    {"ExtraBold", QFont::ExtraBold, false}, {"UltraBold", QFont::ExtraBold, false},
    {"Hairline", QFont::Thin, false}, {"Regular", QFont::Normal, false}, {"Oblique", 0, true},
    {"Italic", 0, true}, {"Medium", QFont::Medium, false}, {"Light", QFont::Light, false},
    {"Heavy", QFont::Black, false}, {"Black", QFont::Black, false}, {"Roman", QFont::Normal, false},
    {"Plain", QFont::Normal, false}, {"Book", QFont::Normal, false}, {"Bold", QFont::Bold, false},
    {"Thin", QFont::Thin, false}, {"Ita", 0, true}, {"It", 0, true},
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
    };
    return map;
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

} // namespace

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
    auto it = knownFamilies().constFind(base);
    face.family = it != knownFamilies().constEnd() ? *it : splitCamelCase(base);
    if (base.startsWith(QLatin1Char('.')))
        face.family = base;
    return face;
}

QString postScriptNameFor(const QString& family, bool bold, bool italic)
{
    if (family.contains(QLatin1Char(' ')) || family.isEmpty())
        return family.isEmpty() ? QStringLiteral("Helvetica") : family;
    const bool oblique = family == QLatin1String("Helvetica") || family == QLatin1String("Courier");
    QString suffix;
    if (bold)
        suffix += QLatin1String("Bold");
    if (italic)
        suffix += oblique ? QLatin1String("Oblique") : QLatin1String("Italic");
    if (family == QLatin1String("Times") && suffix.isEmpty())
        return QStringLiteral("Times-Roman");
    return suffix.isEmpty() ? family : family + QLatin1Char('-') + suffix;
}

} // namespace platform::rtf
