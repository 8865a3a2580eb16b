#pragma once
// Shared set-up of the fuzz targets: every target process runs Qt on the
// offscreen platform with the test screens, private XDG folders, the built
// resources, and no log output (the log would slow the runs down).
//
// A target aborts through fuzzCheck when a property that must hold fails; the
// fuzzer then keeps the input as a finding.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace fuzz_support {

// Aborts with the message when condition is false.
void fuzzCheck(bool condition, const char* what);

// One file of a multi-file input.
struct FuzzFile {
    QString name;
    QByteArray bytes;
};

// Splits an input that holds several files: the bytes up to the first line
// "--- <name>" form the file firstName, and each such line starts a file of
// that name running to the next one. The line break before a separator line
// belongs to the separator.
QList<FuzzFile> splitFiles(const QByteArray& data, const QString& firstName);

// The files of an RTFD package held in one input (see splitFiles), the first
// "TXT.rtf"; a name given twice keeps its first file.
QMap<QString, QByteArray> packageFiles(const QByteArray& data);
// Gives the bytes of the named file of such a package, or nothing.
std::function<std::optional<QByteArray>(const QString&)> fileLoader(const QMap<QString, QByteArray>& files);

// Whether two values read from property lists or JSON are the same: NaN
// equals NaN, numbers compare by value, dates to the second (XML keeps whole
// seconds), maps and lists member by member.
// With ignoreDates, any two dates count as the same (binary property lists
// saturate dates outside the range libplist holds).
bool sameValue(const QVariant& a, const QVariant& b, bool ignoreDates = false);

// The input as bytes (not copied) and as text for the readers that take a QString.
QByteArray bytesOf(const uint8_t* data, size_t size);
QString utf8(const uint8_t* data, size_t size);

// Decodes a picture of the format through the capped decoder (at most 2048
// pixels a side, 64 MiB) and checks that the caps hold.
void decodePicture(const QByteArray& bytes, const char* format);

} // namespace fuzz_support
