#pragma once
// The one shared theme registry: finds and loads the theme collections
// (built-in and the user's), keeps them in the user's order, answers questions
// about collections and characters, keeps the recently used characters and the
// default character of new notes, and owns one shared Theme per registry key.
// Docked items keep their own copies (Theme::copy) of the registry's themes.
//
// Registry keys: "kxqvr" (folder tab), "minikxqvr" (mini folder tab), and any
// other string, which gets a NoteTheme on first request ("Theme" stands for no key).
#include "platform/Service.h"
#include "themes/EdgeAnchor.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class CharacterThemeEntry;
class Theme;

// A process-wide service: instance() is the installed registry, else the
// program's own, made and loaded at its first use from the application's
// resources and the custom themes folder. Tests install a registry built on
// folders of their own (platform::ScopedInstance).
class ThemeManager {
    QUIVER_SERVICE(ThemeManager)
public:
    // The one registry: &instance().
    static ThemeManager* sharedManager();

    // A registry reading from the given folders: loads the collections and the
    // recents, and holds the folder title themes under "kxqvr" and "minikxqvr".
    ThemeManager(const QString& builtInFolder, const QString& customFolder);
    ~ThemeManager();
    ThemeManager(const ThemeManager&) = delete;
    ThemeManager& operator=(const ThemeManager&) = delete;

    // The names of the built-in collections ("<name>.bundle"), in loading order.
    static QStringList builtInCollectionNames();

    // (Re)reads every collection, in the order of "ThemeIdentifierOrder".
    void loadThemes();
    void loadRecents();
    void saveRecents();
    // Stores the keys of the collections, in their current order, under
    // "ThemeIdentifierOrder".
    void saveCharacterThemeOrder();
    // Moves a collection within the order (the manager window's table) and saves the order.
    void moveCharacterThemeEntry(int from, int to);

    // The shared theme of the default character ("KXDefaultThemeIdentifier",
    // else the first character of the first collection loaded). A stored
    // identifier that no collection holds counts as unset.
    Theme* defaultCharacterTheme();
    void setDefaultThemeIdentifier(const QString& identifier);
    // Moves the character to the front of the recents (at most 10) and saves them;
    // an identifier that no collection holds changes nothing.
    void addToRecents(const QString& identifier);
    CharacterThemeEntry* recentEntry() const { return recentEntry_.get(); }

    // Every shared theme, in no particular order.
    QList<Theme*> allThemes() const;
    // The shared theme of the key (a null key stands for "Theme"); a key
    // without a theme gets a new NoteTheme, given the key as identifier. Never null.
    Theme* themeForKey(const QString& key);
    // Registers (or replaces) a theme under the key.
    void setTheme(std::unique_ptr<Theme> theme, const QString& key);
    // "Theme" for a plain Theme; else the first key whose theme has exactly the
    // theme's class and its identifier, or failing that the first key whose
    // theme has its class; a null string when there is none. (A theme without
    // an identifier thus never names a key whose theme has one, which would
    // give it that character when the key is read back.)
    QString keyForTheme(const Theme* theme) const;
    // Empties the cache of pictures rendered from SVG files.
    void clearSVGCache();

    // Every loaded collection, enabled or not, in the user's order.
    QList<CharacterThemeEntry*> characterThemeEntries() const;
    // The enabled collections, in order.
    QList<CharacterThemeEntry*> allCharacterThemes() const;
    QImage representedImageForCharacterThemeKey(const QString& key) const;
    quint64 numberOfCharactersInCharacterThemeKey(const QString& key) const;
    QString characterIDAtIndex(quint64 index, const QString& key) const;
    CharacterThemeEntry* characterThemeThatContainsCharacterWithID(const QString& identifier) const;
    // The character dictionary of the identifier; nothing when no collection holds it.
    std::optional<QVariantMap> characterWithID(const QString& identifier) const;
    // The character's source picture for the anchor (0 to 4) and its descender
    // through the pointer; a null image (descender untouched) when no
    // collection holds it. SVG pictures draw the placeholder colour 254/243/139
    // in the given colour, when one is given.
    QImage imageForThemeID(const QString& identifier, EdgeAnchor anchor, double* descender,
                           const std::optional<QColor>& placeholder = std::nullopt) const;

    QString builtInFolder() const { return builtInFolder_; }
    QString customFolder() const { return customFolder_; }

private:
    void addTitleThemes();
    CharacterThemeEntry* entryForKey(const QString& key) const;

    QString builtInFolder_;
    QString customFolder_;
    std::map<QString, std::unique_ptr<Theme>> themes_;
    std::vector<std::unique_ptr<CharacterThemeEntry>> characterThemeEntries_;
    std::unique_ptr<CharacterThemeEntry> recentEntry_;
};
