// Picture cells: size, fitting, turning, drawing, the legacy title and the
// picture file written for a drag.
#include "EditorTestSupport.h"

#include "platform/rtf/Rtf.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextBlock>

using namespace editor_test;

namespace {

// A bare cell that needs no view or document. The image has whole pixels, so its size is cut to
// integers, while imageSize keeps the exact values that the layout works with. With withView false
// the cell's textView is left at its default.
KXGraphicAttachmentCell cellOfSize(double w, double h, bool withView = true, QTextEdit* view = nullptr) {
    KXGraphicAttachmentCell cell;
    cell.image = solidImage(int(w), int(h));
    cell.imageSize = QSizeF(w, h);
    if (withView) cell.textView = view;
    return cell;
}

} // namespace

TEST_F(EditorTest, CellSizeIsTheZoomedPictureTurnedAtQuarterTurns) {
    struct Case {
        float angle;
        // The picture is 301 x 101 at zoom 0.5, so the exact size is 150.5 x 50.5 and the expected
        // 150 x 50 shows that halves are cut down. Width and height change places at 90 and 270
        // only; 45 is no quarter turn and keeps the upright size.
        QSizeF size;
    } cases[] = {{0, {150, 50}}, {90, {50, 150}}, {180, {150, 50}}, {270, {50, 150}}, {45, {150, 50}}};
    for (const Case& c : cases) {
        KXGraphicAttachmentCell cell = cellOfSize(301, 101, false);
        cell.zoomScale = 0.5f;
        cell.angle = c.angle;
        EXPECT_EQ(cell.cellSize(), c.size) << c.angle;
    }
}

TEST_F(EditorTest, RotateStepsThroughQuarterTurnsBackToZero) {
    KXGraphicAttachmentCell cell = cellOfSize(10, 10, false);
    QList<float> seen;
    // Four steps of 90 make a full circle. The last must give 0 and not 360, so the angle stays
    // below one full turn.
    for (int i = 0; i < 4; ++i) {
        cell.rotate();
        seen << cell.angle;
    }
    EXPECT_EQ(seen, (QList<float>{90, 180, 270, 0}));
}

TEST_F(EditorTest, LegacyTitleGivesZoomAndAngle) {
    // clang-format off
    struct Case {
        // The title holds the zoom, then a comma and a space, then the angle. A zoom of zero or
        // less falls back to 1, as in "0, 45.7", whose angle is cut to the whole number 45. A
        // missing angle is 0, and "2,90" without the space yields the zoom 2 but no angle.
        const char* title;
        float zoom, angle;
    } cases[] = {{"1.5, 90", 1.5f, 90}, {"", 1.0f, 0}, {"0, 45.7", 1.0f, 45}, {"-2, 180", 1.0f, 180},
                 {"0.25", 0.25f, 0},    {"2,90", 2.0f, 0}};
    // clang-format on
    for (const Case& c : cases) {
        // Started at -1, a value no case expects, so a result that the parser leaves unwritten
        // shows up as a failure.
        float zoom = -1, angle = -1;
        KXGraphicAttachmentCell::parseLegacyTitle(QString::fromUtf8(c.title), &zoom, &angle);
        EXPECT_FLOAT_EQ(zoom, c.zoom) << c.title;
        EXPECT_FLOAT_EQ(angle, c.angle) << c.title;
    }
}

TEST_F(EditorTest, PicturesShrinkToTheNoteAndNeverGrowBack) {
    QTextDocument text;
    text.setPlainText(QStringLiteral("a"));
    appendPicture(&text, solidImage(1000, 200), QStringLiteral("wide"));
    appendPicture(&text, solidImage(100, 50), QStringLiteral("small"));
    makeView(QSize(500, 300), &text);
    const QList<int> cells = view->pictureCells()->cellPositions();
    // The letter is at position 0, so the cells stand at 1 and 2 in the order they were appended.
    // The size is asserted because both are indexed next.
    ASSERT_EQ(cells.size(), 2);
    KXGraphicAttachmentCell* wide = view->pictureCells()->cellAt(cells[0]);
    KXGraphicAttachmentCell* small = view->pictureCells()->cellAt(cells[1]);
    ASSERT_TRUE(wide && small);

    // 400 / 1000 gives the zoom 0.4 for the wide picture. The small one is 100 wide, fits already
    // and keeps 1.
    view->fitPicturesToSize(QSizeF(400, 300));
    EXPECT_FLOAT_EQ(wide->zoomScale, 0.4f);
    EXPECT_EQ(wide->cellSize().width(), 400);
    EXPECT_FLOAT_EQ(small->zoomScale, 1.0f);
    // At this width the picture could show at full size again, yet fitting only lowers the zoom,
    // so a larger target leaves 0.4 alone.
    view->fitPicturesToSize(QSizeF(1200, 300));
    EXPECT_FLOAT_EQ(wide->zoomScale, 0.4f) << "widening never enlarges";

    // Resizing the note fits the pictures inside the text's width; the fit
    // is no edit of the note.
    scroll->resize(200, 300);
    // Lets the events that follow the resize run, so that the pictures have been fitted before
    // they are measured.
    QApplication::processEvents();
    EXPECT_LE(wide->cellSize().width(), view->viewport()->width());
    EXPECT_FALSE(delegate.dirty);
    // The cell's own size and the space the text layout gives it are kept in two places. If the
    // fit changed the cell without a new layout, the picture would be drawn over its neighbours or
    // leave a gap.
    const QRectF laidOut = view->rectForCharRange(cells[0], 1);
    EXPECT_NEAR(laidOut.width(), wide->cellSize().width(), 1.0);
}

// Zooming is no resize of the note: a picture fitted to the zoomed-in view
// shows as before once the zoom is back, however many steps it took.
TEST_F(EditorTest, ZoomingInAndBackShowsPicturesAsBefore) {
    const struct {
        // The view is 260 wide: the picture of 300 is shrunk from the start, while those of 200
        // and 120 are narrower than the view.
        int width; // of the picture, points
        int steps; // of 10 % each way, by the wheel and by whole zoom factors
    } cases[] = {{200, 3}, {300, 5}, {120, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        QTextDocument text;
        text.setPlainText(QStringLiteral("a"));
        appendPicture(&text, solidImage(c.width, 40), QStringLiteral("picture"));
        makeView(QSize(260, 300), &text);
        const QList<int> cells = view->pictureCells()->cellPositions();
        ASSERT_EQ(cells.size(), 1);
        KXGraphicAttachmentCell* cell = view->pictureCells()->cellAt(cells[0]);
        // Runs the first fit before the size is recorded; otherwise "before" could hold a size
        // that the view was about to change anyway.
        QApplication::processEvents();
        const QSizeF before = cell->cellSize();
        const float zoomBefore = cell->zoomScale;
        for (int i = 1; i <= c.steps; ++i) {
            view->magnify(0.1);
            // Reloading at every step puts each intermediate zoom through a new layout, where a
            // fit that was taken over for good would add up from step to step.
            view->reload();
            QApplication::processEvents();
            EXPECT_LE(cell->cellSize().width(), view->viewport()->width()) << "fits the zoomed view";
        }
        for (int i = 0; i < c.steps; ++i) {
            view->magnify(-0.1);
            view->reload();
            QApplication::processEvents();
        }
        // Equal steps in and out need not end at exactly 1, because of rounding. Setting the zoom
        // outright removes the remainder, so the sizes below can be compared exactly.
        view->setZoom(1.0f);
        QApplication::processEvents();
        EXPECT_EQ(cell->cellSize(), before);
        EXPECT_FLOAT_EQ(cell->zoomScale, zoomBefore);
        EXPECT_FALSE(delegate.dirty);
    }
}

TEST_F(EditorTest, CellWithoutATextViewIsNotFitted) {
    KXGraphicAttachmentCell cell = cellOfSize(1000, 10, false);
    // With a view the picture would be scaled by 400 / 1000 to 0.4. Without one it keeps its zoom
    // of 1.
    cell.fitToSize(QSizeF(400, 400));
    EXPECT_FLOAT_EQ(cell.zoomScale, 1.0f);
}

TEST_F(EditorTest, AttachmentsThatAreNoPictureStayPlain) {
    QTextDocument text;
    // A valid image stands behind the name, so the document can draw the attachment. It is the
    // attachment's data and file name, a PDF, that must keep it from becoming a picture cell.
    text.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("doc")), solidImage(20, 20));
    QTextImageFormat pdf;
    pdf.setName(QStringLiteral("doc"));
    pdf.setProperty(platform::rtf::AttachmentData, QByteArray("%PDF-1.4 not a picture"));
    pdf.setProperty(platform::rtf::AttachmentFileName, QStringLiteral("report.pdf"));
    QTextCursor(&text).insertImage(pdf);
    appendPicture(&text, solidImage(20, 20), QStringLiteral("pic"));
    makeView(QSize(300, 200), &text);
    const QList<int> cells = view->pictureCells()->cellPositions();
    // The PDF sits at position 0 and the picture behind it at 1, so the list must hold 1 alone.
    EXPECT_EQ(cells, QList<int>{1});
}

TEST_F(EditorTest, SelectedPictureIsDrawnTinted) {
    QTextDocument text;
    appendPicture(&text, solidImage(60, 40, QColor(255, 255, 255)), QStringLiteral("white"));
    makeView(QSize(300, 200), &text);
    const QRectF frame = view->rectForCharRange(0, 1);
    // Grabs the viewport anew at each call, so the second reading shows the selection that was set
    // in between.
    auto centrePixel = [&] {
        const QImage shot = view->viewport()->grab().toImage();
        return shot.pixelColor(frame.center().toPoint());
    };
    // The reading before selecting makes sure the point lies on the white picture; without it the
    // later difference could come from a wrong position.
    EXPECT_EQ(centrePixel(), QColor(255, 255, 255));
    QTextCursor c = view->textCursor();
    c.setPosition(0);
    c.setPosition(1, QTextCursor::KeepAnchor);
    view->setTextCursor(c);
    EXPECT_NE(centrePixel(), QColor(255, 255, 255));
}

TEST_F(EditorTest, TurnedPictureIsDrawnTurned) {
    // Left half red, right half blue; a half turn puts blue on the left.
    QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    // The temporary painter ends with this statement, so the image is finished before the cell
    // takes it.
    QPainter(&image).fillRect(20, 0, 20, 20, Qt::blue);
    KXGraphicAttachmentCell cell;
    cell.image = image;
    cell.imageSize = QSizeF(40, 20);
    cell.angle = 180;
    QImage canvas(40, 20, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    // The target rectangle comes from cellSize, as the drawing code expects the size after
    // turning. For a half turn that is still 40 x 20.
    cell.drawWithFrame(&p, QRectF(QPointF(0, 0), cell.cellSize()));
    // The painter must be done with the canvas before its pixels are read.
    p.end();
    EXPECT_EQ(canvas.pixelColor(5, 10), QColor(Qt::blue));
    EXPECT_EQ(canvas.pixelColor(35, 10), QColor(Qt::red));
}

TEST_F(EditorTest, PictureFilesAreWrittenUnderFreeSafeNames) {
    QTemporaryDir folder;
    KXGraphicAttachmentCell plain = cellOfSize(8, 8, false);
    EXPECT_EQ(plain.writeToFileAt(folder.path()), QStringLiteral("Picture.tiff"));
    // The number goes before the extension and starts at 2, so a second file never replaces the
    // first.
    EXPECT_EQ(plain.writeToFileAt(folder.path()), QStringLiteral("Picture-2.tiff"));

    // A picture from a file is written back byte for byte under its name.
    const QByteArray jpeg = testing_support::encodedImage(QSize(4, 4), Qt::green, "jpg");
    const QString source = QDir(folder.path()).filePath(QStringLiteral("src/photo.jpg"));
    // The source lies in a subfolder, which leaves "photo.jpg" free in the target folder. Beside
    // the target it would already take the name, and the first write would get a number.
    QDir(folder.path()).mkdir(QStringLiteral("src"));
    ASSERT_TRUE(testing_support::writeFile(source, jpeg));
    KXGraphicAttachmentCell fromFile = cellOfSize(4, 4, false);
    // Taking the path also gives the cell the file's name and its bytes. Those bytes are written
    // back unchanged below, where encoding the decoded image again would alter a JPEG.
    fromFile.setOriginalPath(source);
    EXPECT_EQ(fromFile.originalFilename, QStringLiteral("photo.jpg"));
    EXPECT_EQ(fromFile.writeToFileAt(folder.path()), QStringLiteral("photo.jpg"));
    EXPECT_EQ(testing_support::readFile(QDir(folder.path()).filePath(QStringLiteral("photo.jpg"))), jpeg);
    EXPECT_EQ(fromFile.writeToFileAt(folder.path()), QStringLiteral("photo-2.jpg"));

    // Names from outside are reduced to one harmless component; nothing
    // outside the folder is written and nothing is replaced.
    // clang-format off
    struct Case {
        // Only the last part of a path is kept, with the backslash counting as a separator too: in
        // a\b:c.png that leaves b:c.png, and dropping the colon gives bc.png. A leading dot is
        // removed. For ".." nothing usable remains, so the default name is used, with the number 3
        // because the two pictures at the top of the test hold Picture.tiff and Picture-2.tiff.
        const char* given;
        const char* written;
    } cases[] = {{"../../escape.tiff", "escape.tiff"}, {"/etc/passwd", "passwd"}, {"..", "Picture-3.tiff"},
                 {".hidden.png", "hidden.png"},        {"a\\b:c.png", "bc.png"}};
    // clang-format on
    for (const Case& c : cases) {
        KXGraphicAttachmentCell hostile = cellOfSize(4, 4, false);
        hostile.originalData = jpeg;
        hostile.originalFilename = QString::fromUtf8(c.given);
        EXPECT_EQ(hostile.writeToFileAt(folder.path()), QString::fromUtf8(c.written)) << c.given;
    }
    EXPECT_FALSE(QFile::exists(QDir(folder.path()).filePath(QStringLiteral("../escape.tiff"))));
    EXPECT_EQ(testing_support::readFile(QDir(folder.path()).filePath(QStringLiteral("photo.jpg"))), jpeg);
}

TEST_F(EditorTest, RightClickOnAPictureSelectsItAndOffersToTurnIt) {
    QTextDocument text;
    text.setPlainText(QStringLiteral("ab"));
    appendPicture(&text, solidImage(60, 40), QStringLiteral("p"));
    makeView(QSize(300, 200), &text);
    // The letters take positions 0 and 1, so the picture is at 2. Its rectangle is taken before
    // the turn, while it is still 60 wide.
    const QRectF picture = view->rectForCharRange(2, 1);
    // The caller owns the menu. It is built but not shown, so no event loop blocks the test.
    std::unique_ptr<QMenu> menu(view->menuForEvent(picture.center().toPoint()));
    // Building the menu has already moved the selection onto the picture. This has to come before
    // the standard items are made, since Copy is enabled only with something selected.
    EXPECT_EQ(view->textCursor().selectionStart(), 2);
    EXPECT_EQ(view->textCursor().selectionEnd(), 3);
    QAction* rotate = nullptr;
    QAction* copy = nullptr;
    int checkboxItems = 0;
    for (QAction* a : menu->actions()) {
        if (a->text() == QStringLiteral("Rotate Picture")) rotate = a;
        if (a->text() == QStringLiteral("Insert Checkbox")) ++checkboxItems;
        // Copy is found by its object name and not by its text, which can differ with the language
        // or carry a shortcut.
        if (a->objectName() == QStringLiteral("edit-copy")) copy = a;
    }
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isEnabled()) << "the standard items act on the picture just selected";
    EXPECT_EQ(checkboxItems, 1);
    EXPECT_EQ(menu->actions().last()->text(), QStringLiteral("Insert Checkbox"));
    ASSERT_TRUE(rotate);
    rotate->trigger();
    EXPECT_FLOAT_EQ(view->pictureCells()->cellAt(2)->angle, 90.0f);
    // 60 x 40 turned by 90 degrees is 40 wide, so the text layout must have been told of the turn
    // as well as the cell.
    EXPECT_NEAR(view->rectForCharRange(2, 1).width(), 40, 0.5) << "laid out turned";
    EXPECT_TRUE(delegate.dirty);
}

TEST_F(EditorTest, PictureSizeChoicesScaleTheSelectedPictureWithinTheNote) {
    QTextDocument text;
    appendPicture(&text, solidImage(200, 100), QStringLiteral("p"));
    makeView(QSize(300, 200), &text);
    QTextCursor c = view->textCursor();
    c.setPosition(0);
    c.setPosition(1, QTextCursor::KeepAnchor);
    view->setTextCursor(c);
    KXGraphicAttachmentCell* cell = view->pictureCells()->cellAt(0);
    ASSERT_TRUE(cell);
    // From zoom 1, half of 200 x 100 is 100 x 50, small enough that the width of the note does not
    // come into it.
    view->scaleSelectedPicture(0.5f);
    EXPECT_EQ(cell->cellSize(), QSizeF(100, 50));
    EXPECT_TRUE(delegate.dirty);
    // A factor of 4 would go far beyond the 300 of the view, so the limit decides the size.
    view->scaleSelectedPicture(4.0f);
    EXPECT_LE(cell->cellSize().width(), view->viewport()->width()) << "never wider than the note";
    view->setReadOnly(true);
    // The zoom is above 0.25 from the steps before. If the read-only check were missing, the call
    // would bring it down to that value and the comparison would fail.
    view->scaleSelectedPicture(0.25f);
    EXPECT_GT(cell->zoomScale, 0.25f) << "a read-only note keeps its pictures";
}
