#pragma once
// KXGraphicAttachmentCell: one picture of an open note's text, with the zoom,
// angle and source file the text view keeps for it outside the text (see
// PictureCells).
//
// Main thread only.
#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QSizeF>
#include <QString>

class QPainter;
class QTextEdit;

// One picture cell: the image, its zoom and rotation, and its source file.
class KXGraphicAttachmentCell {
public:
    QImage image;
    QSizeF imageSize; // the picture's own size in points
    float zoomScale = 1.0f;
    float angle = 0.0f;           // degrees
    QByteArray originalData;      // bytes of the source file (may be empty)
    QString originalFilename;     // its last path component (may be empty)
    QPointer<QTextEdit> textView; // the view that shows the cell, or null
    // The widest the picture may show at the view's present zoom (points), or
    // 0 for no limit: a zoomed-in view shows a picture narrower than its
    // zoomScale says without changing zoomScale, so zooming back shows it as
    // before.
    qreal zoomedWidth = 0;

    // The size the text reserves: the zoomed size truncated to whole points,
    // width and height swapped at 90 and 270 degrees.
    QSizeF cellSize() const;
    // The scale the picture shows at: zoomScale, or less within zoomedWidth.
    float shownScale() const;
    // A cell with a text view scales a picture wider than the width down to
    // it; never up.
    void fitToSize(const QSizeF& size);
    // 0, 90, 180, 270, 0, ...
    void rotate();
    // Reads the source file: its bytes (empty when unreadable) and its name.
    void setOriginalPath(const QString& path);
    // Draws the picture centred in the frame, rotated and zoomed.
    void drawWithFrame(QPainter* painter, const QRectF& frame) const;
    // Writes the picture into the folder as a new file (never replacing one):
    // the source bytes under the source name made safe, else the image as
    // TIFF "Picture.tiff". Answers the name written, or an empty string.
    QString writeToFileAt(const QString& folder) const;

    // The zoom and angle of an older archive's title "zoom, angle".
    static void parseLegacyTitle(const QString& title, float* zoom, float* angle);
    // The file name of a pasteboard's "originalFilename" reduced to one safe
    // path component; empty when nothing usable remains.
    static QString safeFilename(const QString& name);
};
