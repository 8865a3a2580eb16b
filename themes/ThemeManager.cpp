/*
 * Finds the theme collections on disk, remembers recent and default characters, and hands out one
 * shared Theme object per key. Loading takes the built-in bundles first, then the custom folder,
 * and sorts both by the stored order; lookups by character walk that list and take the first
 * match. Import, rename and trash change the disk first and the list only after that succeeded,
 * then announce the change. The manager owns the entries and themes behind the raw pointers it
 * returns: a reload destroys all earlier entries, and setTheme destroys the theme it replaces.
 */
#include "themes/ThemeManager.h"
#include "settings/Settings.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Resources.h"
#include "platform/UserDefaults.h"
#include "platform/documents/FileOperations.h"
#include "framework/KXPath.h"
#include "themes/CharacterThemeEntry.h"
#include "themes/RowDragArrayController.h"
#include "themes/NoteTheme.h"
#include "themes/Theme.h"
#include "themes/TitleTheme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <typeinfo>

namespace {

constexpr int kMaxRecents = 10;
const QString kPlainThemeKey = QStringLiteral("Theme");
const QString kRecentThemesName = QStringLiteral("RecentThemes");

// Built on the first call, which is also when both folders are read; a folder that changes later
// does not reach this manager.
ThemeManager& programManager() {
    static ThemeManager manager(platform::resourcesPath(), platform::customThemesFolder());
    return manager;
}

class NoThemeManagerWindow : public ThemeManagerWindow {
public:
    void showWindow() override {}
};

NoThemeManagerWindow& noThemeManagerWindow() {
    static NoThemeManagerWindow window;
    return window;
}

// Kept in lower case because suffixes are lowered before they are compared with it.
const QString kCollectionExtension = QStringLiteral("notesthemebundle");

} // namespace

QUIVER_DEFINE_SERVICE(ThemeManager, programManager())
QUIVER_DEFINE_SERVICE(ThemeManagerWindow, noThemeManagerWindow())

ThemeManager* ThemeManager::sharedManager() { return &instance(); }

// The order matters: loadRecents resolves stored identifiers through the entries that loadThemes
// has filled. Run first, it would find no character and leave the recents empty.
ThemeManager::ThemeManager(const QString& builtInFolder, const QString& customFolder)
    : builtInFolder_(builtInFolder), customFolder_(customFolder) {
    loadThemes();
    loadRecents();
    addTitleThemes();
}

ThemeManager::~ThemeManager() = default;

QStringList ThemeManager::builtInCollectionNames() {
    return {QStringLiteral("Burrowkin"), QStringLiteral("Pins"), QStringLiteral("Tabs")};
}

// Registers two themes that draw a title under fixed keys, so themeForKey finds them instead of
// making a NoteTheme for those keys. The explicit scale of 1.0 replaces the one the Theme
// constructor takes from the tab-size setting.
void ThemeManager::addTitleThemes() {
    const QString elevenSpaces(11, QLatin1Char(' '));
    auto folder = std::make_unique<TitleTheme>();
    folder->setScale(1.0);
    folder->setTitle(elevenSpaces);
    setTheme(std::move(folder), QStringLiteral("kxqvr"));
    auto mini = std::make_unique<TitleTheme>();
    mini->setScale(1.0);
    mini->setTitle(elevenSpaces);
    mini->setTitleThemeType(1);
    setTheme(std::move(mini), QStringLiteral("minikxqvr"));
}

// --- Collections -------------------------------------------------------------

void ThemeManager::loadThemes() {
    // The stored strings are compared with entry keys, not with paths, so a renamed bundle stays
    // switched off.
    const QStringList disabled = settings::store().stringArrayForKey(QLatin1String(Settings::disabledCollectionPaths));
    std::vector<std::unique_ptr<CharacterThemeEntry>> loaded;
    const auto hasKey = [&loaded](const QString& key) {
        return std::any_of(loaded.begin(), loaded.end(), [&key](const auto& e) { return e->key() == key; });
    };

    // Built-in collections go first so that, when a custom one has the same key, the custom one is
    // given a new key and the built-in one keeps its own.
    for (const QString& name : builtInCollectionNames()) {
        const QString path = QDir(builtInFolder_).filePath(name + QStringLiteral(".bundle"));
        // An empty folder name would make QDir look in the current directory, so it is ruled out
        // separately.
        if (builtInFolder_.isEmpty() || !QFileInfo(path).isDir()) continue;
        auto entry = std::make_unique<CharacterThemeEntry>(name, path, false);
        if (!entry->loadTheme()) {
            platform::logLine(QStringLiteral("** skipped theme collection %1 **").arg(path));
            continue;
        }
        entry->setOn(!disabled.contains(entry->key()));
        loaded.push_back(std::move(entry));
    }

    if (!customFolder_.isEmpty()) {
        const QDir folder(customFolder_);
        const QFileInfoList items = folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::NoSort);
        for (const QFileInfo& item : items) {
            if (item.suffix().toLower() != QStringLiteral("notesthemebundle")) continue;
            // completeBaseName drops only the last suffix: "My.Pets.notesthemebundle" is named
            // "My.Pets".
            auto entry = std::make_unique<CharacterThemeEntry>(item.completeBaseName(), item.absoluteFilePath(), true);
            if (!entry->loadTheme()) {
                platform::logLine(QStringLiteral("** skipped theme collection %1 **").arg(item.absoluteFilePath()));
                continue;
            }
            // Keys must be unique, because entryForKey stops at the first match and a second
            // holder could never be reached. The new key is written into the bundle, so the next
            // load finds no clash.
            if (hasKey(entry->key()) && !giveFreshKey(entry.get())) {
                platform::logLine(QStringLiteral("** skipped theme collection %1 **").arg(item.absoluteFilePath()));
                continue;
            }
            // Asked once the key is settled: a custom copy of a switched-off collection has a
            // fresh key by now, is not in the list, and comes in switched on.
            entry->setOn(!disabled.contains(entry->key()));
            loaded.push_back(std::move(entry));
        }
    }

    const QStringList order = settings::store().stringArrayForKey(QLatin1String(Settings::ThemeIdentifierOrder));
    // A key missing from the stored order ranks behind all stored ones. With the order B, A and
    // the loaded entries A, C, B, D the ranks are 1, 2, 0, 2, which gives B, A, C, D.
    const auto rank = [&order](const CharacterThemeEntry& entry) {
        const qsizetype at = order.indexOf(entry.key());
        return at < 0 ? order.size() : at;
    };
    // The sort has to be stable: entries of equal rank, such as C and D above, keep the order in
    // which they were loaded.
    std::stable_sort(loaded.begin(), loaded.end(),
                     [&rank](const auto& a, const auto& b) { return rank(*a) < rank(*b); });
    // This destroys the previous entries, so entry pointers obtained before a reload must not be
    // used after it.
    characterThemeEntries_ = std::move(loaded);
    emit characterThemeEntriesChanged();
}

// The key is the base name of the bundle's plist file, so a new key means renaming that file. The
// entry takes the key only after the rename worked; on failure both keep the old one.
bool ThemeManager::giveFreshKey(CharacterThemeEntry* entry) {
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QDir bundle(entry->path());
    if (!QFile::rename(bundle.filePath(entry->key() + QStringLiteral(".plist")),
                       bundle.filePath(uuid + QStringLiteral(".plist"))))
        return false;
    entry->setKey(uuid);
    return true;
}

// moveCharacterThemeEntries changes only the list in memory. A new order outlasts the next
// loadThemes, which trashing also runs, only when it has been stored here.
void ThemeManager::saveCharacterThemeOrder() {
    QVariantList keys;
    for (const auto& entry : characterThemeEntries_) keys.append(entry->key());
    settings::store().setObject(keys, QLatin1String(Settings::ThemeIdentifierOrder));
}

int ThemeManager::moveCharacterThemeEntries(const QList<int>& rows, int to) {
    const int first = RowDragArrayController::moveObjectsInArrangedObjectsFromIndexes(characterThemeEntries_, rows, to);
    emit characterThemeEntriesChanged();
    return first;
}

// --- The theme manager window's commands ------------------------------------

void ThemeManager::showWindow() { ThemeManagerWindow::instance().showWindow(); }

// Returns an entry owned by the manager, or null. A path with another suffix gives null without
// setting the error, so callers cannot rely on an error being there.
CharacterThemeEntry* ThemeManager::importFileAtPath(const QString& path, platform::DocumentError* error) {
    const QFileInfo source(path);
    if (source.suffix().toLower() != kCollectionExtension) return nullptr;
    if (customFolder_.isEmpty() || !QDir().mkpath(customFolder_)) {
        platform::setError(
            error, platform::DocumentError::cocoa(
                       platform::kFileWriteUnknownError,
                       QStringLiteral("The folder “%1” for your themes could not be made.").arg(customFolder_)));
        return nullptr;
    }
    // The copy takes the folder's first free name ("Pets-2.notesthemebundle").
    platform::DocumentError copyError;
    // Everything after this works on the copy, so neither a new key nor the removal of a refused
    // import touches the user's source.
    const QString copied = platform::copyItemIntoFolder(source.absoluteFilePath(), customFolder_, &copyError);
    if (copied.isEmpty()) {
        platform::setError(error, copyError);
        return nullptr;
    }
    auto entry = std::make_unique<CharacterThemeEntry>(QFileInfo(copied).completeBaseName(), copied, true);
    const auto refuse = [&](const QString& reason) -> CharacterThemeEntry* {
        platform::removeItemRecursively(copied); // nothing of a refused import stays behind
        platform::setError(
            error,
            platform::DocumentError::cocoa(
                platform::kFileReadUnknownError,
                QStringLiteral("“%1” is not a theme collection that can be used: %2").arg(source.fileName(), reason)));
        return nullptr;
    };
    if (!entry->loadTheme()) return refuse(entry->loadError());
    // Compares with switched-off entries too, since they stay in the list and hold their keys.
    const bool taken = std::any_of(characterThemeEntries_.begin(), characterThemeEntries_.end(),
                                   [&](const auto& e) { return e->key() == entry->key(); });
    if (taken && !giveFreshKey(entry.get()))
        return refuse(QStringLiteral("its list of characters could not be given a key of its own."));
    const QStringList disabled = settings::store().stringArrayForKey(QLatin1String(Settings::disabledCollectionPaths));
    entry->setOn(!disabled.contains(entry->key()));
    // The new entry goes to the end without sorting. The local pointer is empty after the move,
    // which is why the result is read from the back of the list.
    characterThemeEntries_.push_back(std::move(entry));
    emit characterThemeEntriesChanged();
    return characterThemeEntries_.back().get();
}

// Renames the bundle's folder and the title but leaves the key alone, so the stored order and the
// disabled list still match. An unchanged name succeeds without touching the disk; a null or
// built-in entry fails without setting the error.
bool ThemeManager::renameCharacterThemeEntry(CharacterThemeEntry* entry, const QString& name,
                                             platform::DocumentError* error) {
    if (!entry || !entry->editable()) return false;
    if (name == entry->storedTitle()) return true;
    QString safe = name.trimmed();
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String("..")) {
        platform::setError(error, platform::DocumentError::cocoa(
                                      platform::kFileWriteUnknownError,
                                      QStringLiteral("“%1” cannot be the name of a theme collection.").arg(name)));
        return false;
    }
    // A NUL character cannot be part of a file name, so it is taken out as well.
    safe = KXPath::safeFilename(safe).remove(QChar(0));
    const QString destination = KXPath::uniquePathForFolder(
        QDir(customFolder_).filePath(safe + QLatin1Char('.') + kCollectionExtension));
    platform::DocumentError moveError;
    if (!platform::moveItemToPath(entry->path(), destination, &moveError)) {
        platform::setError(error, moveError);
        return false;
    }
    // The title comes from the final path, not from the requested name, because cleaning the name
    // or avoiding an existing folder may have changed it.
    entry->setTitle(QFileInfo(destination).completeBaseName());
    entry->setPath(destination);
    emit characterThemeEntriesChanged();
    return true;
}

// On success the entry passed in no longer exists, nor does any other entry pointer the caller
// still holds. On failure the list is untouched.
bool ThemeManager::trashCharacterThemeEntry(CharacterThemeEntry* entry, platform::DocumentError* error) {
    if (!entry || !entry->editable()) return false;
    platform::DocumentError trashError;
    if (platform::moveItemToTrash(entry->path(), &trashError).isEmpty()) {
        platform::setError(error, trashError);
        return false;
    }
    loadThemes();
    return true;
}

QList<CharacterThemeEntry*> ThemeManager::characterThemeEntries() const {
    QList<CharacterThemeEntry*> list;
    for (const auto& entry : characterThemeEntries_) list.append(entry.get());
    return list;
}

// Only this list leaves out switched-off collections. The lookups by key or character ignore the
// switch, so a character already in use is still found after its collection is switched off.
QList<CharacterThemeEntry*> ThemeManager::allCharacterThemes() const {
    QList<CharacterThemeEntry*> list;
    for (const auto& entry : characterThemeEntries_)
        if (entry->on()) list.append(entry.get());
    return list;
}

CharacterThemeEntry* ThemeManager::entryForKey(const QString& key) const {
    for (const auto& entry : characterThemeEntries_)
        if (entry->key() == key) return entry.get();
    return nullptr;
}

QImage ThemeManager::representedImageForCharacterThemeKey(const QString& key) const {
    CharacterThemeEntry* entry = entryForKey(key);
    return entry ? entry->icon() : QImage();
}

quint64 ThemeManager::numberOfCharactersInCharacterThemeKey(const QString& key) const {
    CharacterThemeEntry* entry = entryForKey(key);
    return entry ? static_cast<quint64>(entry->characters().size()) : 0;
}

// An unknown key or an index past the end gives a null string. The index is compared unsigned,
// before the cast, so a huge value cannot turn negative and slip through.
QString ThemeManager::characterIDAtIndex(quint64 index, const QString& key) const {
    CharacterThemeEntry* entry = entryForKey(key);
    if (!entry) return QString();
    const QVariantList characters = entry->characters();
    if (index >= static_cast<quint64>(characters.size())) return QString();
    return characters.at(static_cast<qsizetype>(index)).toMap().value(QStringLiteral("ID")).toString();
}

// When two collections hold the same identifier, the one higher in the list wins, so reordering
// can change which one answers.
CharacterThemeEntry* ThemeManager::characterThemeThatContainsCharacterWithID(const QString& identifier) const {
    if (identifier.isNull()) return nullptr;
    for (const auto& entry : characterThemeEntries_)
        if (entry->characterWithID(identifier)) return entry.get();
    return nullptr;
}

std::optional<QVariantMap> ThemeManager::characterWithID(const QString& identifier) const {
    CharacterThemeEntry* entry = characterThemeThatContainsCharacterWithID(identifier);
    if (!entry) return std::nullopt;
    return entry->characterWithID(identifier);
}

// When no collection holds the identifier, the descender is not written, so the caller should give
// it a starting value.
QImage ThemeManager::imageForThemeID(const QString& identifier, EdgeAnchor anchor, double* descender,
                                     const std::optional<QColor>& placeholder) const {
    CharacterThemeEntry* entry = characterThemeThatContainsCharacterWithID(identifier);
    if (!entry) return QImage();
    return entry->imageForThemeID(identifier, static_cast<int>(anchor), descender, placeholder);
}

void ThemeManager::clearSVGCache() { CharacterThemeEntry::clearSVGCache(); }

// --- Recents and the default --------------------------------------------------

void ThemeManager::loadRecents() {
    recentEntry_ = std::make_unique<CharacterThemeEntry>(kRecentThemesName, kRecentThemesName, false);
    const QVariant stored = settings::store().objectForKey(QLatin1String(Settings::ThemeManagerRecents));
    if (!stored.isValid()) return;
    QVariantList characters;
    for (const QString& identifier :
         settings::store().stringArrayForKey(QLatin1String(Settings::ThemeManagerRecents))) {
        if (const std::optional<QVariantMap> character = characterWithID(identifier)) characters.append(*character);
    }
    recentEntry_->setCharacters(characters);
}

// Stores the identifiers alone; loadRecents looks the full characters up again, so they reflect
// the collections present at that time.
void ThemeManager::saveRecents() {
    QVariantList identifiers;
    for (const QVariant& character : recentEntry_->characters())
        identifiers.append(character.toMap().value(QStringLiteral("ID")));
    settings::store().setObject(identifiers, QLatin1String(Settings::ThemeManagerRecents));
    settings::store().synchronize();
}

// Puts the character in front and keeps each one once: adding C to A, B, C gives C, A, B. With ten
// recents, an eleventh pushes out the last. An unknown identifier changes nothing and saves
// nothing.
void ThemeManager::addToRecents(const QString& identifier) {
    const std::optional<QVariantMap> character = characterWithID(identifier);
    if (!character) return;
    QVariantList recents = recentEntry_->characters();
    recents.removeAll(QVariant(*character));
    recents.insert(0, *character);
    while (recents.size() > kMaxRecents) recents.removeLast();
    recentEntry_->setCharacters(recents);
    saveRecents();
}

void ThemeManager::setDefaultThemeIdentifier(const QString& identifier) {
    settings::store().setObject(identifier, QLatin1String(Settings::KXDefaultThemeIdentifier));
}

// The fallback is not written to the settings, so a stored choice counts again once its collection
// is back.
Theme* ThemeManager::defaultCharacterTheme() {
    QString identifier = settings::store().stringForKey(QLatin1String(Settings::KXDefaultThemeIdentifier));
    // A stored character that no collection holds any more counts as unset.
    if (identifier.isNull() || !characterWithID(identifier))
        identifier = CharacterThemeEntry::fallbackDefaultCharacterIdentifier();
    // themeForKey maps only a null key to the plain theme; an empty one would be registered as a
    // key of its own.
    if (identifier.isEmpty()) identifier = QString();
    return themeForKey(identifier);
}

// --- Shared themes -----------------------------------------------------------------

QList<Theme*> ThemeManager::allThemes() const {
    QList<Theme*> list;
    for (const auto& [key, theme] : themes_) list.append(theme.get());
    return list;
}

// Repeated calls with one key return the same object until setTheme replaces it. A key that no
// collection knows still gets a theme, but setIdentifier does not take the identifier, so it has
// no pictures.
Theme* ThemeManager::themeForKey(const QString& key) {
    const QString k = key.isNull() ? kPlainThemeKey : key;
    auto found = themes_.find(k);
    if (found != themes_.end()) return found->second.get();
    auto theme = std::make_unique<NoteTheme>();
    Theme* result = theme.get();
    themes_[k] = std::move(theme);
    result->setIdentifier(k);
    return result;
}

// Pointers to the theme previously under this key are invalid afterwards. Unlike in themeForKey, a
// null key is not turned into the plain key.
void ThemeManager::setTheme(std::unique_ptr<Theme> theme, const QString& key) {
    if (!theme) return;
    themes_[key] = std::move(theme);
}

// Matches by exact class and identifier, not by address, so a copy finds the key of its original:
// a copied NoteTheme with identifier "A" gives the key under which "A" is registered. Without such
// a match the first key of the same class is the answer, or a null string when there is none.
QString ThemeManager::keyForTheme(const Theme* theme) const {
    if (!theme) return QString();
    if (typeid(*theme) == typeid(Theme)) return kPlainThemeKey;
    QString sameClass;
    for (const auto& [key, registered] : themes_) {
        if (typeid(*registered) != typeid(*theme)) continue;
        if (registered->identifier() == theme->identifier()) return key;
        if (sameClass.isNull()) sameClass = key;
    }
    return sameClass;
}
