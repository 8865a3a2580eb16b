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
#include "platform/documents/DocumentError.h"
#include "themes/EdgeAnchor.h"

#include <QColor>
#include <QObject>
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

// The theme manager window (the table of every collection, with import,
// rename and trash): a process-wide service that the application installs;
// the process's own one shows nothing.
class ThemeManagerWindow {
    QUIVER_SERVICE(ThemeManagerWindow)
public:
    virtual ~ThemeManagerWindow() = default;
    virtual void showWindow() = 0;
};

// A process-wide service: instance() is the installed registry, else the
// program's own, made and loaded at its first use from the application's
// resources and the custom themes folder. Tests install a registry built on
// folders of their own (platform::ScopedInstance).
class ThemeManager : public QObject {
    Q_OBJECT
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
    // Moves the collections at the rows (in their relative order) together to
    // the place above row `to` of the order (the manager window's table);
    // rows out of range are left out. Answers the first row they now take.
    // The order is saved by the table when its selection has changed.
    int moveCharacterThemeEntries(const QList<int>& rows, int to);

    // ---- the theme manager window
    // Shows the window (ThemeManagerWindow).
    void showWindow();
    // Imports a collection folder (".notesthemebundle"): copies it into the
    // custom themes folder under a free name, loads it through the checks of
    // start-up, gives it a fresh key when its key is taken, and appends it,
    // on unless its key is disabled. Answers the new entry; null for a path of
    // another kind (no error) or with the error, leaving no copy behind.
    CharacterThemeEntry* importFileAtPath(const QString& path, platform::DocumentError* error = nullptr);
    // Renames a collection of the user's: the folder moves to a free name made
    // from the name (made safe for a file name); the same stored title changes
    // nothing. False with the error (the name stays) when the name is empty
    // or the move fails.
    bool renameCharacterThemeEntry(CharacterThemeEntry* entry, const QString& name,
                                   platform::DocumentError* error = nullptr);
    // Moves a collection of the user's to the trash and reloads the
    // collections. False with the error when it could not be trashed; the list
    // then stays as it was.
    bool trashCharacterThemeEntry(CharacterThemeEntry* entry, platform::DocumentError* error = nullptr);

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

signals:
    // The list of collections was rebuilt or changed (loaded, imported,
    // renamed, trashed, moved); pointers to entries from before a reload are
    // gone.
    void characterThemeEntriesChanged();

private:
    void addTitleThemes();
    // A collection whose key another one already has gets a fresh key by
    // moving its list file to the key's name; false when that move fails.
    static bool giveFreshKey(CharacterThemeEntry* entry);
    CharacterThemeEntry* entryForKey(const QString& key) const;

    QString builtInFolder_;
    QString customFolder_;
    std::map<QString, std::unique_ptr<Theme>> themes_;
    std::vector<std::unique_ptr<CharacterThemeEntry>> characterThemeEntries_;
    std::unique_ptr<CharacterThemeEntry> recentEntry_;
};
