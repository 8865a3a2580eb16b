#include "notes/NoteSearch.h"

#include <QHash>
#include <QList>
#include <QStringView>

#include <vector>

namespace {

// The folded form of one code point: its compatibility decomposition without
// combining marks, case folded.
QString foldCodePoint(char32_t ucs) {
    const QString decomposed = QString::fromUcs4(&ucs, 1).normalized(QString::NormalizationForm_KD);
    QString kept;
    kept.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        const QChar ch = decomposed.at(i);
        if (ch.isHighSurrogate() && i + 1 < decomposed.size()) {
            const char32_t inner = QChar::surrogateToUcs4(ch, decomposed.at(i + 1));
            if (QChar::category(inner) != QChar::Mark_NonSpacing && QChar::category(inner) != QChar::Mark_Enclosing)
                kept.append(decomposed.mid(i, 2));
            ++i;
            continue;
        }
        if (ch.category() == QChar::Mark_NonSpacing || ch.category() == QChar::Mark_Enclosing) continue;
        kept.append(ch);
    }
    return kept.toCaseFolded();
}

// Folded forms are a pure function of the code point: each is worked out
// once per thread. The basic plane sits in a table (a slot of the pool and
// a length), the rest in a hash.
class FoldTable {
public:
    QStringView fold(char32_t ucs) {
        if (ucs > 0xFFFF) {
            auto it = astral_.find(ucs);
            if (it == astral_.end()) it = astral_.insert(ucs, foldCodePoint(ucs));
            return *it;
        }
        Slot& slot = basic_[ucs];
        if (slot.length == kUnknown) {
            const QString folded = foldCodePoint(ucs);
            slot.start = uint32_t(pool_.size());
            slot.length = uint8_t(std::min<qsizetype>(folded.size(), 254));
            pool_.append(folded.left(slot.length));
        }
        return QStringView(pool_).mid(slot.start, slot.length);
    }

private:
    static constexpr uint8_t kUnknown = 255;
    struct Slot {
        uint32_t start = 0;
        uint8_t length = kUnknown;
    };
    std::vector<Slot> basic_ = std::vector<Slot>(0x10000);
    QString pool_;
    QHash<char32_t, QString> astral_;
};

FoldTable& foldTable() {
    thread_local FoldTable table;
    return table;
}

// Folds text[from, end) into out, stopping after the code point that crosses
// `stop`; every appended UTF-16 unit records the position of the original
// code point it came from. Answers where it stopped.
int foldInto(const QString& text, int from, int stop, QString* out, QList<int>* origins) {
    FoldTable& table = foldTable();
    const char16_t* data = reinterpret_cast<const char16_t*>(text.constData());
    const int size = int(text.size());
    const int last = std::min(size, stop);
    // Written through a pointer into room made beforehand (a folded code
    // point is at most 254 units long); the length is set at the end.
    qsizetype length = out->size();
    out->resize(length + (last - from) + 256);
    char16_t* buffer = reinterpret_cast<char16_t*>(out->data());
    int i = from;
    while (i < last) {
        // A run of ASCII: one unit each, within the room made for the text.
        if (!origins) {
            while (i < last && data[i] < 0x80) {
                const char16_t c = data[i++];
                buffer[length++] = c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c;
            }
            if (i >= last) break;
        }
        const char16_t c = data[i];
        if (c < 0x80) {
            buffer[length++] = c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c;
            origins->append(i);
            ++i;
            continue;
        }
        // Other code points may grow: room for the longest fold is kept free.
        if (out->size() - length < 256 + (last - i)) {
            out->resize(out->size() * 2 + 256 + (last - i));
            buffer = reinterpret_cast<char16_t*>(out->data());
        }
        int next = i + 1;
        QStringView folded;
        if (QChar::isHighSurrogate(c) && next < size && QChar::isLowSurrogate(data[next])) {
            folded = table.fold(QChar::surrogateToUcs4(c, data[next]));
            ++next;
        } else if (QChar::isSurrogate(c)) {
            folded = QStringView(data + i, 1); // a lone half stays as it is
        } else {
            folded = table.fold(c);
        }
        std::copy(folded.utf16(), folded.utf16() + folded.size(), buffer + length);
        length += folded.size();
        if (origins)
            for (qsizetype k = 0; k < folded.size(); ++k) origins->append(i);
        i = next;
    }
    out->resize(length);
    return i;
}

QString foldText(const QString& text, QList<int>* origins) {
    QString out;
    out.reserve(text.size());
    if (origins) origins->reserve(text.size());
    foldInto(text, 0, int(text.size()), &out, origins);
    return out;
}

// The first match in text[0, prefixEnd) that starts and ends on whole
// original characters; `complete` tells whether the prefix is the whole text.
std::optional<NoteSearchRange> findInPrefix(const QString& text, int prefixEnd, const QString& foldedPattern,
                                            bool complete) {
    QList<int> origins;
    QString foldedText;
    foldedText.reserve(prefixEnd);
    origins.reserve(prefixEnd);
    foldInto(text, 0, prefixEnd, &foldedText, &origins);
    qsizetype at = 0;
    while ((at = foldedText.indexOf(foldedPattern, at)) >= 0) {
        const qsizetype endFolded = at + foldedPattern.size();
        // Only the whole text knows what follows the prefix's last character.
        if (endFolded == foldedText.size() && !complete) return std::nullopt;
        const bool startsCleanly = at == 0 || origins[at - 1] != origins[at];
        const bool endsCleanly = endFolded == foldedText.size() || origins[endFolded] != origins[endFolded - 1];
        if (startsCleanly && endsCleanly) {
            const int start = origins[at];
            const int end = endFolded == foldedText.size() ? int(text.size()) : origins[endFolded];
            return NoteSearchRange{start, end - start};
        }
        ++at;
    }
    return std::nullopt;
}

} // namespace

QString NoteSearch::fold(const QString& text) { return foldText(text, nullptr); }

std::optional<NoteSearchRange> NoteSearch::find(const QString& text, const QString& pattern) {
    const QString foldedPattern = foldText(pattern, nullptr);
    if (foldedPattern.isEmpty()) return std::nullopt;
    // The text is folded a block at a time and searched as it grows: most
    // notes that hold the text hold it early, and the rest are folded once,
    // without positions.
    constexpr int kBlock = 2048;
    QString folded;
    folded.reserve(text.size());
    int reached = 0;
    qsizetype searchedUpTo = 0;
    while (reached < text.size()) {
        reached = foldInto(text, reached, reached + kBlock, &folded, nullptr);
        const qsizetype from = std::max<qsizetype>(0, searchedUpTo - foldedPattern.size() + 1);
        if (folded.indexOf(foldedPattern, from) >= 0) {
            // Positions for the part read so far; a match at its very end
            // (or none on whole characters) takes the whole text.
            if (reached < text.size())
                if (std::optional<NoteSearchRange> found = findInPrefix(text, reached, foldedPattern, false))
                    return found;
            return findInPrefix(text, int(text.size()), foldedPattern, true);
        }
        searchedUpTo = folded.size();
    }
    return std::nullopt;
}
