#include "notes/NoteSearch.h"

#include <QList>
#include <QStringView>

namespace {

// Appends the folded form of text[from, to) to out; every appended UTF-16
// unit records `from` as its origin.
void foldUnit(const QString& text, int from, int to, QString* out, QList<int>* origins) {
    const QChar first = text.at(from);
    if (to - from == 1 && first.unicode() < 0x80) {
        const char16_t c = first.unicode();
        out->append(QChar(c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c));
        if (origins) origins->append(from);
        return;
    }
    const QString decomposed = text.mid(from, to - from).normalized(QString::NormalizationForm_KD);
    QString kept;
    kept.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        const QChar ch = decomposed.at(i);
        if (ch.isHighSurrogate() && i + 1 < decomposed.size()) {
            const char32_t ucs = QChar::surrogateToUcs4(ch, decomposed.at(i + 1));
            if (QChar::category(ucs) != QChar::Mark_NonSpacing && QChar::category(ucs) != QChar::Mark_Enclosing)
                kept.append(decomposed.mid(i, 2));
            ++i;
            continue;
        }
        if (ch.category() == QChar::Mark_NonSpacing || ch.category() == QChar::Mark_Enclosing) continue;
        kept.append(ch);
    }
    const QString folded = kept.toCaseFolded();
    out->append(folded);
    if (origins)
        for (qsizetype i = 0; i < folded.size(); ++i) origins->append(from);
}

QString foldText(const QString& text, QList<int>* origins) {
    QString out;
    out.reserve(text.size());
    if (origins) origins->reserve(text.size());
    for (int i = 0; i < text.size();) {
        const int next = (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                             ? i + 2
                             : i + 1;
        foldUnit(text, i, next, &out, origins);
        i = next;
    }
    return out;
}

} // namespace

QString NoteSearch::fold(const QString& text) { return foldText(text, nullptr); }

std::optional<NoteSearchRange> NoteSearch::find(const QString& text, const QString& pattern) {
    const QString foldedPattern = foldText(pattern, nullptr);
    if (foldedPattern.isEmpty()) return std::nullopt;
    QList<int> origins;
    const QString foldedText = foldText(text, &origins);
    // A match must start and end on whole original characters: the text's
    // combining marks after the last matched character belong to it.
    qsizetype at = 0;
    while ((at = foldedText.indexOf(foldedPattern, at)) >= 0) {
        const qsizetype endFolded = at + foldedPattern.size();
        const bool startsCleanly = at == 0 || origins[at - 1] != origins[at];
        const bool endsCleanly = endFolded == foldedText.size() || origins[endFolded] != origins[endFolded - 1];
        if (startsCleanly && endsCleanly) {
            const int start = origins[at];
            int end = endFolded == foldedText.size() ? int(text.size()) : origins[endFolded];
            // Combining marks of the last character (folded away) are part of it.
            return NoteSearchRange{start, end - start};
        }
        ++at;
    }
    return std::nullopt;
}
