/*
 * Works out the size at which a picture shows in a note's text, paints it there and writes it out
 * as a file. cellSize and drawWithFrame both start from shownScale, so the reserved space and the
 * painted picture obey the same width limit. setOriginalPath keeps the source file's bytes and
 * name, and writeToFileAt prefers those bytes to encoding the image anew.
 */
#include "notes/KXGraphicAttachmentCell.h"

#include "platform/ImageEncode.h"
#include "platform/documents/FileOperations.h"
#include "platform/documents/FileWrapper.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTextEdit>
#include <cmath>

namespace {

// Source files larger than this are not kept with a picture.
constexpr qint64 kMaxOriginalFileBytes = 64LL * 1024 * 1024;

bool isQuarterTurn(float angle) { return angle == 90.0f || angle == 270.0f; }

} // namespace

// An 800 point picture at zoom 1 with zoomedWidth 400 shows at 0.5; at zoom 0.25 it is 200 points
// wide already and keeps 0.25.
float KXGraphicAttachmentCell::shownScale() const {
    if (zoomedWidth > 0 && imageSize.width() * zoomScale > zoomedWidth)
        return std::min(zoomScale, float(zoomedWidth / imageSize.width()));
    return zoomScale;
}

QSizeF KXGraphicAttachmentCell::cellSize() const {
    // A 101 x 51 picture at 0.5 takes 50 x 25, and 25 x 50 after a quarter turn.
    const float scale = shownScale();
    const float w = std::trunc(float(imageSize.width()) * scale);
    const float h = std::trunc(float(imageSize.height()) * scale);
    return isQuarterTurn(angle) ? QSizeF(h, w) : QSizeF(w, h);
}

void KXGraphicAttachmentCell::fitToSize(const QSizeF& size) {
    if (!textView) return;
    // A picture the user made smaller than the width keeps its zoom.
    if (imageSize.width() > size.width() && imageSize.width() > 0)
        zoomScale = std::min(zoomScale, float(size.width() / imageSize.width()));
}

void KXGraphicAttachmentCell::rotate() {
    angle += 90.0f;
    if (angle >= 360.0f) angle -= 360.0f;
}

void KXGraphicAttachmentCell::setOriginalPath(const QString& path) {
    // Cleared first, so a file that is too large or cannot be read never leaves the previous
    // file's bytes under the new name.
    originalData.clear();
    QFile file(path);
    if (file.size() <= kMaxOriginalFileBytes && file.open(QIODevice::ReadOnly)) originalData = file.readAll();
    originalFilename = QFileInfo(path).fileName();
}

void KXGraphicAttachmentCell::drawWithFrame(QPainter* painter, const QRectF& frame) const {
    // The local hides the member of the same name: everything below uses the limited scale.
    const float zoomScale = shownScale();
    if (image.isNull() || zoomScale <= 0) return;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The origin moves to the frame's centre, so the rotation turns the picture about its middle.
    painter->translate(frame.x() + frame.width() * 0.5, frame.y() + frame.height() * 0.5);
    painter->rotate(angle);
    painter->scale(zoomScale, zoomScale);
    // Undoes the swap made by cellSize. A 200 x 100 picture at 0.5 and 90 degrees has a 50 x 100
    // frame: a is 100, b is 50, and the target runs from (-100, -50) with size 200 x 100, centred
    // on the origin.
    const double a = isQuarterTurn(angle) ? frame.height() : frame.width();
    const double b = isQuarterTurn(angle) ? frame.width() : frame.height();
    const QRectF target(-a * 0.5 / zoomScale, -b * 0.5 / zoomScale, imageSize.width(), imageSize.height());
    painter->drawImage(target, image, QRectF(image.rect()));
    painter->restore();
}

QString KXGraphicAttachmentCell::safeFilename(const QString& name) {
    // Only the last component of either separator counts.
    QString last = name.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    QString out;
    for (QChar c : last) {
        if (c.unicode() < 0x20 || c == QChar(0x7f) || c == QLatin1Char(':')) continue;
        out += c;
    }
    out = out.trimmed();
    while (out.startsWith(QLatin1Char('.'))) out.remove(0, 1); // no hidden files, no "." or ".."
    if (out.toUtf8().size() > 200) out.truncate(100);
    return out;
}

QString KXGraphicAttachmentCell::writeToFileAt(const QString& folder) const {
    QString name = safeFilename(originalFilename);
    if (name.isEmpty()) name = QStringLiteral("Picture.tiff");
    // The source bytes come first, so the file keeps its own format and quality.
    const QByteArray bytes = !originalData.isEmpty() ? originalData : platform::encodeTiff(image, false);
    if (bytes.isEmpty()) return {};
    const QString path = platform::createNewItemInFolder(folder, name, platform::FileWrapper::regularFile(bytes));
    return path.isEmpty() ? QString() : QFileInfo(path).fileName();
}

// "0.5, 90" gives zoom 0.5 and angle 90; an empty title gives 1 and 0. Either result pointer may
// be null.
void KXGraphicAttachmentCell::parseLegacyTitle(const QString& title, float* zoom, float* angle) {
    const QStringList byComma = title.split(QLatin1Char(','));
    float z = byComma.isEmpty() ? 0.0f : byComma.first().trimmed().toFloat();
    // Written as a negation so that NaN fails the test too and becomes 1.
    if (!(z > 0.0f) || !std::isfinite(z)) z = 1.0f;
    const QStringList parts = title.split(QStringLiteral(", "));
    float a = 0.0f;
    if (parts.size() >= 2) {
        const float v = parts.at(1).trimmed().toFloat();
        a = std::isfinite(v) ? std::trunc(v) : 0.0f;
    }
    if (zoom) *zoom = z;
    if (angle) *angle = a;
}
