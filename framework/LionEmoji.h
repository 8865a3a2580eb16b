#pragma once
// Older emoji characters (one UTF-16 unit each, listed in the "Emoji" table's
// collections "EmojiCollection1" to "EmojiCollection4") converted to their
// table entries ("Emoji1-%d" ... "Emoji4-%d"), and composed character
// sequences (grapheme clusters) of a string.
#include "framework/VeskExport.h"
#include "framework/VeskTypes.h"

#include <QString>

class VESK_EXPORT LionEmoji {
public:
    // Replacement entries may be longer than one unit (surrogate pairs): the
    // result is built in order, so every character is replaced in its place.
    static QString convertedToLionEmoji(const QString& s);
    static quint64 kx_composedLength(const QString& s);
    // Start (UTF-16 index) of the n-th composed sequence; 0 for n = 0; NSNotFound
    // for n at or beyond the count.
    static quint64 kx_indexOfComposedStringAtIndex(const QString& s, quint64 n);
};
