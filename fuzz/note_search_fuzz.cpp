// The note search over a note's text, as the find panel runs it: the input
// is the text and the words typed, split at the first NUL. Every range found
// lies within the text and folds to what was searched for.
#include "FuzzSupport.h"

#include "notes/NoteSearch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz_support::bytesOf(data, size);
    const qsizetype split = bytes.indexOf('\0');
    // Raw UTF-16 units, lone surrogate halves included.
    auto text16 = [](const QByteArray& b) {
        return QString(reinterpret_cast<const QChar*>(b.constData()), b.size() / 2);
    };
    const QString text = text16(split < 0 ? bytes : bytes.left(split));
    const QString pattern = split < 0 ? QStringLiteral("e") : text16(bytes.mid(split + 1));
    const std::optional<NoteSearchRange> found = NoteSearch::find(text, pattern);
    if (found) {
        fuzz_support::fuzzCheck(found->location >= 0 && found->length > 0 &&
                                    found->location + found->length <= text.size(),
                                "the range lies within the text");
        fuzz_support::fuzzCheck(
            NoteSearch::fold(text.mid(found->location, found->length)).startsWith(NoteSearch::fold(pattern)),
            "the range holds what was searched for");
    }
    return 0;
}
