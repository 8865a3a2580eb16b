#pragma once
// Typed access to the application's settings. Each accessor looks the key up
// in the settings table (settings/SettingsKeys.h) and applies its row: a key
// without a value reads as the row's fallback, and a number outside the row's
// range reads as its out-of-range value (stored back) or as the nearest end of
// the range. Keys the table does not know read as the store holds them.
//
// The defaults list "UserDefaults-QVR" is installed only when asked
// (installDefaults); nothing here installs it as a side effect.
//
// Threading: main thread only (the store is the process's one user defaults).
#include "settings/SettingsKeys.h"

#include <QByteArray>
#include <QString>

namespace platform {
class UserDefaults;
}

namespace settings {

// The process's settings store.
platform::UserDefaults& store();

// The table row of a key: exact names, or the per-screen, per-shortcut and
// per-alert patterns by their fixed start. Null for a key the table lacks.
const SettingKey* rowFor(const QString& key);

bool boolValue(const QString& key);
qint64 integerValue(const QString& key);
double floatValue(const QString& key);
QString stringValue(const QString& key);
// The bytes of a data key; empty when it has none.
QByteArray dataValue(const QString& key);

// Stores a number, brought into the key's range first.
void setInteger(const QString& key, qint64 value);
void setFloat(const QString& key, double value);

// Copies every key of the shipped defaults list that has no value yet into
// the store, then synchronises. Answers the number of keys written.
int installDefaults();
// The same from an explicit list file. An unreadable list installs nothing
// and is reported once in the log.
int installDefaultsFrom(const QString& listPath);

} // namespace settings
