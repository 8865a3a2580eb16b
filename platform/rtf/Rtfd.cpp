// RTFD packages: a folder holding "TXT.rtf" and the attachment files it
// names. Attachment names are checked so that a package can only give files
// that are inside it.
#include "platform/rtf/Rtf.h"
#include "platform/rtf/RtfInternal.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QTextDocument>

namespace platform::rtf {

QImage decodePicture(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > kMaxPictureBytes)
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    if (size.isValid()) {
        if (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide ||
            qint64(size.width()) * size.height() * 4 > kMaxPictureBytes)
            return {};
    }
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

QImage placeholderPicture(int widthPoints, int heightPoints)
{
    const int w = std::clamp(widthPoints > 0 ? widthPoints : 32, 8, 512);
    const int h = std::clamp(heightPoints > 0 ? heightPoints : 32, 8, 512);
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(235, 235, 235));
    QPainter painter(&image);
    painter.setPen(QColor(160, 160, 160));
    painter.drawRect(0, 0, w - 1, h - 1);
    painter.drawLine(0, 0, w - 1, h - 1);
    painter.drawLine(0, h - 1, w - 1, 0);
    return image;
}

namespace {

// The file of the package that an attachment name stands for, or an empty
// string when the name is unsafe or names nothing.
QString resolveAttachment(const QString& packageCanonical, const QStringList& entries, const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QChar(0)) ||
        name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    QString match;
    if (entries.contains(name)) {
        match = name;
    } else {
        const QString nfc = name.normalized(QString::NormalizationForm_C);
        for (const QString& entry : entries)
            if (entry.normalized(QString::NormalizationForm_C) == nfc) {
                match = entry;
                break;
            }
    }
    if (match.isEmpty())
        return {};
    const QFileInfo fi(packageCanonical + QLatin1Char('/') + match);
    const QString canonical = fi.canonicalFilePath();
    // A symlink may point at another file of the package, never outside it.
    if (canonical.isEmpty() || !canonical.startsWith(packageCanonical + QLatin1Char('/')))
        return {};
    const QFileInfo target(canonical);
    if (!target.isFile() || target.size() > kMaxPictureBytes)
        return {};
    return canonical;
}

} // namespace

bool readRtfd(const QString& packagePath, QTextDocument* doc, RtfDocumentInfo* info, QString* error)
{
    const QFileInfo pkg(packagePath);
    if (!pkg.isDir()) {
        if (error)
            *error = QStringLiteral("\"%1\" is not an RTFD package (not a folder).").arg(packagePath);
        return false;
    }
    const QString canonical = pkg.canonicalFilePath();
    QFile txt(canonical + QLatin1String("/TXT.rtf"));
    if (!txt.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("The package \"%1\" has no readable TXT.rtf: %2")
                         .arg(packagePath, txt.errorString());
        return false;
    }
    const QByteArray rtf = txt.readAll();
    txt.close();
    const QStringList entries = QDir(canonical).entryList(QDir::Files | QDir::Hidden | QDir::System);
    AttachmentLoader loader = [&](const QString& name) -> std::optional<QByteArray> {
        const QString path = resolveAttachment(canonical, entries, name);
        if (path.isEmpty())
            return std::nullopt;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return f.readAll();
    };
    return readRtf(rtf, doc, info, error, loader);
}

bool readRichTextFile(const QString& path, QTextDocument* doc, RtfDocumentInfo* info, QString* error)
{
    const QFileInfo fi(path);
    if (fi.isDir())
        return readRtfd(path, doc, info, error);
    if (!fi.isFile()) {
        if (error)
            *error = QStringLiteral("\"%1\" is neither a file nor a folder.").arg(path);
        return false;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("\"%1\" cannot be read: %2").arg(path, f.errorString());
        return false;
    }
    const QByteArray rtf = f.readAll();
    // A plain file has no package around it: attachments stay placeholders.
    return readRtf(rtf, doc, info, error);
}

std::optional<QString> readDocumentCommentFromFile(const QString& path)
{
    const QFileInfo fi(path);
    QFile f(fi.isDir() ? path + QLatin1String("/TXT.rtf") : path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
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

} // namespace platform::rtf
