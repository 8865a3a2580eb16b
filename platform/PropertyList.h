#pragma once
// Property lists through libplist: XML and binary are read and written; old-style
// text property lists are read by our own parser.
// Values map to Qt as: dict <-> QVariantMap, array <-> QVariantList,
// string <-> QString, integer <-> qint64 (unsigned beyond qint64 -> quint64),
// real <-> double, boolean <-> bool, data <-> QByteArray, date <-> QDateTime (UTC),
// uid -> quint64. libplist 2.2 holds dates in 32-bit seconds from 2001 (1932 to
// 2069); dates beyond (such as the platform's distant past, year 0, and distant
// future, 4001) are read from the input itself and written right in XML, but
// saturated in binary output.
#include <QByteArray>
#include <QString>
#include <QVariant>

namespace platform {

// Input larger than this is refused without parsing.
constexpr qsizetype kMaxPropertyListBytes = 64 * 1024 * 1024;

// Parses XML or binary (detected by content). Answers an invalid QVariant and
// sets *error on failure.
QVariant readPropertyList(const QByteArray& bytes, QString* error = nullptr,
                          qsizetype maxBytes = kMaxPropertyListBytes);
QVariant readPropertyListFile(const QString& path, QString* error = nullptr,
                              qsizetype maxBytes = kMaxPropertyListBytes);

// Old-style text property lists ({ key = value; }, ( a, b ), <0a1b>, "quoted"
// and bare strings, /* */ and // comments) are read too when the text starts
// with '{' or '('; their values are strings, data, arrays and dictionaries.
// With stringsFile, the text is the body of a .strings file: key = value;
// pairs without braces, where "key"; stands for "key" = "key";.
QVariant readOldStylePropertyList(const QString& text, QString* error = nullptr, bool stringsFile = false);

// Text of a property list or .strings file: UTF-8 (with or without BOM),
// UTF-16 LE/BE with BOM, or UTF-16 without BOM when it holds NUL bytes.
QString decodePropertyListText(const QByteArray& bytes);

// Serialises as an XML property list; empty on a value that has no plist form.
// Strings are written up to a NUL character they may hold (libplist takes
// C strings).
QByteArray writeXmlPropertyList(const QVariant& value);
QByteArray writeBinaryPropertyList(const QVariant& value);

} // namespace platform
