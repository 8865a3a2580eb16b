#pragma once
// The application's resources (share/quiver beside bin/) and its localized
// string table en.lproj/Localizable.strings.
#include <QHash>
#include <QString>

namespace platform {

// The resources folder: $QUIVER_RESOURCES when set, else <exe>/../share/quiver.
QString resourcesPath();
// Path of a resource by name and extension ("UserDefaults-QVR", "plist"), or an
// empty string when there is none.
QString pathForResource(const QString& name, const QString& extension);

// Parses a .strings file (UTF-8 or UTF-16 with or without BOM; also an XML or
// binary property list of strings): "key" = "value"; with /* */ and //
// comments and the escapes \" \\ \n \t \r \UXXXX (\uXXXX too); unquoted keys and
// values of the old-style form are allowed. Answers false on a syntax error.
bool parseStringsFile(const QByteArray& bytes, QHash<QString, QString>* out);

// The localized text of a key in a table of the resources ("Localizable" by
// default); a missing key answers the key.
QString localizedString(const QString& key, const QString& table = QStringLiteral("Localizable"));
// Looks a key up in a table of an explicit folder (e.g. a resource bundle);
// answers the key when missing, a null string when the folder has no such table.
QString localizedStringInFolder(const QString& folder, const QString& key, const QString& table);
// Tables are read once per folder and table; this forgets them (tests).
void clearLocalizedStringCache();

} // namespace platform

// Shorthand as the application code uses it.
inline QString tr_(const QString& key) { return platform::localizedString(key); }
