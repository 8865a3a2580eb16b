#pragma once
// Starting a program at login the XDG way: an application entry in
// $XDG_CONFIG_HOME/autostart. Switching on writes the entry (atomically: a
// half-written file never stands there); switching off removes it. The
// Exec line holds the program's absolute path, quoted by the Desktop Entry
// rules, so a path with blanks, quotes, "$" or "%" starts that program and
// nothing else.
//
// Threading: any thread (plain file operations).
#include <QString>

namespace platform {

// $XDG_CONFIG_HOME/autostart (one folder above configFolder()).
QString autostartFolder();
// The entry file of the name ("<name>.desktop" in the autostart folder).
QString autostartEntryPath(const QString& name);

// One argument of an Exec line, quoted by the Desktop Entry rules and
// escaped as a string value of the file (ready to be written after "Exec=").
QString quotedExecArgument(const QString& argument);

// Writes (enabled) or removes (not) the entry; false with the reason when the
// change could not be made. The entry starts `program` (an absolute path).
bool setAutostartEntry(const QString& name, bool enabled, const QString& program, const QString& displayName,
                       QString* error = nullptr);
// Whether the entry stands there.
bool hasAutostartEntry(const QString& name);

} // namespace platform
