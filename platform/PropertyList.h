#pragma once
// Property lists through libplist: XML and binary are read, XML is written.
// Values map to Qt as: dict <-> QVariantMap, array <-> QVariantList,
// string <-> QString, integer <-> qint64 (unsigned beyond qint64 -> quint64),
// real <-> double, boolean <-> bool, data <-> QByteArray, date <-> QDateTime (UTC),
// uid -> quint64.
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

// Serialises as an XML property list; empty on a value that has no plist form.
QByteArray writeXmlPropertyList(const QVariant& value);
QByteArray writeBinaryPropertyList(const QVariant& value);

} // namespace platform
