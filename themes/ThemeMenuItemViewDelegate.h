#pragma once
// What the theme grids of a note's contextual menu ask of the note: its
// character, and the character the user picked (the note's window controller
// answers both). Main thread only.
#include <QString>

class ThemeMenuItemViewDelegate {
public:
    virtual ~ThemeMenuItemViewDelegate() = default;
    // The note's current character ID.
    virtual QString themeIdentifier() const = 0;
    // The user picked this character for the note.
    virtual void setThemeIdentifier(const QString& identifier) = 0;
};
