#pragma once
// Finding a string in a note's text the way the find command does: without
// regard to case, diacritics or character width ("ETE" finds "été", "ｅ"
// finds "e"). Both texts are folded character by character (compatibility
// decomposition, combining marks dropped, case folded), keeping for every
// folded character the position of the original one it came from, so the
// range found is a range of the original text.
#include <QString>
#include <optional>

struct NoteSearchRange {
    int location = 0; // UTF-16 position in the original text
    int length = 0;   // UTF-16 length in the original text
    bool operator==(const NoteSearchRange&) const = default;
};

class NoteSearch {
public:
    // The first occurrence of `pattern` in `text`, or nothing (an empty
    // pattern, or one that folds to nothing, is never found).
    static std::optional<NoteSearchRange> find(const QString& text, const QString& pattern);
    // The folded form of a text (exposed for tests).
    static QString fold(const QString& text);
};
