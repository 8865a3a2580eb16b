/*
 * Checks a cell grid against a fake source: how many columns and rows fit, where cells lie, which
 * of them exist while scrolling, when a reload takes effect and how selection answers calls and
 * arrow keys. The grid pulls its cell count and its cells from the source, so the grid tests set
 * the source and the width first and reload afterwards. The later tests turn to cell metrics read
 * from the settings store, to title shortening that is only known after painting, and to scroller
 * and highlight shapes, compared as rectangles or as pixels of a rendered image.
 */
#include "FolderTestSupport.h"

#include "folderpopup/QVRHighlightView.h"

#include "folderpopup/QVRScrollView.h"
#include "folderpopup/QVRScroller.h"
#include "themes/TrellisCollectionView.h"
#include "themes/TitleTruncation.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

using namespace folder_test;

namespace {

// A data source of n plain cells that counts the cells it had to make.
class CountingSource : public TrellisCollectionViewDataSource, public TrellisCollectionViewDelegate {
public:
    quint64 count = 0;
    // Does not move when a cell is reused, so the difference between two readings is the number of
    // cells allocated in between.
    int made = 0;
    // Delegate messages in the order they arrived, such as "select 1". It stays empty unless a
    // test also installs this object with setDelegate.
    std::vector<std::string> events;
    quint64 numberOfCellsInCollectionView(TrellisCollectionView*) override { return count; }
    // Asks the view for a cell it has set aside and makes one only when there is none. The text is
    // set on both paths, because a reused cell still shows the index it stood for before.
    TrellisCollectionViewCell* collectionView(TrellisCollectionView* view, quint64 index) override {
        TrellisCollectionViewCell* cell = view->dequeueReusableCellWithIdentifier(QStringLiteral("Cell"));
        if (!cell) {
            cell = new TrellisCollectionViewCell(QStringLiteral("Cell"), view);
            ++made;
        }
        cell->setText(QString::number(index));
        return cell;
    }
    void collectionViewDidSelectCellAtIndex(TrellisCollectionView*, quint64 i) override {
        events.push_back("select " + std::to_string(i));
    }
    void collectionViewDidDeselectCellAtIndex(TrellisCollectionView*, quint64 i) override {
        events.push_back("deselect " + std::to_string(i));
    }
    void collectionViewDidDoubleClickedCellAtIndex(TrellisCollectionView*, quint64 i) override {
        events.push_back("double " + std::to_string(i));
    }
};

// Delivers the press straight to the widget, whatever has the focus, and returns once it is
// handled. sendEvent does not take ownership, so the event can live on the stack.
void key(QWidget* w, int k) {
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

class GridTest : public FolderTest {};

TEST_F(GridTest, LayoutColumnsRowsAndGeometry) {
    struct Case {
        int width;
        quint64 desiredColumns;
        quint64 cells;
        quint64 columns, rows;
        int frameWidth, frameHeight;
    };
    // Cells are 40 points square here. A width of 100 holds 2 of them, so 5 cells need 3 rows and
    // a height of 120. Asking for 3 columns widens the grid to 3 * 40 = 120 and leaves 2 rows, 80
    // high. With no wanted column count the width stays as given, even when it is no multiple of
    // 40.
    const Case cases[] = {
        {100, TrellisCollectionView::kNotFound, 5, 2, 3, 100, 120},
        {100, 3, 5, 3, 2, 120, 80},
        {10, TrellisCollectionView::kNotFound, 3, 1, 3, 10, 120}, // narrower than a cell: one column
        {100, 0, 5, 2, 3, 100, 120},                              // 0 desired columns means unset
        {100, TrellisCollectionView::kNotFound, 0, 2, 0, 100, 0},
    };
    for (const Case& c : cases) {
        CountingSource source;
        source.count = c.cells;
        TrellisCollectionView grid;
        grid.setDataSource(&source);
        grid.setGeometry(0, 0, c.width, 10);
        grid.setDesiredNumberOfColumns(c.desiredColumns);
        // Once this returns, the height of 10 set above has given way to the row count times 40,
        // down to 0 for a grid without cells.
        grid.reloadData();
        EXPECT_EQ(grid.numberOfColumns(), c.columns) << c.width << "/" << c.desiredColumns;
        EXPECT_EQ(grid.numberOfRows(), c.rows) << c.width << "/" << c.desiredColumns;
        EXPECT_EQ(grid.width(), c.frameWidth);
        EXPECT_EQ(grid.height(), c.frameHeight);
    }

    {
        // A cell is at least one point in size.
        CountingSource source;
        source.count = 4;
        TrellisCollectionView grid;
        grid.setDataSource(&source);
        grid.setGeometry(0, 0, 3, 10);
        grid.setCellSize(QSizeF(0, -5));
        grid.reloadData();
        EXPECT_EQ(grid.cellSize(), QSizeF(1, 1));
        EXPECT_EQ(grid.numberOfColumns(), 3u);
        // With cells of 1 by 1 in 3 columns, the point lies in column 1 of row 1: 1 * 3 + 1 = 4.
        // There are only 4 cells, so this also shows that a point lookup can name an index past
        // the last cell.
        EXPECT_EQ(grid.indexOfCellAtPoint({1.5, 1.5}), 4u);
    }

    CountingSource source;
    source.count = 5;
    TrellisCollectionView grid;
    grid.setDataSource(&source);
    grid.setGeometry(0, 0, 130, 10); // 3 columns and a 10-point strip
    grid.reloadData();
    // Index 4 in 3 columns is row 1, column 1, hence an origin of 40, 40. An index outside the
    // cells gives a null rectangle, whether it is too large or negative.
    EXPECT_EQ(grid.rectForCellAtIndex(4), QRectF(40, 40, 40, 40));
    EXPECT_EQ(grid.rectForCellAtIndex(5), QRectF());
    EXPECT_EQ(grid.rectForCellAtIndex(-1), QRectF());
    EXPECT_EQ(grid.positionOfCellAtIndex(4), QPointF(1, 1));
    EXPECT_EQ(grid.indexOfCellAtPosition({1, 1}), 4u);
    EXPECT_EQ(grid.indexOfCellAtPosition({2, 1}), TrellisCollectionView::kNotFound); // past the last cell
    EXPECT_EQ(grid.indexOfCellAtPosition({-1, 0}), TrellisCollectionView::kNotFound);
    EXPECT_EQ(grid.indexOfCellAtPoint({45, 45}), 4u);
    EXPECT_EQ(grid.indexOfCellAtPoint({125, 5}), TrellisCollectionView::kNotFound); // right of the last column
    // Column 2 of row 1 would be index 5, one past the last cell. A caller has to compare the
    // result with numberOfCells() before using it, as a test against kNotFound alone can miss such
    // a hole.
    EXPECT_GE(grid.indexOfCellAtPoint({85, 45}), grid.numberOfCells());             // a hole in the last row
    EXPECT_EQ(grid.indexOfCellAtPoint({-1, 5}), TrellisCollectionView::kNotFound);
}

TEST_F(GridTest, OnlyVisibleRowsLiveAndScrolledOutCellsAreReused) {
    // Declared before the scroll view, so it is destroyed after it and the grid's pointer to its
    // source stays valid throughout.
    CountingSource source;
    source.count = 1000;
    QVRScrollView scroll;
    scroll.resize(200, 200); // 5 columns of 40, 5 rows visible
    auto* grid = new TrellisCollectionView;
    grid->setDataSource(&source);
    scroll.setGrid(grid);
    scroll.show();
    grid->reloadData();
    const int viewportHeight = scroll.viewport()->height();
    const quint64 columns = grid->numberOfColumns();
    // Rounds up, so a row that is only partly in view counts: a height of 190 gives 229 / 40 = 5
    // rows.
    const int visibleRows = (viewportHeight + 39) / 40;
    // The visible rows plus one below (none above at the top).
    EXPECT_LE(grid->liveCellCount(), int(columns) * (visibleRows + 1));
    EXPECT_GE(grid->liveCellCount(), int(columns) * visibleRows);
    const int madeAtTop = source.made;

    // Steps of 37 are smaller than a row and do not divide it, so the view stops at many different
    // offsets within a row.
    for (int y = 0; y < 4000; y += 37) scroll.verticalScrollBar()->setValue(y);
    // Away from the top the view can cut a row at both ends, which shows one row more than the
    // rounded count. One spare row above and one below make up the rest of the 3.
    EXPECT_LE(grid->liveCellCount(), int(columns) * (visibleRows + 3));
    // Scrolling made at most a few rows of new cells; the rest were reused.
    EXPECT_LE(source.made, madeAtTop + int(columns) * 3);
    const auto [start, end] = grid->visibleRange();
    // The range is half open: end is the first index no longer included. A reused cell must have
    // taken over the index, text and place of its new position, or it would show stale content.
    for (quint64 i = start; i < end; ++i) {
        TrellisCollectionViewCell* cell = grid->cellAtIndex(i);
        ASSERT_NE(cell, nullptr) << i;
        EXPECT_EQ(cell->index(), qint64(i));
        EXPECT_EQ(cell->text(), QString::number(i));
        EXPECT_EQ(QRectF(cell->geometry()), grid->rectForCellAtIndex(qint64(i)));
    }
}

TEST_F(GridTest, ReloadInsideABatchHappensOnceAtTheCommit) {
    CountingSource source;
    source.count = 3;
    TrellisCollectionView grid;
    grid.setDataSource(&source);
    grid.setGeometry(0, 0, 120, 40);
    grid.reloadData();
    grid.beginChanges();
    source.count = 9;
    grid.reloadData();
    // The source already answers 9, but the grid keeps its old count until the batch is committed.
    // At 120 points it has 3 columns, so the 9 cells then fill 3 rows.
    EXPECT_EQ(grid.numberOfCells(), 3u);
    grid.commitChanges();
    EXPECT_EQ(grid.numberOfCells(), 9u);
    EXPECT_EQ(grid.numberOfRows(), 3u);
}

TEST_F(GridTest, SelectionMessagesAndArrowKeys) {
    CountingSource source;
    source.count = 5;
    TrellisCollectionView grid;
    grid.setDataSource(&source);
    grid.setDelegate(&source);
    grid.setGeometry(0, 0, 80, 200); // 2 columns, 3 rows
    grid.reloadData();

    grid.selectCellAtIndex(1);
    EXPECT_TRUE(grid.cellAtIndex(1)->isSelected());
    grid.selectCellAtIndex(1); // already selected: a deselection, no new selection
    EXPECT_EQ(source.events, (std::vector<std::string>{"select 1", "deselect 1"}));
    grid.selectCellAtIndex(7); // beyond the cells: clears
    EXPECT_TRUE(grid.selection().isEmpty());

    struct Case {
        quint64 from;
        int key;
        quint64 to; // kNotFound: nothing selected
    };
    const quint64 none = TrellisCollectionView::kNotFound;
    // The cells lie as 0 1 / 2 3 / 4. Left and right step by one index and run on across row ends,
    // as from 1 to 2. Up and down step by the 2 columns. A step that leaves the cells, such as 3 +
    // 2 = 5, clears the selection instead of staying put.
    const Case cases[] = {{1, Qt::Key_Right, 2},   {2, Qt::Key_Left, 1},  {4, Qt::Key_Right, none},
                          {0, Qt::Key_Left, none}, {1, Qt::Key_Up, none}, {1, Qt::Key_Down, 3},
                          {3, Qt::Key_Down, none}, {2, Qt::Key_Down, 4}};
    for (const Case& c : cases) {
        grid.selectCellAtIndex(c.from);
        key(&grid, c.key);
        const QList<quint64> selection = grid.selection();
        if (c.to == none) EXPECT_TRUE(selection.isEmpty()) << c.from << " key " << c.key;
        else EXPECT_EQ(selection, QList<quint64>{c.to}) << c.from << " key " << c.key;
    }
}

TEST_F(GridTest, CellGeometryFollowsTheSizeSettings) {
    struct Case {
        qint64 size, spacing;
        double height, width, icon;
    };
    // The stored size is held between 60 and 256 and gives the height. The width adds the spacing,
    // held between 0 and 100, so 80 with a spacing of 150 becomes 180. The icon is 25 points
    // smaller than the height: 80 - 25 = 55.
    const Case cases[] = {{0, 0, 60, 60, 35}, {300, 0, 256, 256, 231}, {80, -5, 80, 80, 55}, {80, 150, 80, 180, 55}};
    for (const Case& c : cases) {
        settings::store().setInteger(c.size, QLatin1String(Settings::QVRIconSize));
        settings::store().setInteger(c.spacing, QLatin1String(Settings::QVRIconSpacing));
        EXPECT_EQ(TrellisCollectionViewCell::viewHeight(), c.height) << c.size;
        EXPECT_EQ(TrellisCollectionViewCell::viewWidth(), c.width) << c.spacing;
        EXPECT_EQ(TrellisCollectionViewCell::iconWidth(), c.icon) << c.size;
    }
    // Brings the icon back to 35 points; the last case above left a size that gives 55. In a list
    // the icon is 16 points wide despite this setting.
    settings::store().setInteger(0, QLatin1String(Settings::QVRIconSize));
    const platform::Rect grid = TrellisCollectionViewCell::iconFrameForBounds({0, 0, 100, 60}, false);
    EXPECT_EQ(grid.minX(), 34);
    EXPECT_EQ(grid.minY(), 20);
    EXPECT_EQ(grid.width(), 35);
    const platform::Rect list = TrellisCollectionViewCell::iconFrameForBounds({0, 0, 300, 21}, true);
    EXPECT_EQ(list.minX(), 10);
    EXPECT_EQ(list.width(), 16);
}

TEST_F(GridTest, CellTitlesAreShortenedInTheMiddleAndTheLabelTakesRoom) {
    TrellisCollectionViewCell cell(QStringLiteral("Cell"));
    cell.resize(100, 60);
    // A title that fits 100 points but not the 80 left beside a label pill.
    TextAttributes bold;
    bold.font = systemFontOfSize(13, true);
    QString between = QStringLiteral("m");
    while (widthWithAttributes(between + QLatin1Char('m'), bold) <= 90) between += QLatin1Char('m');
    // The loop stops at the longest run of letters that is at most 90 points wide. If the font's
    // letters are so wide that this run is 80 or less, it would fit beside a label too and the
    // last case would prove nothing, so the test stops here.
    ASSERT_GT(widthWithAttributes(between, bold), 80);
    QImage canvas(100, 60, QImage::Format_ARGB32_Premultiplied);
    struct Case {
        QString text;
        bool label;
        bool truncated;
    };
    const QList<Case> cases = {{QStringLiteral("a"), false, false},
                               {QStringLiteral("a rather long file name for a small cell.txt"), false, true},
                               {between, false, false},
                               {between, true, true}};
    // One cell serves all cases, so the flag has to be worked out afresh by each drawCell and must
    // not stick after the long title. The painter ends with the pass, before the next one fills
    // the canvas again.
    for (const Case& c : cases) {
        cell.setText(c.text);
        cell.setLabelColor(c.label ? std::optional<QColor>(Qt::red) : std::nullopt);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        cell.drawCell(painter);
        EXPECT_EQ(cell.titleTruncated(), c.truncated) << c.text.toStdString() << (c.label ? " labelled" : "");
    }
}

TEST_F(GridTest, ScrollersAndHighlightShapes) {
    // A thin overlay knob keeps its width with 4-point caps; a wide one
    // fills the scroller with 8-point caps; the legacy style starts at x 1.
    const auto thin = QVRScroller::knobPieces(QRectF(5, 10, 6, 100), 17, true);
    EXPECT_EQ(thin.top, QRectF(5, 10, 6, 4));
    EXPECT_EQ(thin.middle, QRectF(5, 14, 6, 92));
    const auto wide = QVRScroller::knobPieces(QRectF(2, 10, 12, 100), 17, true);
    EXPECT_EQ(wide.top, QRectF(0, 10, 17, 8));
    EXPECT_EQ(wide.bottom, QRectF(0, 102, 17, 8));
    EXPECT_EQ(QVRScroller::knobPieces(QRectF(2, 10, 12, 100), 17, false).top.x(), 1);
    // The slot's caps are 10 points each. A length of 100 leaves 80 between them, while 18 is
    // shorter than the two caps together and leaves no middle.
    EXPECT_TRUE(QVRScroller::slotPieces(QRectF(0, 0, 17, 18)).middle.isNull());
    EXPECT_EQ(QVRScroller::slotPieces(QRectF(0, 0, 17, 100)).middle, QRectF(0, 10, 17, 80));

    QVRScrollView scroll;
    // Qt hands the bars out as plain QScrollBar pointers, so the cast is what proves that the view
    // installed its own kind.
    EXPECT_NE(qobject_cast<QVRScroller*>(scroll.verticalScrollBar()), nullptr);
    EXPECT_NE(qobject_cast<QVRScroller*>(scroll.horizontalScrollBar()), nullptr);

    // The highlight at 0.8 opacity: a rounded shape behind a grid item, a
    // full row in a list, a 4-point frame inset 3 points for a drop into
    // the folder itself.
    const QColor alternateSelected(10, 95, 215), selectedMenuItem(48, 110, 210);
    const struct {
        const char* what;
        bool fullscreen, list;
        QPoint corner;       // near the top left corner
        QColor cornerColour; // invalid: nothing drawn there
        QPoint middle;
        QColor middleColour;
    } rows[] = {
        {"grid item", false, false, {0, 0}, QColor(), {30, 20}, alternateSelected},
        {"list row", false, true, {0, 0}, selectedMenuItem, {30, 20}, selectedMenuItem},
        {"whole view", true, false, {3, 3}, alternateSelected, {30, 20}, QColor()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QVRHighlightView view;
        view.resize(60, 40);
        view.setFullscreenMode(row.fullscreen);
        view.setListMode(row.list);
        QImage image(view.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // DrawChildren alone leaves out the window background, which would otherwise fill the
        // image and hide which pixels the highlight itself painted.
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        for (const auto& [at, colour] :
             {std::pair{row.corner, row.cornerColour}, std::pair{row.middle, row.middleColour}}) {
            const QColor seen = image.pixelColor(at);
            if (!colour.isValid()) {
                EXPECT_EQ(seen.alpha(), 0) << at.x() << "," << at.y();
                continue;
            }
            // An opacity of 0.8 is 0.8 * 255 = 204 in the alpha channel. The margin of 2 allows
            // for rounding when colours are blended at partial opacity.
            EXPECT_NEAR(seen.alpha(), 204, 2) << at.x() << "," << at.y();
            EXPECT_NEAR(seen.red(), colour.red(), 2);
            EXPECT_NEAR(seen.green(), colour.green(), 2);
            EXPECT_NEAR(seen.blue(), colour.blue(), 2);
        }
        if (row.fullscreen) EXPECT_EQ(image.pixelColor(0, 20).alpha(), 0); // outside the frame's line
    }
}
