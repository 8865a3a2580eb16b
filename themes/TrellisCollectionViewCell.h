#pragma once
// One cell of a TrellisCollectionView: an icon with its title under it (grid
// mode) or a 16-point icon with the title beside it (list mode), a colour
// label pill behind the title, and hover, selection and highlight marks.
//
// Geometry helpers work in the cell's own bottom-left coordinates (y up),
// as the drawing is laid out; painting turns them into widget coordinates.
// Main thread only.
#include "platform/Geometry.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <optional>

class TrellisCollectionViewCell : public QWidget {
    Q_OBJECT
public:
    explicit TrellisCollectionViewCell(const QString& reuseIdentifier, QWidget* parent = nullptr);

    // Cell geometry from the settings "QVRIconSize" (height, 60 to 256) and
    // "QVRIconSpacing" (extra width, 0 to 100), read at every call.
    static double viewHeight();
    static double viewWidth();
    static double iconWidth();
    static platform::Rect iconFrameForBounds(const platform::Rect& bounds, bool listMode);

    QString cellIdentifier() const { return cellIdentifier_; }
    qint64 index() const { return index_; }
    void setIndex(qint64 index) { index_ = index; }

    const QImage& image() const { return image_; }
    void setImage(const QImage& image);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool isHovering() const { return hovering_; }
    void setHovering(bool hovering);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    bool drawSelection() const { return drawSelection_; }
    void setDrawSelection(bool draw) { drawSelection_ = draw; }
    bool listMode() const { return listMode_; }
    void setListMode(bool listMode) { listMode_ = listMode; }
    QString text() const { return text_; }
    // Stores only: the next paint shows the new title.
    void setText(const QString& text) { text_ = text; }
    std::optional<QColor> labelColor() const { return labelColor_; }
    void setLabelColor(const std::optional<QColor>& color) { labelColor_ = color; }
    // Whether the title was shortened when last painted.
    bool titleTruncated() const { return titleTruncated_; }

    // Back to a fresh state for the next index (text, label and mode stay
    // for the data source to set).
    virtual void prepareForReuse();

    // Draws the cell into the painter, the cell's rectangle at (0, 0).
    void drawCell(QPainter& painter);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void drawTitle(QPainter& painter);

    QImage image_;
    bool selected_ = false;
    bool hovering_ = false;
    qint64 index_ = -1;
    QString cellIdentifier_;
    bool drawSelection_ = true;
    bool titleTruncated_ = false;
    bool highlighted_ = false;
    bool listMode_ = false;
    QString text_;
    std::optional<QColor> labelColor_;
};
