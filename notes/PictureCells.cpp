/*
 * Turns the image characters of a text view's document into numbered cells kept in a hash, and
 * sizes and draws them when the document layout asks. Character and cell are joined by the
 * PictureCellId property: convertPictures writes it into the character format, and cellForFormat
 * resolves it for layout, drawing and cellAt. Changing a cell does not touch the text, so the code
 * that changes one has to call cellChanged before the new size shows. Cells are added but never
 * removed here, so a number that comes back into the text, by an undo for instance, still finds
 * its cell.
 */
#include "notes/PictureCells.h"

#include "platform/rtf/Rtf.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <cmath>

QImage pictureImageOf(const QTextDocument& doc, const QTextFormat& format) {
    const QVariant res = doc.resource(QTextDocument::ImageResource, QUrl(format.toImageFormat().name()));
    // The resource may be held as an image or a pixmap. Another type, or no resource at all, ends
    // in the null image, which the callers test for.
    if (res.typeId() == QMetaType::QImage) return res.value<QImage>();
    if (res.typeId() == QMetaType::QPixmap) return res.value<QPixmap>().toImage();
    return {};
}

PictureCells::PictureCells(QTextEdit* view) : QObject(view), view_(view) {
    // The handler is registered with the layout of the document the view has now; a document set
    // on the view later has its own layout and needs its own registration.
    view->document()->documentLayout()->registerHandler(QTextFormat::ImageObject, this);
}

KXGraphicAttachmentCell* PictureCells::cellForFormat(const QTextFormat& format) {
    if (!format.hasProperty(PictureCellId)) return nullptr;
    auto it = cells_.find(format.intProperty(PictureCellId));
    // The pointer leads into the hash itself, so it must not be kept across addCell, which may
    // move the entries.
    return it == cells_.end() ? nullptr : &it.value();
}

// The position must have a character after it. Selecting exactly that character makes charFormat()
// answer its format, since a cursor with a selection reports the character before its position.
KXGraphicAttachmentCell* PictureCells::cellAt(int position) {
    QTextCursor cursor(view_->document());
    cursor.setPosition(position);
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    if (cursor.selectedText() != QString(QChar::ObjectReplacementCharacter)) return nullptr;
    return cellForFormat(cursor.charFormat());
}

int PictureCells::addCell(const KXGraphicAttachmentCell& cell) {
    // Numbers start at 1, so the 0 that intProperty answers for a format without the property
    // never matches a cell.
    const int id = nextId_++;
    cells_.insert(id, cell);
    return id;
}

void PictureCells::cellChanged(int position) {
    // Marking the character dirty makes the layout ask intrinsicSize again; the viewport update
    // repaints even when the size stayed the same.
    view_->document()->markContentsDirty(position, 1);
    view_->viewport()->update();
}

QList<int> PictureCells::cellPositions() const {
    QList<int> out;
    const QTextDocument* doc = view_->document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat cf = f.charFormat();
            if (!cf.isImageFormat() || !cells_.contains(cf.intProperty(PictureCellId))) continue;
            // Neighbouring characters with equal formats form one fragment, so a run at 10 with
            // length 3 gives 10, 11 and 12.
            for (int i = 0; i < f.length(); ++i) out.append(f.position() + i);
        }
    }
    return out;
}

void PictureCells::convertPictures(QTextDocument* text) {
    QTextDocument* doc = text ? text : view_->document();
    QTextDocument* target = view_->document();
    struct Pending {
        int position;
        int length;
        QTextCharFormat format;
    };
    // The pictures are collected first because setting a format splits and joins fragments, which
    // would upset the iteration. The positions stay valid, as the second loop changes formats
    // only, not the text.
    QList<Pending> pending;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat cf = f.charFormat();
            if (!cf.isImageFormat() || cells_.contains(cf.intProperty(PictureCellId))) continue;
            pending.append({f.position(), f.length(), cf});
        }
    }
    for (const Pending& p : pending) {
        const QTextFormat& cf = p.format;
        if (cf.boolProperty(platform::rtf::AttachmentMissing)) continue;
        const QByteArray data = cf.property(platform::rtf::AttachmentData).toByteArray();
        if (!data.isEmpty()) {
            // Attachments that are no picture (a PDF, say) stay plain.
            QBuffer buffer;
            buffer.setData(data);
            buffer.open(QIODevice::ReadOnly);
            if (!QImageReader(&buffer).canRead()) continue;
        }
        const QImage image = pictureImageOf(*doc, cf);
        if (image.isNull()) continue;
        KXGraphicAttachmentCell cell;
        cell.image = image;
        const QTextImageFormat imf = cf.toImageFormat();
        // A size in the format wins when both sides are positive. Otherwise the pixels are divided
        // by the device pixel ratio: 200 x 100 pixels at ratio 2 give 100 x 50.
        cell.imageSize = imf.width() > 0 && imf.height() > 0
                             ? QSizeF(imf.width(), imf.height())
                             : QSizeF(image.size()) / std::max(1.0, image.devicePixelRatio());
        if (cf.hasProperty(PictureZoom)) {
            const float z = float(cf.doubleProperty(PictureZoom));
            // A zero, negative or non-finite zoom is ignored and the cell keeps its default.
            if (z > 0 && std::isfinite(z)) cell.zoomScale = z;
        }
        if (cf.hasProperty(PictureAngle)) {
            const float a = float(cf.doubleProperty(PictureAngle));
            if (std::isfinite(a)) cell.angle = a;
        }
        cell.originalData = cf.property(PictureOriginalData).toByteArray();
        cell.originalFilename = cf.property(PictureOriginalFilename).toString();
        cell.textView = view_;
        QTextCharFormat marked;
        marked.setProperty(PictureCellId, addCell(cell));
        // The pasteboard fields now live in the cell.
        QTextCursor cursor(doc);
        cursor.setPosition(p.position);
        cursor.setPosition(p.position + p.length, QTextCursor::KeepAnchor);
        QTextCharFormat format = p.format;
        if (doc != target) {
            QString name;
            // Names already taken in the view's document are skipped, so an image it shows is not
            // replaced by the incoming one.
            do {
                name = QStringLiteral("quiver-picture:%1").arg(nextResource_++);
            } while (target->resource(QTextDocument::ImageResource, QUrl(name)).isValid());
            target->addResource(QTextDocument::ImageResource, QUrl(name), image);
            QTextImageFormat renamed = format.toImageFormat();
            renamed.setName(name);
            format = renamed;
        }
        for (int key : {int(PictureZoom), int(PictureAngle), int(PictureOriginalData), int(PictureOriginalFilename)})
            format.clearProperty(key);
        format.merge(marked);
        // setCharFormat replaces the whole format, which is why it starts as a copy of the old one
        // with the cell number merged in.
        cursor.setCharFormat(format);
        // Several characters of one run share no cell: give each its own.
        for (int i = 1; i < p.length; ++i) {
            // The first character keeps the cell made above; in a run of 3, characters 1 and 2 get
            // copies, so zooming one leaves the others alone.
            QTextCursor one(doc);
            one.setPosition(p.position + i);
            one.setPosition(p.position + i + 1, QTextCursor::KeepAnchor);
            QTextCharFormat own = format;
            own.setProperty(PictureCellId, addCell(cell));
            one.setCharFormat(own);
        }
    }
}

QSizeF PictureCells::intrinsicSize(QTextDocument* doc, int, const QTextFormat& format) {
    if (const KXGraphicAttachmentCell* cell = cellForFormat(format)) return cell->cellSize();
    const QTextImageFormat imf = format.toImageFormat();
    if (imf.width() > 0 && imf.height() > 0) return QSizeF(imf.width(), imf.height());
    const QImage image = pictureImageOf(*doc, format);
    // An image that cannot be found still takes up 16 x 16, so its character keeps a place in the
    // line.
    return image.isNull() ? QSizeF(16, 16) : QSizeF(image.size());
}

void PictureCells::drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int posInDocument,
                              const QTextFormat& format) {
    if (const KXGraphicAttachmentCell* cell = cellForFormat(format)) {
        cell->drawWithFrame(painter, rect);
        // A selected picture gets a half-transparent tint over it.
        const QTextCursor selection = view_->textCursor();
        // The selection end is exclusive: selecting 4 to 6 tints the pictures at 4 and 5, not the
        // one at 6.
        if (selection.hasSelection() && posInDocument >= selection.selectionStart() &&
            posInDocument < selection.selectionEnd()) {
            QColor tint = view_->palette().color(QPalette::Highlight);
            tint.setAlphaF(0.5);
            painter->fillRect(rect, tint);
        }
        return;
    }
    const QImage image = pictureImageOf(*doc, format);
    if (!image.isNull()) painter->drawImage(rect, image);
}
