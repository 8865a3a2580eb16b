#pragma once
// Pictures in an open note's text.
//
// A picture is an image character (QTextImageFormat whose name is an image
// resource of the document), exactly as the rich text codec reads and writes
// it, so a note with pictures is saved by the codec as it is. In the text view
// such a character becomes a picture cell (KXGraphicAttachmentCell): the
// character carries a cell number (PictureCellId) and the view's PictureCells
// keep each cell's zoom, angle and source file. Those live outside the text,
// so fitting a picture to the note's width never counts as an edit.
//
// The note pasteboard carries the same fields as user properties of the
// image format (PictureZoom, PictureAngle, PictureOriginalData,
// PictureOriginalFilename), which become a new cell when the text is taken
// into a view.
//
// Main thread only.
#include "notes/KXGraphicAttachmentCell.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QTextFormat>
#include <QTextObjectInterface>

class QTextDocument;
class QTextEdit;
class QPainter;

// User properties of picture characters (image formats).
enum PictureProperty : int {
    PictureCellId = QTextFormat::UserProperty + 0x5170, // int: the cell of the view's PictureCells
    PictureZoom,                                        // float: "zoomScale" carried by the pasteboard
    PictureAngle,                                       // float: "angle"
    PictureOriginalData,                                // QByteArray: "originalData"
    PictureOriginalFilename,                            // QString: "originalFilename"
};

// The cells of one text view's document, and the object handler that sizes
// and draws image characters in it. Image characters without a cell (plain
// attachments that are no picture) are drawn as their image at their size.
class PictureCells : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    // Installs itself as the image handler of the view's document layout.
    explicit PictureCells(QTextEdit* view);

    QSizeF intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int posInDocument,
                    const QTextFormat& format) override;

    // The cell of a character format (null when it is no picture cell).
    KXGraphicAttachmentCell* cellForFormat(const QTextFormat& format);
    KXGraphicAttachmentCell* cellAt(int position);
    // A new cell; answers its number.
    int addCell(const KXGraphicAttachmentCell& cell);
    // Lays out the character at position again after its cell changed.
    void cellChanged(int position);
    // Every position of the document that holds a picture cell.
    QList<int> cellPositions() const;

    // Turns the plain picture characters of a text (the view's document when
    // null) into cells of this view; pictures of another text get their image
    // added to the view's document under a new name. Characters that already
    // are cells of this view stay as they are.
    void convertPictures(QTextDocument* text = nullptr);

private:
    QTextEdit* view_;
    QHash<int, KXGraphicAttachmentCell> cells_;
    int nextId_ = 1;
    int nextResource_ = 1;
};

// The image resource of an image character (null when there is none).
QImage pictureImageOf(const QTextDocument& doc, const QTextFormat& format);
