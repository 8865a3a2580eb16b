/*
 * Swaps characters listed in the string table's emoji collections for their table entries, and
 * counts and locates a string's grapheme clusters with Qt's boundary finder.
 */
#include "framework/LionEmoji.h"

#include "framework/VeskResources.h"

#include <QHash>
#include <QTextBoundaryFinder>

QString LionEmoji::convertedToLionEmoji(const QString& s) {
    // Character -> (collection, 1-based index); the last collection holding it wins.
    QHash<char16_t, std::pair<int, int>> where;
    for (int k = 1; k <= 4; ++k) {
        const QString collection = VeskEmojiLocalizable(QStringLiteral("EmojiCollection%1").arg(k));
        // The lookup can answer the key's own text, which must not be taken for a collection of
        // characters.
        if (collection.isNull() || collection == QStringLiteral("EmojiCollection%1").arg(k)) continue;
        for (qsizetype i = 0; i < collection.size(); ++i) where.insert(collection.at(i).unicode(), {k, int(i + 1)});
    }
    if (where.isEmpty()) return s;
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        const auto it = where.constFind(c.unicode());
        if (it == where.constEnd()) {
            out.append(c);
            continue;
        }
        // The third character of collection 2, for example, has the key "Emoji2-3".
        const QString key = QStringLiteral("Emoji%1-%2").arg(it->first).arg(it->second);
        const QString entry = VeskEmojiLocalizable(key);
        // A collection character without an entry of its own stays as it is
        // (the lookup would answer the key's text, or nothing).
        out.append(entry.isEmpty() || entry == key ? QString(c) : entry);
    }
    return out;
}

quint64 LionEmoji::kx_composedLength(const QString& s) {
    if (s.isEmpty()) return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    quint64 count = 0;
    while (finder.toNextBoundary() > 0) ++count;
    return count;
}

quint64 LionEmoji::kx_indexOfComposedStringAtIndex(const QString& s, quint64 n) {
    if (n == 0) return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    quint64 seen = 0;
    qsizetype pos;
    while ((pos = finder.toNextBoundary()) > 0) {
        // The boundary at the end of the string starts no cluster. For "e", a combining accent and
        // "x", n = 1 gives 2, while n = 2 meets the end at 3 and gives NSNotFound.
        if (pos >= s.size()) break;
        if (++seen == n) return quint64(pos);
    }
    return NSNotFound;
}
