// A theme collection folder held in one buffer: the character list first,
// then each picture file after a "--- <name>" line (pictures as the
// collection stores them: zlib-compressed SVG or PNG, plain TIFF). The folder
// is written out, loaded, and every picture of the first characters is drawn
// for each edge and as a sample, with and without a note colour.
#include "FuzzSupport.h"

#include "themes/CharacterThemeEntry.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

using namespace fuzz_support;

namespace {

// File names the buffer may give: plain names that stay inside the folder.
bool acceptableName(const QString& name) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9@_.-]{1,64}$"));
    return plain.match(name).hasMatch() && name != QLatin1String(".") && name != QLatin1String("..");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = bytesOf(data, size);
    // One folder for the whole run, emptied for each input: what the process
    // keeps per path (caches, the broken files reported once) stays the same
    // size, so the leak checker is not woken by every input.
    static QTemporaryDir folder;
    if (!folder.isValid()) return 0;
    QDir dir(folder.path());
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) dir.remove(name);
    QSet<QString> written;
    for (const FuzzFile& file : splitFiles(input, QStringLiteral("Fuzz.plist"))) {
        if (!acceptableName(file.name) || written.contains(file.name)) continue;
        QFile out(QDir(folder.path()).filePath(file.name));
        if (!out.open(QIODevice::WriteOnly) || out.write(file.bytes) != file.bytes.size()) return 0;
        written.insert(file.name);
    }

    CharacterThemeEntry::clearSVGCache();
    CharacterThemeEntry entry(QStringLiteral("Fuzz"), folder.path(), /*editable*/ true);
    if (!entry.loadTheme()) {
        fuzzCheck(!entry.loadError().isEmpty(), "a refused collection says why");
        return 0;
    }
    const QVariantList characters = entry.characters();
    fuzzCheck(!characters.isEmpty(), "a loaded collection has characters");
    for (qsizetype i = 0; i < std::min<qsizetype>(characters.size(), 4); ++i) {
        const QString identifier = characters[i].toMap().value(QStringLiteral("ID")).toString();
        for (int anchor = 0; anchor <= 4; ++anchor) {
            double descender = 0;
            (void)entry.imageForThemeID(identifier, anchor, &descender);
            (void)entry.imageForThemeID(identifier, anchor, &descender, QColor(12, 200, 90));
        }
    }
    return 0;
}
