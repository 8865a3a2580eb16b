#pragma once
// The entries of one folder level as the folder popup shows them: the
// listing of a folder (one FolderEntry per direct entry, with the values the
// popup sorts and draws by), the items built from it (FolderItem), their
// sort, and the merge of a fresh listing into a shown item list.
//
// Items are shared: a background icon load keeps only a weak reference to
// the item it fills, so an item dropped meanwhile is never touched.
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

// The sort keys; also the names of the item values they sort by.
inline const QString kFolderSortName = QStringLiteral("name");
inline const QString kFolderSortCreationDate = QStringLiteral("creationDate");
inline const QString kFolderSortModDate = QStringLiteral("modDate");
inline const QString kFolderSortFileType = QStringLiteral("filetype");

// The path of the "Reveal in Finder" item: not a path of any real file, since
// real paths are absolute.
inline const QString kRevealInFinderPath = QStringLiteral("RevealInFinder");
inline bool isRevealInFinder(const QString& path) { return path == kRevealInFinderPath; }

// One direct entry of a folder, with what could be read of it.
struct FolderEntry {
    QString path;
    bool isDirectory = false;
    std::optional<int> labelNumber;        // 0 to 7; empty when unreadable
    std::optional<QDateTime> creationDate; // empty when the file system keeps none
    std::optional<QDateTime> modDate;
};

// The folder's direct entries in the order the file system gives them (no
// descent). With `details` off only the paths and kinds are read (what a
// merge needs). Answers false (and an empty list) when the folder cannot be
// listed.
bool listFolderEntries(const QString& folder, QList<FolderEntry>* entries, bool details = true,
                       QString* error = nullptr);
// How many folders listFolderEntries has read in this process.
quint64 folderListingCount();
// Everything a full listing reads of one entry.
FolderEntry readFolderEntry(const QString& path);

// Names the popup never lists: hidden names (leading ".") and the folder's
// custom-icon file "Icon\r".
bool isListedName(const QString& name);

struct FolderItem {
    QString name;
    QString path; // kRevealInFinderPath for the reveal item
    std::optional<QColor> color;
    QImage icon; // null until known
    // The type's description; looked up when first sorted by (the MIME
    // look-up is the dearest part of a listing).
    std::optional<QString> filetype;
    bool isDirectory = false;
    std::optional<QDateTime> modDate;
    std::optional<QDateTime> creationDate;
    int special = 0; // 1 for the reveal item
};
using FolderItemPtr = std::shared_ptr<FolderItem>;
using FolderItemList = QList<FolderItemPtr>;

// The colour of a label number, or none for 0 and numbers outside 1 to 7.
std::optional<QColor> labelColorForNumber(int label);

// A new item of an entry, with every value a full listing gives it (the
// type's description comes with the first sort by type).
FolderItemPtr makeFolderItem(const FolderEntry& entry);
// The reveal item.
FolderItemPtr makeRevealItem();

// The item's type description, looked up now when it has none yet.
void completeFiletype(FolderItem& item);

// Sorts in place, stably: the reveal item last; then by the key (null means
// "modDate") in the direction, names case-insensitively. Items without a
// value for the key follow all items that have one, in either direction.
void sortFolderItems(FolderItemList& items, const QString& key, bool ascending);

// Whether `path` is `folder` itself or lies below it, comparing whole path
// components ("/x/Foobar" is not under "/x/Foo").
bool pathIsWithin(const QString& path, const QString& folder);

// Merges a fresh listing into the items: items whose path is no longer
// listed go (the reveal item stays), listed paths without an item come, read
// in full, as new items at the end. Hash sets on both sides, so the cost is linear. Answers
// the items added (not yet sorted into place) and the count removed.
struct FolderMergeResult {
    FolderItemList added;
    int removed = 0;
};
FolderMergeResult mergeFolderListing(FolderItemList& items, const QList<FolderEntry>& fresh);
