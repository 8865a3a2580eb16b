/*
 * Finds the picture and the type description for a file or folder. A background pool looks for a
 * thumbnail, first in the thumbnail cache on disk, then by decoding the file itself. The result
 * goes back to the application object's thread, where a missing thumbnail is replaced by a themed
 * or drawn type icon before the item, the icon cache and the completion receive it. The
 * description and type icon tables are plain statics without locks, so the worker keeps to the
 * thumbnail functions, which touch none of them.
 */
#include "folderpopup/FolderIcons.h"

#include "framework/UIImage.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace FolderIcons {

namespace {

const QString kDirectoryType = QStringLiteral("inode/directory");

QMimeDatabase& mimeDatabase() {
    static QMimeDatabase db;
    return db;
}

QHash<QString, QString>& descriptionCache() {
    static QHash<QString, QString> cache;
    return cache;
}
int gDescriptionLookups = 0;

// Belongs to the application object, whose end waits for the loads still
// running, so that none delivers to an application that has gone.
QThreadPool& iconLoadingQueue() {
    // The pointer clears itself when the application object deletes the pool, so a later
    // application gets a new one. Half the cores are used, but at least two threads: 8 cores give
    // 4, 2 cores give 2.
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setObjectName(QStringLiteral("Icon Loading Queue"));
        pool->setMaxThreadCount(qMax(2, QThread::idealThreadCount() / 2));
    }
    return *pool;
}

// A closed outline through points given in units of the side s.
QPainterPath outline(double s, std::initializer_list<QPointF> points) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& point : points) {
        if (first) path.moveTo(point * s);
        else path.lineTo(point * s);
        first = false;
    }
    path.closeSubpath();
    return path;
}

// A drawn page (or folder) for types the icon theme does not know, tinted by
// the kind of file.
QImage drawnIcon(const QString& type, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    if (type == kDirectoryType) {
        const QPainterPath folder =
            outline(s, {{0.08, 0.22}, {0.40, 0.22}, {0.46, 0.30}, {0.92, 0.30}, {0.92, 0.84}, {0.08, 0.84}});
        p.fillPath(folder, QColor(88, 160, 230));
        p.fillRect(QRectF(0.08 * s, 0.38 * s, 0.84 * s, 0.46 * s), QColor(120, 185, 245));
        return image;
    }
    QColor tint(150, 150, 160);
    if (type.startsWith(QLatin1String("image/"))) tint = QColor(220, 120, 60);
    else if (type.startsWith(QLatin1String("text/"))) tint = QColor(90, 130, 200);
    else if (type.startsWith(QLatin1String("audio/"))) tint = QColor(200, 80, 160);
    else if (type.startsWith(QLatin1String("video/"))) tint = QColor(120, 90, 200);
    const QPainterPath page = outline(s, {{0.20, 0.06}, {0.62, 0.06}, {0.80, 0.24}, {0.80, 0.94}, {0.20, 0.94}});
    p.fillPath(page, QColor(245, 245, 245));
    // The outline stays 1 pixel wide up to a side of 64 and grows with the picture after that: a
    // side of 256 gives 4.
    p.setPen(QPen(QColor(120, 120, 120), qMax(1.0, s / 64)));
    p.drawPath(page);
    p.fillRect(QRectF(0.20 * s, 0.70 * s, 0.60 * s, 0.14 * s), tint);
    return image;
}

QString cacheHome() {
    const QString xdg = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!xdg.isEmpty()) return xdg;
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

struct SizeClass {
    const char* name;
    int pixels;
};
// Kept in ascending order: the two passes in cachedThumbnail rely on it to try the nearest size
// first.
constexpr SizeClass kSizeClasses[] = {{"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}};

// Only shrinks. A smaller picture comes back at its own size, and a null one stays null, so
// callers can still test for failure.
QImage scaledToFit(const QImage& image, int size) {
    if (image.isNull() || (image.width() <= size && image.height() <= size)) return image;
    return image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

// Goes by the name alone and does not open the file. When several types match, the first one is
// taken; when none does, the general binary type stands in.
QString typeIdentifierForName(const QString& name, bool isDirectory) {
    if (isDirectory) return kDirectoryType;
    const QList<QMimeType> types = mimeDatabase().mimeTypesForFileName(name);
    if (types.isEmpty()) return QStringLiteral("application/octet-stream");
    return types.first().name();
}

// The first request for a type asks the MIME database and counts as a lookup; later ones come from
// the table. A type that is unknown or has no comment is described by its own identifier, and that
// answer is kept too, so it is not looked up again.
QString typeDescription(const QString& typeIdentifier) {
    QHash<QString, QString>& cache = descriptionCache();
    const auto found = cache.constFind(typeIdentifier);
    if (found != cache.constEnd()) return *found;
    ++gDescriptionLookups;
    const QMimeType type = mimeDatabase().mimeTypeForName(typeIdentifier);
    QString text = type.isValid() ? type.comment() : QString();
    if (text.isEmpty()) text = typeIdentifier;
    cache.insert(typeIdentifier, text);
    return text;
}

int typeDescriptionLookups() { return gDescriptionLookups; }

// Fills the description table ahead of use, one lookup for each type not yet seen; the returned
// texts are dropped on purpose.
void preloadTypeDescriptionsInFolder(const QString& folder) {
    if (folder.isEmpty()) return;
    QList<FolderEntry> entries;
    listFolderEntries(folder, &entries, false);
    for (const FolderEntry& e : entries) {
        // Without a slash lastIndexOf gives -1, and mid(0) then takes the whole path as the name.
        const qsizetype slash = e.path.lastIndexOf(QLatin1Char('/'));
        typeDescription(typeIdentifierForName(e.path.mid(slash + 1), e.isDirectory));
    }
}

// Tries the theme's icon for the type, then its more general icon, then the drawn one, so the
// result is not null. It works with QIcon and pixmaps and an unguarded table, so it belongs on the
// GUI thread.
QImage genericIcon(const QString& typeIdentifier, int sizePixels) {
    static QHash<QString, QImage> cache;
    // Outside a desktop session no icon theme is named and hicolor holds no
    // file-type icons: the desktop's usual theme answers for it then.
    static const bool themeChosen = [] {
        if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QLatin1String("hicolor"))
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        return true;
    }();
    Q_UNUSED(themeChosen);
    const int size = qMax(1, sizePixels);
    // The size is part of the key, since each size is rendered separately: "text/plain@64" and
    // "text/plain@128" are two entries.
    const QString key = typeIdentifier + QLatin1Char('@') + QString::number(size);
    const auto found = cache.constFind(key);
    if (found != cache.constEnd()) return *found;
    QImage image;
    const QMimeType type = mimeDatabase().mimeTypeForName(typeIdentifier);
    if (type.isValid()) {
        QIcon icon = QIcon::fromTheme(type.iconName());
        if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
        if (!icon.isNull()) image = icon.pixmap(QSize(size, size)).toImage();
        if (!image.isNull() && image.size() != QSize(size, size)) {
            // Themes without this size answer a smaller picture: centred.
            QImage square(size, size, QImage::Format_ARGB32_Premultiplied);
            square.fill(Qt::transparent);
            QPainter p(&square);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            // The longer side is brought to the full size and the other keeps the proportion: a 48
            // by 24 picture for size 96 becomes 96 by 48 and is drawn at (0, 24).
            const QSize fitted = image.size().scaled(size, size, Qt::KeepAspectRatio);
            p.drawImage(QRect(QPoint((size - fitted.width()) / 2, (size - fitted.height()) / 2), fitted), image);
            image = square;
        }
    }
    if (image.isNull()) image = drawnIcon(typeIdentifier, size);
    cache.insert(key, image);
    return image;
}

QImage genericIconForPath(const QString& path, int sizePixels) {
    const QFileInfo info(path);
    return genericIcon(typeIdentifierForName(info.fileName(), info.isDir()), sizePixels);
}

// A faint rounded square shown as a placeholder, built once per size. For size 100 it starts at
// 15, is 70 wide and has corners of radius 10.
QImage loadingIcon(int sizePixels) {
    static QHash<int, QImage> cache;
    const int size = qMax(1, sizePixels);
    if (!cache.contains(size)) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 60));
        p.drawRoundedRect(QRectF(size * 0.15, size * 0.15, size * 0.7, size * 0.7), size * 0.1, size * 0.1);
        cache.insert(size, image);
    }
    return cache.value(size);
}

QImage revealInFinderIcon() {
    const QImage named = UIImage::imageNamed(QStringLiteral("RevealInFinder")).image();
    return named.isNull() ? genericIcon(kDirectoryType, 64) : named;
}

namespace {

// The most of a drawing read for its thumbnail.
constexpr qint64 kMaxDrawingBytes = 16 * 1024 * 1024;

// Pictures are read from regular files only (a link to one is followed): a
// pipe would block the loading thread for good, and the quit that waits for
// it; a device may never end. The file is opened without blocking and looked
// at again once open, so that nothing swapped in between is read either.
std::unique_ptr<QFile> openRegularFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    // O_NONBLOCK keeps the open from waiting if the name has become a pipe since the stat;
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    // From a successful open on, the QFile owns the descriptor and closes it; on failure it is
    // still ours, hence the explicit close.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

// A reader on the opened file, with the name's extension as the first guess
// of the format (the contents decide when it is wrong).
QImage readPicture(QFile& file, const QString& path, const char* format, int size, bool scaleOnLoad) {
    QImageReader reader(&file, format ? QByteArray(format) : QFileInfo(path).suffix().toLower().toLatin1());
    if (!reader.canRead()) return QImage();
    if (scaleOnLoad) {
        const QSize natural = reader.size();
        // Decoding straight to the small size saves memory on large pictures. The lower bound of 1
        // matters for extreme shapes: 4000 by 10 fitted into 128 gives a height of 0 in whole
        // pixels, which is raised to 1.
        if (natural.isValid() && (natural.width() > size || natural.height() > size))
            reader.setScaledSize(natural.scaled(QSize(size, size), Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    return reader.read();
}

} // namespace

// The entry's name is the MD5 of the encoded file URI, so the same file must be spelled the same
// way to be found. The path is made absolute, but symbolic links in it are not resolved.
QString xdgThumbnailPath(const QString& path, const QString& sizeClass) {
    const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
    const QByteArray md5 = QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex();
    return cacheHome() + QStringLiteral("/thumbnails/") + sizeClass + QLatin1Char('/') + QString::fromLatin1(md5) +
           QStringLiteral(".png");
}

// Returns a cached picture only when it names this very file and carries its present modification
// time; otherwise the answer is null and the caller decodes the file. Runs on the loading threads.
QImage cachedThumbnail(const QString& path, int sizePixels) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return QImage();
    const QString uri = QString::fromLatin1(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded());
    // The smallest class that is at least as large as asked, then the others.
    QList<const SizeClass*> order;
    // For 200 pixels the order is large, x-large, xx-large, then normal: shrinking a bigger
    // picture loses less than using one that is too small. The second pass runs backwards so that
    // the largest of the smaller ones comes first.
    for (const SizeClass& c : kSizeClasses)
        if (c.pixels >= sizePixels) order.append(&c);
    for (auto it = std::rbegin(kSizeClasses); it != std::rend(kSizeClasses); ++it)
        if (it->pixels < sizePixels) order.append(&*it);
    for (const SizeClass* c : order) {
        // The keys hold "::", which the reader's own key list cannot carry:
        // they are read from the decoded image.
        const QString entry = xdgThumbnailPath(path, QString::fromLatin1(c->name));
        const std::unique_ptr<QFile> file = openRegularFile(entry);
        if (!file) continue;
        const QImage image = readPicture(*file, entry, "png", sizePixels, false);
        // The stored URI must match as well as the hashed name; an entry without it is passed
        // over.
        if (image.isNull() || image.text(QStringLiteral("Thumb::URI")) != uri) continue;
        bool ok = false;
        const qint64 mtime = image.text(QStringLiteral("Thumb::MTime")).toLongLong(&ok);
        // Whole seconds are compared, as the entry stores them. A different time means the file
        // changed after the thumbnail was made, so the next class is tried.
        if (!ok || mtime != qint64(st.st_mtim.tv_sec)) continue;
        return scaledToFit(image, sizePixels);
    }
    return QImage();
}

// A null image means no thumbnail could be had, and loadIconAsynchronously then falls back to the
// type icon. The result fits into the square but need not fill it.
QImage thumbnailForPath(const QString& path, int sizePixels) {
    const int size = qMax(1, sizePixels);
    QImage cached = cachedThumbnail(path, size);
    if (!cached.isNull()) return cached;
    const std::unique_ptr<QFile> file = openRegularFile(path);
    if (!file) return QImage();
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String(".svg")) || lower.endsWith(QLatin1String(".svgz"))) {
        if (file->size() > kMaxDrawingBytes) return QImage();
        QSvgRenderer svg(file->read(kMaxDrawingBytes));
        if (!svg.isValid()) return QImage();
        QSizeF natural = svg.defaultSize();
        // A drawing without a usable size of its own is rendered into the full square.
        if (natural.isEmpty()) natural = QSizeF(size, size);
        const QSize target = natural.scaled(QSizeF(size, size), Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));
        QImage image(target, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        svg.render(&p);
        return image;
    }
    // The second fit catches formats whose reader cannot tell the size before decoding, for which
    // readPicture sets no scaled size.
    return scaledToFit(readPicture(*file, path, nullptr, size, true), size);
}

// Takes weak references, so a load still under way keeps neither the item nor the cache alive;
// whichever is gone at delivery is skipped. The longer side of the requested size is used: 64 by
// 48 asks for 64.
void loadIconAsynchronously(const QString& path, QSize sizePixels, std::weak_ptr<FolderItem> item,
                            std::weak_ptr<FolderIconCache> cache, QObject* context, std::function<void()> completion) {
    QPointer<QObject> guard(context);
    const int size = qMax(1, qMax(sizePixels.width(), sizePixels.height()));
    QObject* receiver = QCoreApplication::instance();
    iconLoadingQueue().start([=]() {
        const QImage thumbnail = thumbnailForPath(path, size);
        QMetaObject::invokeMethod(
            receiver,
            [=]() {
                // The fallback is chosen here and not in the worker, because genericIcon uses the
                // GUI classes and its unguarded table.
                const QImage icon = thumbnail.isNull() ? genericIconForPath(path, size) : thumbnail;
                if (const FolderItemPtr target = item.lock()) {
                    target->icon = icon;
                    target->name = QFileInfo(path).fileName();
                }
                if (const FolderIconCachePtr c = cache.lock()) c->insert(path, icon);
                // The completion runs last, when item and cache already hold the icon. It is
                // dropped if the context has been destroyed, or was null from the start, while the
                // icon is still stored.
                if (guard && completion) completion();
            },
            Qt::QueuedConnection);
    });
}

// Waits for the workers only. Their deliveries are queued events and arrive when the application
// object's thread next processes its events.
void waitForIconLoads() { iconLoadingQueue().waitForDone(); }

} // namespace FolderIcons
