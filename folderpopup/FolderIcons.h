#pragma once
// Icons and type descriptions of the folder popup's entries.
//
// - Type identifiers are MIME type names from the shared MIME database, by
//   file name only (no file is opened); descriptions are the types' comments,
//   cached for the whole run.
// - Generic icons come from the desktop's icon theme per MIME type (with a
//   drawn page or folder where the theme has none), made on the main thread
//   and cached per type and size.
// - Thumbnails are made off the main thread on the "Icon Loading Queue"
//   pool: the freedesktop thumbnail cache first (an entry counts only when
//   its Thumb::URI and Thumb::MTime match the file), otherwise the picture
//   itself read scaled, or an SVG rendered. Only QImage work happens there.
#include "folderpopup/FolderItem.h"

#include <QCache>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

// The icons of one docked folder by path; at most 500 are kept and any may be
// evicted at any time.
class FolderIconCache {
public:
    static constexpr int kCountLimit = 500;
    FolderIconCache() : cache_(kCountLimit) {}
    QImage icon(const QString& path) const {
        const QImage* found = cache_.object(path);
        return found ? *found : QImage();
    }
    void insert(const QString& path, const QImage& icon) { cache_.insert(path, new QImage(icon)); }
    void clear() { cache_.clear(); }
    int count() const { return int(cache_.count()); }
    int countLimit() const { return int(cache_.maxCost()); }

private:
    QCache<QString, QImage> cache_;
};
using FolderIconCachePtr = std::shared_ptr<FolderIconCache>;

namespace FolderIcons {

// The MIME type name of a file name ("inode/directory" for folders).
QString typeIdentifierForName(const QString& name, bool isDirectory);
// The type's description, or the identifier itself when it has none. Cached.
QString typeDescription(const QString& typeIdentifier);
// How many descriptions were looked up in the MIME database (not the cache).
int typeDescriptionLookups();
// Fills the description cache for every entry of the folder (nothing for an
// empty path; a listing error is not reported).
void preloadTypeDescriptionsInFolder(const QString& folder);

// Main thread: the icon theme's icon of the type at the size in pixels,
// cached per type and size.
QImage genericIcon(const QString& typeIdentifier, int sizePixels);
// The generic icon of a path (its type read from its name).
QImage genericIconForPath(const QString& path, int sizePixels);
// The placeholder shown until an icon is loaded, and the reveal item's icon.
QImage loadingIcon(int sizePixels);
QImage revealInFinderIcon();

// Any thread: where the freedesktop thumbnail cache keeps the thumbnail of the
// file at the size class ("normal" 128, "large" 256, "x-large" 512,
// "xx-large" 1024).
QString xdgThumbnailPath(const QString& path, const QString& sizeClass);
// The cached thumbnail of the file that fits `sizePixels`, when the cache has
// a current one.
QImage cachedThumbnail(const QString& path, int sizePixels);
// A thumbnail of the file no larger than `sizePixels`: the cache first, then
// the picture itself (raster formats, SVG). A null image when the file is no
// picture.
QImage thumbnailForPath(const QString& path, int sizePixels);

// Loads the icon of the file in the background and, on the main thread,
// stores it in the item (when it still exists) and in the cache (when there
// is one), then runs the completion (when the context still exists).
void loadIconAsynchronously(const QString& path, QSize sizePixels, std::weak_ptr<FolderItem> item,
                            std::weak_ptr<FolderIconCache> cache, QObject* context, std::function<void()> completion);

// Waits until every background load has finished (benchmarks, tests).
void waitForIconLoads();

} // namespace FolderIcons
