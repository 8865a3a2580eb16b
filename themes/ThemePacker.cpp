/*
 * Walks the direct entries of a source folder and sends each one down a path chosen by its suffix:
 * pictures are deflated, property lists are parsed and rewritten as XML, and the rest is copied.
 * Packing a character list also writes sample pictures straight into the output folder, so the
 * output must exist before the walk starts. Failures of single entries are gathered in the report
 * and the walk goes on; only a source that is no folder or an output that cannot be made ends it
 * early.
 */
#include "themes/ThemePacker.h"

#include "platform/ImageDecode.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/SvgImage.h"
#include "platform/Zlib.h"
#include "themes/DataExtension.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

// Tested before the bytes are loaded; a file of exactly 67108864 bytes still passes. It covers
// what readFile() loads, not property lists or entries copied unchanged.
constexpr qint64 kMaxSourceFileBytes = 64 * 1024 * 1024;

// A base name from the character list must name a file of the folder itself.
bool isSafeName(const QString& name) {
    // The name is joined to both the source and the output path, so it is checked before either is
    // used. The ".." test looks anywhere in the name: "pin" passes, while "a/b" and also "a..b"
    // are refused.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) &&
           !name.contains(QLatin1String(".."));
}

// An empty file gives an empty array, not nullopt, so callers must test the optional and not the
// size. The error is written only on failure.
std::optional<QByteArray> readFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: cannot be read (%2)").arg(path, file.errorString());
        return std::nullopt;
    }
    if (file.size() > kMaxSourceFileBytes) {
        *error = QStringLiteral("%1: larger than %2 bytes").arg(path).arg(kMaxSourceFileBytes);
        return std::nullopt;
    }
    return file.readAll();
}

// Replaces what the file held, which lets writeSample() compress a file in place. A short write
// counts as a failure.
bool writeFile(const QString& path, const QByteArray& bytes, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        *error = QStringLiteral("%1: cannot be written (%2)").arg(path, file.errorString());
        return false;
    }
    return true;
}

// Copies a file, or a folder with everything below it. An existing target folder is merged into,
// since mkpath() also succeeds when the folder is there.
bool copyEntry(const QString& from, const QString& to, QString* error) {
    const QFileInfo info(from);
    if (info.isDir()) {
        // List first, so that nothing written below is copied again.
        const QStringList names = QDir(from).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                                       QDir::System);
        if (!QDir().mkpath(to)) {
            *error = QStringLiteral("%1: folder cannot be made").arg(to);
            return false;
        }
        bool ok = true;
        // The recursive call stands before "&& ok" so that it still runs after an earlier failure:
        // one bad entry does not stop its siblings. With several failures the error keeps the last
        // one.
        for (const QString& name : names)
            ok = copyEntry(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name, error) && ok;
        return ok;
    }
    // QFile::copy() refuses to overwrite, so packing again into the same folder would fail without
    // this.
    if (QFileInfo::exists(to)) QFile::remove(to);
    if (!QFile::copy(from, to)) {
        *error = QStringLiteral("%1: cannot be copied to %2").arg(from, to);
        return false;
    }
    return true;
}

// Encodes in memory; an empty array means failure, which writePNG() checks before it opens its
// file.
QByteArray encodePNG(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "png")) return {};
    return bytes;
}

// The bottom picture of a character at 1x or 2x, as the sample is made of it.
QImage samplePicture(const QString& source, const QString& base, int factor, QString* problem) {
    const QDir dir(source);
    // Messages from readFile() already begin with the path; decoding messages do not, so the path
    // is added to those here.
    auto decodeFile = [&](const QString& fileName) -> QImage {
        QString error;
        const std::optional<QByteArray> bytes = readFile(dir.filePath(fileName), &error);
        if (!bytes) {
            *problem = error;
            return {};
        }
        QImage image = platform::decodeImage(*bytes, "png", &error);
        if (image.isNull()) *problem = QStringLiteral("%1: %2").arg(dir.filePath(fileName), error);
        return image;
    };
    if (factor == 2 && QFileInfo(dir.filePath(base + QStringLiteral("@2x.png"))).isFile())
        return decodeFile(base + QStringLiteral("@2x.png"));
    if (factor == 1 && QFileInfo(dir.filePath(base + QStringLiteral(".png"))).isFile())
        return decodeFile(base + QStringLiteral(".png"));
    if (QFileInfo(dir.filePath(base + QStringLiteral(".svg"))).isFile()) {
        QString error;
        const std::optional<QByteArray> bytes = readFile(dir.filePath(base + QStringLiteral(".svg")), &error);
        if (!bytes) {
            *problem = error;
            return {};
        }
        const platform::SvgImage svg = platform::SvgImage::fromData(*bytes, &error);
        QImage image = svg.isNull() ? QImage() : svg.render(factor, {}, &error);
        if (image.isNull()) *problem = QStringLiteral("%1: %2").arg(dir.filePath(base + QStringLiteral(".svg")), error);
        return image;
    }
    // A 1x PNG alone makes no 2x sample: enlarged it would only look blurred.
    *problem = factor == 2 ? QStringLiteral("%1: no bottom picture \"%2\" at 2x (@2x png or svg)").arg(source, base)
                           : QStringLiteral("%1: no bottom picture \"%2\" (png or svg)").arg(source, base);
    return {};
}

// Writes one sample picture as the tool always has: the bitmap goes out as a
// plain PNG file, which is then read back and compressed in place. Answers
// whether the compressed file was written; a null picture (no bottom picture
// to make it of) writes nothing.
bool writeSample(const QImage& picture, int side, const QString& path, ThemePackReport* report) {
    // A null picture stays null, so that writePNG() fails on it and both cases share one error
    // path.
    const QImage bitmap = picture.isNull() ? QImage() : Resizing::createImageForSize(picture, QSizeF(side, side));
    // Removing the file on failure also clears a sample left there by an earlier packing, which
    // would otherwise pass for the current one.
    if (!ThemePacker::writePNG(bitmap, path)) {
        QFile::remove(path);
        report->errors << QStringLiteral("%1: sample cannot be made").arg(path);
        return false;
    }
    QString error;
    const std::optional<QByteArray> plain = readFile(path, &error);
    // Deflating is skipped when the read back failed, so the error still names the first cause.
    const std::optional<QByteArray> packed = plain ? platform::zlib::deflate(*plain, &error) : std::nullopt;
    // At this point the file may still hold the plain PNG, while packed pictures are zlib streams,
    // so it is deleted rather than left behind.
    if (!packed || !writeFile(path, *packed, &error)) {
        QFile::remove(path);
        report->errors << error;
        return false;
    }
    return true;
}

// Answers the list with "imageSample" added where a sample was made, and writes the sample files
// as a side effect. Characters that are skipped keep their place and content.
QVariant packCharacterList(const QVariant& list, const QString& source, const QString& output,
                           ThemePackReport* report) {
    // Only a list at the top level is treated as characters; a property list with any other root
    // comes back as it is, and pack() still rewrites it as XML.
    if (list.typeId() != QMetaType::QVariantList) return list;
    QVariantList characters = list.toList();
    for (qsizetype i = 0; i < characters.size(); ++i) {
        if (characters[i].typeId() != QMetaType::QVariantMap) continue;
        QVariantMap character = characters[i].toMap();
        // A sample named by the collection itself is kept; its picture file is packed by the main
        // loop like any other.
        if (character.contains(QStringLiteral("imageSample"))) continue;
        const QString id = character.value(QStringLiteral("ID")).toString();
        const QVariant bottom = character.value(QStringLiteral("imageBottom"));
        // This is a warning and not an error, so the report's ok() can still be true.
        if (bottom.typeId() != QMetaType::QString || bottom.toString().isEmpty()) {
            report->warnings
                << QStringLiteral("character %1 (\"%2\") has no \"imageBottom\": no sample made").arg(i).arg(id);
            continue;
        }
        const QString base = bottom.toString();
        if (!isSafeName(base)) {
            report->errors
                << QStringLiteral("character %1 (\"%2\"): picture name \"%3\" leaves the folder").arg(i).arg(id, base);
            continue;
        }
        QString problem;
        const QImage picture = samplePicture(source, base, 1, &problem);
        if (picture.isNull()) report->errors << problem;
        // A character whose sample could not be written keeps no "imageSample":
        // a name without its file would leave the character without a sample
        // rather than falling back to its bottom picture.
        if (!writeSample(picture, 40, QDir(output).filePath(base + QStringLiteral("_sample.png")), report)) continue;
        character.insert(QStringLiteral("imageSample"), base + QStringLiteral("_sample"));
        // toMap() gave a copy, so the changed character has to be put back into the list.
        characters[i] = character;

        // The 1x sample already exists here, so a failure at 2x is reported but leaves
        // "imageSample" in place.
        const QImage picture2x = samplePicture(source, base, 2, &problem);
        if (picture2x.isNull()) report->errors << problem;
        writeSample(picture2x, 80, QDir(output).filePath(base + QStringLiteral("_sample@2x.png")), report);
    }
    return characters;
}

} // namespace

// cleanPath() drops a trailing slash, without which the base name would be empty. Only the last
// extension is cut: "/a/Pins.v2.src/" gives "/a/Pins.v2.src/Pins.v2_deflated.bundle".
QString ThemePacker::outputFolderForSource(const QString& source) {
    const QFileInfo info(QDir::cleanPath(source));
    return QDir(info.filePath()).filePath(QStringLiteral("%1_deflated.bundle").arg(info.completeBaseName()));
}

ThemePackReport ThemePacker::pack(const QString& source) { return pack(source, outputFolderForSource(source)); }

ThemePackReport ThemePacker::pack(const QString& source, const QString& output) {
    ThemePackReport report;
    report.outputFolder = output;
    const QDir sourceDir(source);
    if (source.isEmpty() || !QFileInfo(source).isDir()) {
        report.errors << QStringLiteral("%1: not a folder").arg(source);
        return report;
    }
    // Listed before the output folder is made, so an output newly created inside the source is not
    // among the entries.
    const QFileInfoList entries =
        sourceDir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
    if (!QDir().mkpath(output)) {
        report.errors << QStringLiteral("%1: folder cannot be made").arg(output);
        return report;
    }
    // Must follow mkpath(), because the canonical path of a folder that does not exist is empty.
    // Canonical paths let the comparison below hold through symbolic links and relative paths.
    const QString outputCanonical = QFileInfo(output).canonicalFilePath();
    const QDir outputDir(output);

    for (const QFileInfo& entry : entries) {
        // An earlier output inside the source is no part of the collection.
        if (entry.isDir() && entry.canonicalFilePath() == outputCanonical) continue;
        const QString name = entry.fileName();
        const QString destination = outputDir.filePath(name);
        QString error;
        const QString suffix = entry.suffix();
        // The suffix must match in lower case: "pin.png" is deflated, whereas "pin.PNG" and a
        // folder called "x.png" fall through to the plain copy.
        if (entry.isFile() && (suffix == QLatin1String("png") || suffix == QLatin1String("svg"))) {
            const std::optional<QByteArray> bytes = readFile(entry.filePath(), &error);
            const std::optional<QByteArray> packed = bytes ? platform::zlib::deflate(*bytes, &error) : std::nullopt;
            // Each step runs only if the one before it succeeded, so the error belongs to the step
            // that failed.
            if (!packed || !writeFile(destination, *packed, &error)) report.errors << error;
        } else if (entry.isFile() && name.endsWith(QLatin1String(".plist"))) {
            QString readError;
            const QVariant list = platform::readPropertyListFile(entry.filePath(), &readError);
            if (!list.isValid()) {
                report.errors << QStringLiteral("%1: not a property list (%2); copied unchanged")
                                     .arg(entry.filePath(), readError);
                if (!copyEntry(entry.filePath(), destination, &error)) report.errors << error;
                continue;
            }
            // Samples are written during this call, before the list that names them. The result is
            // XML whatever format the source list had.
            const QByteArray xml = platform::writeXmlPropertyList(packCharacterList(list, source, output, &report));
            if (xml.isEmpty())
                report.errors << QStringLiteral("%1: cannot be written as a property list").arg(entry.filePath());
            else if (!writeFile(destination, xml, &error)) report.errors << error;
        } else if (!copyEntry(entry.filePath(), destination, &error)) {
            report.errors << error;
        }
    }
    return report;
}

// Encoding finishes before the file is opened, so a null picture or a failed encoding leaves an
// existing file at the path untouched; writeSample() deletes it itself for that reason.
bool ThemePacker::writePNG(const QImage& image, const QString& path) {
    platform::logLine(QStringLiteral("destination %1").arg(path));
    platform::logLine(QStringLiteral("image %1")
                          .arg(image.isNull()
                                   ? QStringLiteral("(null)")
                                   : QStringLiteral("<%1 x %2 pixels>").arg(image.width()).arg(image.height())));
    const QByteArray png = image.isNull() ? QByteArray() : encodePNG(image);
    QString error;
    if (png.isEmpty() || !writeFile(path, png, &error)) {
        platform::logLine(QStringLiteral("Failed to write image to %1").arg(path));
        return false;
    }
    return true;
}
