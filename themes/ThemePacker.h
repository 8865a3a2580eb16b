#pragma once
// Packs an authored theme collection (plain PNG and SVG files beside a
// property list of characters) into the form the application reads: every
// "png" and "svg" file becomes one zlib stream, characters without
// "imageSample" get sample pictures (40 x 40 and, named "@2x", 80 x 80
// pixels, made from their bottom picture), and everything else is copied.
//
//   ThemePackReport r = ThemePacker::pack("/path/Pins.src");            // -> Pins_deflated.bundle inside it
//   ThemePackReport r = ThemePacker::pack("/src/Pins", "/out/Pins.bundle");
//   for (const QString& e : r.errors) log(e);
#include <QImage>
#include <QString>
#include <QStringList>

struct ThemePackReport {
    QString outputFolder;
    QStringList errors;   // entries that could not be read or written
    QStringList warnings; // characters that got no sample picture
    bool ok() const { return errors.isEmpty(); }
};

class ThemePacker {
public:
    // The output folder the application's packing command makes for a source:
    // "<source>/<name without extension>_deflated.bundle".
    static QString outputFolderForSource(const QString& source);
    // Packs into outputFolderForSource(source). An earlier output folder lying
    // in the source is not packed into the new one.
    static ThemePackReport pack(const QString& source);
    // Packs into the given folder (created when missing).
    static ThemePackReport pack(const QString& source, const QString& output);

    // Writes the picture as a PNG file. Logs "destination <path>" and
    // "image <description>" first, and "Failed to write image to <path>" when
    // nothing could be written (a null picture included).
    static bool writePNG(const QImage& image, const QString& path);
};
