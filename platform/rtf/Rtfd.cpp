// RTFD packages: a folder holding "TXT.rtf" and the attachment files it
// names. Attachment names are checked so that a package can only give files
// that are inside it.
#include "platform/rtf/Rtf.h"
#include "platform/ImageDecode.h"
#include "platform/rtf/RtfInternal.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QHash>
#include <QSet>
#include <QTextDocument>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::rtf {

using platform::FileWrapper;

namespace {

// Picture bytes opened for reading, the format decided by the content.
struct PictureReader {
    explicit PictureReader(const QByteArray& bytes)
    {
        buffer.setData(bytes);
        open = !bytes.isEmpty() && !isPngWithChunkPastEnd(bytes) && buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        reader.setDecideFormatFromContent(true);
    }
    QBuffer buffer;
    QImageReader reader;
    bool open = false;
};

}  // namespace

QSize pictureSize(const QByteArray& bytes)
{
    PictureReader picture(bytes);
    return picture.open && picture.reader.canRead() ? picture.reader.size() : QSize();
}

QImage decodePicture(const QByteArray& bytes, qint64 maxBytes)
{
    maxBytes = std::min(maxBytes, kMaxPictureBytes);
    if (bytes.size() > kMaxPictureBytes || maxBytes <= 0)
        return {};
    PictureReader picture(bytes);
    if (!picture.open)
        return {};
    QImageReader& reader = picture.reader;
    const QSize size = reader.size();
    if (size.isValid()) {
        if (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide ||
            qint64(size.width()) * size.height() * 4 > maxBytes)
            return {};
    }
    QImage image;
    if (!reader.read(&image))
        return {};
    // Pictures of 16 bits a sample (how translucent pictures are written)
    // are shown and kept in 8 bits, with straight alpha.
    if (image.depth() > 32)
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.sizeInBytes() > maxBytes)
        return {};
    return image;
}

QSize placeholderPictureSize(int widthPoints, int heightPoints)
{
    // At most 128 pixels a side, in the stated proportions: the text shows it
    // at the stated size.
    int w = std::clamp(widthPoints > 0 ? widthPoints : 32, 8, 4096);
    int h = std::clamp(heightPoints > 0 ? heightPoints : 32, 8, 4096);
    if (const int longest = std::max(w, h); longest > 128) {
        w = std::max(8, w * 128 / longest);
        h = std::max(8, h * 128 / longest);
    }
    return QSize(w, h);
}

QImage placeholderPicture(int widthPoints, int heightPoints)
{
    const QSize size = placeholderPictureSize(widthPoints, heightPoints);
    const int w = size.width(), h = size.height();
    // Drawn pixel by pixel: a painter costs more than the pixels (one is
    // made for every picture a document cannot show).
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(235, 235, 235));
    const QRgb line = qRgb(160, 160, 160);
    const auto plot = [&image, line](int x, int y) { reinterpret_cast<QRgb*>(image.scanLine(y))[x] = line; };
    for (int x = 0; x < w; ++x) {
        plot(x, 0);
        plot(x, h - 1);
    }
    for (int y = 0; y < h; ++y) {
        plot(0, y);
        plot(w - 1, y);
    }
    // The two diagonals, one pixel on each column or row, whichever is longer.
    const int steps = std::max(w, h);
    for (int i = 0; i < steps; ++i) {
        const int x = steps > 1 ? int(qint64(i) * (w - 1) / (steps - 1)) : 0;
        const int y = steps > 1 ? int(qint64(i) * (h - 1) / (steps - 1)) : 0;
        plot(x, y);
        plot(x, h - 1 - y);
    }
    return image;
}

namespace {

bool isSafeEntryName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) &&
           name != QLatin1String(".") && name != QLatin1String("..");
}

// Resolves package items, following links only while they stay inside the
// package.
class PackageView {
public:
    PackageView(const FileWrapper& package, const QString& packagePath)
        : package_(package),
          absolute_(QFileInfo(packagePath).absoluteFilePath()),
          canonical_(QFileInfo(packagePath).canonicalFilePath())
    {
    }

    // The root entry a reference names: the exact name, else the one equal
    // to it in composed form; empty when there is none.
    QString entryNamed(const QString& name) const
    {
        if (!isSafeEntryName(name))
            return {};
        if (package_.child(name))
            return name;
        if (composed_.isEmpty()) {
            for (const auto& [entry, wrapper] : package_.fileWrappers())
                composed_.insert(entry.normalized(QString::NormalizationForm_C), entry);
        }
        return composed_.value(name.normalized(QString::NormalizationForm_C));
    }

    // The regular file that a root entry is or links to inside the package,
    // or null with the reason.
    const FileWrapper* regularFile(const QString& entry, QString* why) const
    {
        QStringList components{entry};
        for (int hops = 0; hops < 16; ++hops) {
            const FileWrapper* item = &package_;
            for (qsizetype i = 0; i < components.size(); ++i) {
                item = item->isDirectory() ? item->child(components[i]) : nullptr;
                if (!item) {
                    *why = QStringLiteral("nothing inside the package");
                    return nullptr;
                }
                if (item->isSymbolicLink()) {
                    const QStringList rest = components.mid(i + 1);
                    const QString parent = components.mid(0, i).join(QLatin1Char('/'));
                    components = linkTarget(parent, item->symbolicLinkDestination());
                    if (components.isEmpty()) {
                        *why = QStringLiteral("a link leading out of the package");
                        return nullptr;
                    }
                    components += rest;
                    item = nullptr;
                    break;
                }
            }
            if (!item)
                continue;  // follow the link
            if (item->isRegularFile())
                return item;
            *why = item->isDirectory() ? QStringLiteral("a folder") : QStringLiteral("a pipe or device");
            return nullptr;
        }
        *why = QStringLiteral("a loop of links");
        return nullptr;
    }

    // Names of the special items anywhere in the package.
    void collectSpecial(const FileWrapper& folder, const QString& prefix, QStringList* out) const
    {
        for (const auto& [name, item] : folder.fileWrappers()) {
            if (item.isSpecial())
                *out << prefix + name + QStringLiteral(" (a pipe or device)");
            else if (item.isDirectory())
                collectSpecial(item, prefix + name + QLatin1Char('/'), out);
        }
    }

private:
    // The components, inside the package, of a link's target seen from the
    // folder parent (relative to the package); empty when it leads out.
    QStringList linkTarget(const QString& parent, const QString& target) const
    {
        QString relative;
        if (target.startsWith(QLatin1Char('/'))) {
            const QString clean = QDir::cleanPath(target);
            for (const QString& root : {absolute_, canonical_}) {
                if (!root.isEmpty() && clean.startsWith(root + QLatin1Char('/'))) {
                    relative = clean.mid(root.size() + 1);
                    break;
                }
            }
            if (relative.isEmpty())
                return {};
        } else {
            relative = parent.isEmpty() ? target : parent + QLatin1Char('/') + target;
        }
        // Resolved against a made-up root so that ".." can be seen leaving it.
        const QString clean = QDir::cleanPath(QStringLiteral("/package/") + relative);
        if (!clean.startsWith(QLatin1String("/package/")))
            return {};
        return clean.mid(9).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    }

    const FileWrapper& package_;
    QString absolute_, canonical_;
    mutable QHash<QString, QString> composed_;  // entry names in composed form -> as on disk
};

}  // namespace

platform::FileWrapper::ReadLimits noteReadLimits()
{
    FileWrapper::ReadLimits limits;
    limits.maxLoadedFileSize = kMaxPictureBytes;
    limits.keepSpecialItems = true;
    return limits;
}

bool readRtfd(const FileWrapper& package, const QString& packagePath, QTextDocument* doc, RtfDocumentInfo* info,
              QString* error, PackageReport* report)
{
    PackageReport localReport;
    PackageReport& out = report ? *report : localReport;
    out = PackageReport();
    if (!package.isDirectory()) {
        if (error)
            *error = QStringLiteral("\"%1\" is not an RTFD package (not a folder).").arg(packagePath);
        return false;
    }
    const PackageView view(package, packagePath);
    view.collectSpecial(package, QString(), &out.unreadableParts);
    QString why;
    const FileWrapper* txt = view.regularFile(QStringLiteral("TXT.rtf"), &why);
    if (!txt || !txt->isContentsLoaded()) {
        if (error)
            *error = QStringLiteral("The package \"%1\" has no readable TXT.rtf: %2")
                         .arg(packagePath, txt ? QStringLiteral("it is too large") : why);
        return false;
    }
    QSet<QString> used{QStringLiteral("TXT.rtf")};
    PackageLoader loader = [&](const QString& name, bool preview) {
        AttachmentSource source;
        const QString entry = view.entryNamed(name);
        if (entry.isEmpty() || entry == QLatin1String("TXT.rtf"))
            return source;
        source.fileName = entry;
        QString reason;
        const FileWrapper* file = view.regularFile(entry, &reason);
        if (!file) {
            if (!preview) {
                source.state = AttachmentSource::State::Unreadable;
                const QString part = entry + QStringLiteral(" (") + reason + QLatin1Char(')');
                if (!out.unreadableParts.contains(part))
                    out.unreadableParts << part;
            }
            return source;
        }
        if (!file->isContentsLoaded()) {
            source.state = AttachmentSource::State::NotLoaded;
            return source;
        }
        source.state = AttachmentSource::State::Loaded;
        source.bytes = file->regularFileContents();
        if (!preview)
            used.insert(entry);
        return source;
    };
    const bool ok = readRtf(txt->regularFileContents(), doc, info, error, loader);
    for (const auto& [name, item] : package.fileWrappers())
        if (!used.contains(name))
            out.otherEntries << name;
    return ok;
}

bool readRtfd(const QString& packagePath, QTextDocument* doc, RtfDocumentInfo* info, QString* error,
              PackageReport* report)
{
    platform::DocumentError readError;
    const FileWrapper package = FileWrapper::readFromPath(packagePath, noteReadLimits(), &readError);
    if (!package.isDirectory()) {
        if (error)
            *error = package.isValid()
                         ? QStringLiteral("\"%1\" is not an RTFD package (not a folder).").arg(packagePath)
                         : readError.description;
        return false;
    }
    return readRtfd(package, packagePath, doc, info, error, report);
}

bool readRichTextFile(const QString& path, QTextDocument* doc, RtfDocumentInfo* info, QString* error)
{
    platform::DocumentError readError;
    const FileWrapper item = FileWrapper::readFromPath(path, noteReadLimits(), &readError);
    if (item.isDirectory())
        return readRtfd(item, path, doc, info, error);
    if (!item.isRegularFile()) {
        if (error)
            *error = QStringLiteral("\"%1\" cannot be read: %2").arg(path, readError.description);
        return false;
    }
    // A plain file has no package around it: attachments stay placeholders.
    return readRtf(item.regularFileContents(), doc, info, error);
}

std::optional<QString> readDocumentCommentFromFile(const QString& path)
{
    // Only a regular file is opened, and inside a package never through a
    // link: a pipe must not block, a device must not fill the memory.
    const QFileInfo fi(path);
    const bool package = fi.isDir();
    const QString file = package ? path + QLatin1String("/TXT.rtf") : path;
    const int fd = ::open(QFile::encodeName(file).constData(),
                          O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (package ? O_NOFOLLOW : 0));
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > noteReadLimits().maxFileSize) {
        ::close(fd);
        return std::nullopt;
    }
    QFile f;
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    // The information group comes right after the tables: the head of the
    // file is enough unless the comment is long.
    QByteArray head = f.read(64 * 1024);
    if (head.contains("{\\info")) {
        if (auto comment = readDocumentComment(head))
            return comment;
    }
    if (f.atEnd())
        return readDocumentComment(head);
    head += f.readAll();
    return readDocumentComment(head);
}

}  // namespace platform::rtf
