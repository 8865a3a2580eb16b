/*
 * Drives the popup's folder grid as a user would, with synthetic keys, mouse events, drags and
 * pinches, and checks what it highlights, opens, moves, trashes or pushes. Tests put their files
 * in the folder first, then call open(), which builds a navigation with one screen, and then send
 * events to the grid of whichever screen is on top. File manager requests, opened files and alerts
 * end up in recording fakes. Delays such as spring opening, tooltips, type selection and edge
 * scrolling run on the fixture's clock, so a test moves time forward itself; drags also need the
 * real cursor placed, because timers read it.
 */
#include "FolderTestSupport.h"
#include "RecordingFileManager.h"

#include "docked/CCTColorLabelMenuItemView.h"
#include "folderpopup/FolderDrop.h"
#include "folderpopup/QVRNavigationController.h"
#include "folderpopup/QVRPreviewPanel.h"
#include "folderpopup/QVRViewController.h"
#include "platform/FileManager.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidgetAction>

using namespace folder_test;

namespace {

class InteractionTest : public FolderTest {
protected:
    // Destroys the screens while the recorders and the base fixture's set-up still exist. Left to
    // member destruction, navigation_ would go last of the members here, after the fakes it may
    // call. The base version has to be called by hand, since this one overrides it.
    void TearDown() override {
        navigation_.reset();
        FolderTest::TearDown();
    }

    // The popup's navigation with a screen of the folder, laid out.
    QVRViewController* open(bool listMode = false, bool withReveal = false) {
        settings::store().setBool(withReveal, QLatin1String(Settings::KXIncludeRevealInFinder));
        KXDocument* document = makeDocument(folder_);
        if (listMode) document->model()->setFolderStackType(1);
        navigation_ = std::make_unique<QVRNavigationController>();
        navigation_->view()->resize(320, 400);
        navigation_->pushViewController(std::make_unique<QVRViewController>(folder_, document,
                                                                            std::weak_ptr<FolderListing>(),
                                                                            std::weak_ptr<FolderIconCache>()),
                                        QRectF());
        navigation_->view()->show();
        auto* screen = top();
        grid()->reloadData();
        return screen;
    }
    // Looked up on each call, so after a push or pop this and grid() mean another screen. A test
    // that still needs the first grid after a push has to keep its own pointer to it.
    QVRViewController* top() const { return dynamic_cast<QVRViewController*>(navigation_->topViewController()); }
    QVRCollectionView* grid() const { return top()->collectionView(); }
    // Gives "-" when nothing is highlighted, so that a comparison fails with a readable value
    // instead of asking for an item at kNotFound.
    QString highlightedName() const {
        const quint64 i = grid()->highlightedIndex();
        return i == QVRCollectionView::kNotFound ? QStringLiteral("-") : grid()->itemAtIndex(i)->name;
    }
    // Code and text are independent, as in a real key event: commands and arrows go by the code,
    // while typing a name needs the text as well.
    void key(int code, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent event(QEvent::KeyPress, code, mods, text);
        QCoreApplication::sendEvent(grid(), &event);
    }
    // The left button is the one that changed, and buttons is what is held after the change. A
    // press therefore passes LeftButton and a release passes NoButton.
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, grid()->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(grid(), &event);
    }
    // The position is in the grid's own coordinates. An unknown name marks the test as failed but
    // does not stop it, and the caller goes on with the point 0, 0.
    QPointF centerOf(const QString& name) const {
        for (quint64 i = 0; i < grid()->numberOfItems(); ++i)
            if (grid()->itemAtIndex(i)->name == name) return grid()->frameForItemAtIndex(i).center();
        ADD_FAILURE() << "no item " << name.toStdString();
        return {};
    }

    // A drag resting on "Box", then on "Inner" inside it, until each opens.
    void springIntoTwoLevels() {
        QDir().mkpath(folder_ + QStringLiteral("/Box/Inner"));
        open();
        // The grid is fetched again for the second name, because the first wait has pushed the
        // screen that contains "Inner". The wait of 1.6 s is just over the 1.55 s after which a
        // resting drag is known to have opened its folder.
        for (const char* name : {"Box", "Inner"}) {
            QVRCollectionView* current = grid();
            current->reloadData();
            const QPointF at = centerOf(QString::fromLatin1(name));
            QCursor::setPos(current->mapToGlobal(at.toPoint()));
            current->draggingEntered(false);
            current->draggingUpdated(at, Qt::NoModifier);
            clock_->advance(1.6);
        }
    }

    std::unique_ptr<QVRNavigationController> navigation_;
    testing_support::ScopedRecordingFileManager files_;
    QStringList alerts_;
    // Keeps only the first string of an alert. It writes through a pointer into the fixture's
    // list, which is declared before the fake and so outlives it.
    struct RecordedAlerts : FolderAlerts {
        explicit RecordedAlerts(QStringList* alerts) : alerts(alerts) {}
        void showAlert(const QString& message, const QString&) override { *alerts << message; }
        QStringList* alerts;
    };
    platform::ScopedFake<FolderAlerts, RecordedAlerts> recordAlerts_{&alerts_};
};

} // namespace

TEST_F(InteractionTest, TypingSelectsByTheStartOfANameWithinOneSecond) {
    for (const char* name : {"Apple.txt", "banana.txt", "Beta.txt", "Reader.txt", "rest.txt"})
        makeFile(QString::fromLatin1(name));
    open();
    // clang-format off
    const struct {
        const char* keys;   // typed one by one, 0.3 s apart
        double pauseAfter;  // before the last key
        const char* highlighted;
    } rows[] = {
        {"re", 0, "Reader.txt"},      {"res", 0, "rest.txt"},    {"BE", 0, "Beta.txt"},
        {"rb", 1.5, "banana.txt"},    {"x", 0, "-"},             {"a\x1b", 0, "Apple.txt"},
        {"be", 1.01, "banana.txt"},  // "e" alone after the pause matches nothing
    };
    // clang-format on
    for (const auto& row : rows) {
        SCOPED_TRACE(row.keys);
        grid()->hideHighlightFrame();
        clock_->advance(5); // a fresh start
        const QString keys = QString::fromLatin1(row.keys);
        for (qsizetype i = 0; i < keys.size(); ++i) {
            // Keys come 0.3 s apart, within the one second limit. A pause given by the row
            // replaces that gap before the last key only.
            clock_->advance(i + 1 == keys.size() && row.pauseAfter > 0 ? row.pauseAfter : 0.3);
            // The code is Key_A for all letters and only the text differs, so the search has to go
            // by the text. Escape is sent under its own code.
            key(keys.at(i) == QChar(0x1b) ? int(Qt::Key_Escape) : int(Qt::Key_A), Qt::NoModifier, keys.mid(i, 1));
        }
        EXPECT_EQ(highlightedName(), QString::fromLatin1(row.highlighted));
    }
}

TEST_F(InteractionTest, CommandKeysOnTheRevealItemTouchNoFile) {
    makeFile(QStringLiteral("a.txt"));
    // A file named like the reveal item's path in the working directory: a
    // trash or inspect of that relative path would reach it.
    const QString cwd = QDir::currentPath();
    // The working directory belongs to the whole process, so it is put back before the results are
    // checked.
    QDir::setCurrent(folder_);
    makeFile(QStringLiteral("RevealInFinder"));
    open(false, true);
    key(Qt::Key_Up); // nothing highlighted: the last item
    ASSERT_EQ(highlightedName(), QStringLiteral("Reveal in Finder"));
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
    } rows[] = {{Qt::Key_Backspace, Qt::ControlModifier},
                {Qt::Key_Delete, Qt::ControlModifier},
                {Qt::Key_I, Qt::ControlModifier},
                {Qt::Key_R, Qt::ControlModifier},
                {Qt::Key_W, Qt::ControlModifier}};
    for (const auto& row : rows) key(row.key, row.mods);
    QDir::setCurrent(cwd);
    EXPECT_TRUE(QFileInfo::exists(folder_ + QStringLiteral("/RevealInFinder")));
    // The reveal item stands for no file, so these keys must leave the file manager, the opened
    // list and the highlight alone. Return is the one key that acts on it, further down.
    EXPECT_TRUE(files_->fileManagerCalls.isEmpty()) << files_->fileManagerCalls.join('\n').toStdString();
    EXPECT_TRUE(alerts_.isEmpty());
    EXPECT_TRUE(files_->opened.isEmpty());
    EXPECT_EQ(highlightedName(), QStringLiteral("Reveal in Finder"));

    key(Qt::Key_Return); // opens the screen's own folder
    EXPECT_EQ(files_->opened, QStringList{"Open " + folder_});
}

TEST_F(InteractionTest, ArrowsMoveTheHighlightAndOpenKeysOpen) {
    for (int i = 0; i < 12; ++i) makeFile(QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0')));
    open();
    const quint64 columns = grid()->numberOfColums();
    ASSERT_GT(columns, 1u);
    ASSERT_LT(columns, 12u);
    // With nothing highlighted, the first arrow down picks item 0; after that it adds the column
    // count. With 3 columns the highlight goes 0, 3, then 4 by tab, back to 3, and left to 2, the
    // end of the row above.
    key(Qt::Key_Down);
    EXPECT_EQ(grid()->highlightedIndex(), 0u);
    key(Qt::Key_Down);
    EXPECT_EQ(grid()->highlightedIndex(), columns);
    key(Qt::Key_Tab);
    EXPECT_EQ(grid()->highlightedIndex(), columns + 1);
    key(Qt::Key_Backtab);
    key(Qt::Key_Left);
    EXPECT_EQ(grid()->highlightedIndex(), columns - 1);
    // Unlike a TrellisCollectionView, this grid keeps its highlight when a step would leave the
    // items. With 3 columns the 2 goes on to 5, 8 and 11 and stays there, and 11 + 3 is no longer
    // below 12.
    for (int i = 0; i < 20; ++i) key(Qt::Key_Down); // stops on the last row
    EXPECT_GE(grid()->highlightedIndex() + columns, 12u);
    EXPECT_LT(grid()->highlightedIndex(), 12u);

    const QString name = highlightedName();
    key(Qt::Key_Return, Qt::ControlModifier); // reveals
    EXPECT_EQ(files_->fileManagerCalls, QStringList{"ShowItems " + folder_ + '/' + name});
    // Has to be checked before the next key, which does open the file. Revealing and opening are
    // recorded in separate lists.
    EXPECT_TRUE(files_->opened.isEmpty());
    key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(files_->opened, QStringList{"Open " + folder_ + '/' + name});
    key(Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(files_->fileManagerCalls.last(), "ShowItemProperties " + folder_ + '/' + name);
}

TEST_F(InteractionTest, ListModeRightOpensAFolderAndLeftGoesBack) {
    QDir().mkpath(folder_ + QStringLiteral("/Sub"));
    makeFile(QStringLiteral("inner.txt"), "x", 0, folder_ + QStringLiteral("/Sub"));
    open(true);
    ASSERT_TRUE(grid()->listMode());
    key(Qt::Key_Right); // nothing highlighted: the first item
    key(Qt::Key_Right);
    ASSERT_EQ(navigation_->viewControllers().size(), 2u);
    EXPECT_EQ(top()->folderPath(), folder_ + QStringLiteral("/Sub"));
    key(Qt::Key_Left);
    // Going back is not finished when the key returns; the screen is gone only after the
    // transition's time has passed.
    clock_->advance(0.3);
    EXPECT_EQ(navigation_->viewControllers().size(), 1u);
}

TEST_F(InteractionTest, AClickOpensAndAPressThatMovedOpensNothing) {
    makeFile(QStringLiteral("a.txt"));
    open();
    const QPointF at = centerOf(QStringLiteral("a.txt"));
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    EXPECT_EQ(files_->opened, QStringList{"Open " + folder_ + QStringLiteral("/a.txt")});

    // Three points of travel start no drag, but the release opens nothing.
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    mouse(QEvent::MouseMove, at + QPointF(3, 0), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, at + QPointF(3, 0), Qt::NoButton);
    // Still the one entry from the first click, so the second release added nothing.
    EXPECT_EQ(files_->opened.size(), 1);
}

TEST_F(InteractionTest, CommandDeleteTrashesTheHighlightedFile) {
    const QString file = makeFile(QStringLiteral("a.txt"), "keep me");
    open();
    key(Qt::Key_Down);
    key(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_FALSE(QFileInfo::exists(file));
    // The file went to the trash under the fixture's own data directory with its content intact,
    // so it was moved there and not erased.
    EXPECT_EQ(testing_support::readFile(xdg_->dataHome() + QStringLiteral("/Trash/files/a.txt")), "keep me");
    EXPECT_TRUE(alerts_.isEmpty());

    // A failed trash is reported and deletes nothing.
    EXPECT_FALSE(grid()->deleteFileAt(folder_ + QStringLiteral("/missing.txt")));
    EXPECT_EQ(alerts_.size(), 1);
}

TEST_F(InteractionTest, ARestingDragSpringsIntoAFolderAndLeavingTheFileCancels) {
    QDir().mkpath(folder_ + QStringLiteral("/Box"));
    makeFile(QStringLiteral("plain.txt"));
    open();
    QVRCollectionView* root = grid();
    // The drag rests where the pointer is: the update timer looks there too.
    auto dragTo = [root](QPointF at, Qt::KeyboardModifiers mods) {
        QCursor::setPos(root->mapToGlobal(at.toPoint()));
        return root->draggingUpdated(at, mods);
    };
    root->draggingEntered(false);
    EXPECT_EQ(dragTo(centerOf(QStringLiteral("Box")), Qt::NoModifier), Qt::MoveAction);
    EXPECT_EQ(root->droppingFolderPath(), folder_ + QStringLiteral("/Box"));
    // Short of the time a spring needs, so the folder is still waiting to open when the drag moves
    // on.
    clock_->advance(1.0);
    // Onto a plain file: the spring is off and the drop goes to the folder.
    EXPECT_EQ(dragTo(centerOf(QStringLiteral("plain.txt")), Qt::ControlModifier), Qt::CopyAction);
    EXPECT_FALSE(root->folderSpringPending());
    // An empty path means that no folder item is the target and a drop would land in the folder
    // being shown. The Control key has meanwhile turned the move into a copy.
    EXPECT_TRUE(root->droppingFolderPath().isEmpty());
    clock_->advance(2.0);
    EXPECT_EQ(navigation_->viewControllers().size(), 1u);

    // Resting on the folder again starts the wait from zero. After 1.3 s the highlight is in the
    // dark part of its blink, and at 1.3 + 0.25 = 1.55 s the folder has opened.
    dragTo(centerOf(QStringLiteral("Box")), Qt::NoModifier);
    clock_->advance(1.3);
    EXPECT_EQ(root->highlightView()->alpha(), 0); // blinking
    clock_->advance(0.25);
    ASSERT_EQ(navigation_->viewControllers().size(), 2u);
    EXPECT_EQ(top()->folderPath(), folder_ + QStringLiteral("/Box"));
    EXPECT_EQ(QVRCollectionView::springOpenDepth(), 1);

    // The pushed grid drops nothing when the drag leaves it before a release.
    const QString dragged = makeFile(QStringLiteral("dragged.txt"), "d", 0, xdg_->root());
    grid()->draggingExited();
    EXPECT_TRUE(QFileInfo::exists(dragged));
    EXPECT_FALSE(QFileInfo::exists(folder_ + QStringLiteral("/Box/dragged.txt")));
    // The depth is a static count shared by all grids, so the drag has to be concluded or the
    // count would carry over into whatever runs next.
    root->concludeDragOperation();
    EXPECT_EQ(QVRCollectionView::springOpenDepth(), 0);
}

TEST_F(InteractionTest, AnItemDraggedOntoItselfOrBackIntoItsFolderIsRefused) {
    QDir().mkpath(folder_ + QStringLiteral("/Box"));
    const QString file = makeFile(QStringLiteral("plain.txt"));
    open();
    const QPointF box = centerOf(QStringLiteral("Box"));
    // The press tells the grid which item is being dragged. Together with draggingEntered(true), a
    // drag that began in this grid, it lets the grid recognise that "Box" hovers over itself.
    mouse(QEvent::MouseButtonPress, box, Qt::LeftButton);
    grid()->draggingEntered(true);
    EXPECT_EQ(grid()->draggingUpdated(box, Qt::NoModifier), Qt::IgnoreAction);
    EXPECT_FALSE(grid()->folderSpringPending());
    EXPECT_EQ(grid()->highlightedIndex(), QVRCollectionView::kNotFound);

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    // performDrop takes no position: it uses the target found by the latest draggingUpdated. Over
    // empty space that is the shown folder, where the file already lies, so the drop is refused.
    grid()->draggingUpdated(QPointF(2, grid()->height() - 2), Qt::NoModifier); // empty space
    EXPECT_EQ(grid()->performDrop(&data, Qt::NoModifier, true), Qt::IgnoreAction);
    // From elsewhere, onto the folder item: moved in.
    grid()->draggingEntered(false);
    grid()->draggingUpdated(box, Qt::NoModifier);
    EXPECT_EQ(grid()->performDrop(&data, Qt::NoModifier, false), Qt::MoveAction);
    EXPECT_TRUE(QFileInfo::exists(folder_ + QStringLiteral("/Box/plain.txt")));
    EXPECT_FALSE(QFileInfo::exists(file));
    grid()->concludeDragOperation();
}

TEST_F(InteractionTest, TheLabelRowWritesTheClickedColour) {
    const QString file = makeFile(QStringLiteral("a.txt"));
    open();
    const FolderItemPtr item = grid()->itemAtIndex(0);
    // The caller owns the returned menu. The label row is reached through it and may not be used
    // once the menu is gone.
    std::unique_ptr<QMenu> menu(grid()->menuForItem(item, grid()->frameForItemAtIndex(0)));
    QStringList titles;
    CCTColorLabelMenuItemView* labels = nullptr;
    for (QAction* action : menu->actions()) {
        titles << (action->isSeparator() ? QStringLiteral("--") : action->text());
        if (auto* widgetAction = qobject_cast<QWidgetAction*>(action))
            labels = qobject_cast<CCTColorLabelMenuItemView*>(widgetAction->defaultWidget());
    }
    EXPECT_EQ(titles, (QStringList{"Open", "Open With", "--", "Move to Trash", "--", "Get Info", "Show in File Manager",
                                   "Quick Look", "--", "Label", "--"}));
    ASSERT_NE(labels, nullptr);
    EXPECT_EQ(labels->height(), CCTColorLabelMenuItemView::kHeight);
    // The result is a dot's position, not a label number. An unlabelled file selects dot 0, the
    // one that clears the label.
    EXPECT_EQ(grid()->currentlySelectedLabel(labels), 0);

    const int red = 1; // dot 1: label number 6
    labels->clickAt(CCTColorLabelMenuItemView::rectForColorViewAtIndex(red).center());
    // The click is used up as soon as it has been written: the row goes back to no selection,
    // while the file and the shared item both carry the new colour.
    EXPECT_EQ(labels->selectedLabel(), CCTColorLabelMenuItemView::kNotFound);
    EXPECT_EQ(readItemLabel(file), 6);
    EXPECT_EQ(item->color, labelColorForNumber(6));
    EXPECT_EQ(grid()->currentlySelectedLabel(labels), red);

    labels->clickAt(QPointF(2, 2)); // outside every dot
    EXPECT_EQ(readItemLabel(file), 6);
    labels->clickAt(CCTColorLabelMenuItemView::rectForColorViewAtIndex(0).center());
    EXPECT_EQ(readItemLabel(file), 0);
    // Label number 0 means no label, so the item ends up without any colour.
    EXPECT_FALSE(item->color.has_value());
}

TEST_F(InteractionTest, ACutShortNameShowsItsTooltipAfterHalfASecondThenAtOnce) {
    const QString longA = QStringLiteral("A rather long file name that cannot fit.txt");
    const QString longB = QStringLiteral("Another long file name that cannot fit.txt");
    makeFile(longA);
    makeFile(longB);
    makeFile(QStringLiteral("b.txt"));
    open();
    grid()->grab(); // paint once: the cells know whether their titles were cut
    auto hover = [this](const QString& name) { mouse(QEvent::MouseMove, centerOf(name), Qt::NoButton); };
    hover(QStringLiteral("b.txt"));
    clock_->advance(1);
    EXPECT_EQ(grid()->tooltipView(), nullptr); // a name that fits

    hover(longA);
    clock_->advance(0.4);
    EXPECT_EQ(grid()->tooltipView(), nullptr);
    // 0.4 + 0.2 = 0.6 s, just past the half second. The tooltip view does not exist before that,
    // and later it is hidden and shown again without being made anew.
    clock_->advance(0.2);
    ASSERT_NE(grid()->tooltipView(), nullptr);
    EXPECT_TRUE(grid()->tooltipView()->isVisible());
    EXPECT_EQ(grid()->tooltipView()->title(), longA);
    // Centred under the cell but kept on the screen, wide enough for the name.
    const QRectF cell = grid()->frameForItemAtIndex(0);
    const QRect shown = grid()->tooltipView()->geometry();
    const int width = grid()->tooltipView()->widthForTitle(longA);
    const QRect screen = grid()->screen()->availableGeometry();
    EXPECT_EQ(shown.width(), width);
    // The centred position is pushed right to the screen's left edge and then capped at its right
    // edge. On a screen from 0 to 799 with a tooltip 300 wide, -40 becomes 0 and 650 becomes 500.
    // The 1 is added because QRect::right() is the last pixel inside.
    const int centred = grid()->mapToGlobal(cell.center().toPoint()).x() - width / 2;
    EXPECT_NEAR(shown.x(), std::min(screen.right() + 1 - width, std::max(centred, screen.x())), 2);
    // The top edge lies 26 points above the bottom of the cell.
    EXPECT_EQ(shown.y(), grid()->mapToGlobal(QPoint(0, int(cell.bottom()) - 26)).y());

    hover(longB); // at once from now on
    EXPECT_EQ(grid()->tooltipView()->title(), longB);
    EXPECT_TRUE(grid()->tooltipView()->isVisible());
    grid()->hideTooltipWithoutAnimation();
    EXPECT_FALSE(grid()->tooltipView()->isVisible());
}

TEST_F(InteractionTest, SpaceTogglesThePreviewWhichFollowsTheHighlight) {
    makeFile(QStringLiteral("a.txt"), "first line\n");
    const QByteArray png = testing_support::encodedImage(QSize(30, 20), Qt::red, "png");
    makeFile(QStringLiteral("b.png"), png);
    // The length is given because the data starts with a zero byte; read as a C string it would be
    // empty.
    makeFile(QStringLiteral("c.bin"), QByteArray("\x00\x01\x02", 3));
    // The reveal item comes last, after the three files, so stepping right passes a text, a
    // picture, a file of unknown content and then the item without a preview.
    open(false, true);
    key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")); // nothing highlighted
    EXPECT_FALSE(QVRPreviewPanel::sharedPreviewPanelIsVisible());
    key(Qt::Key_Down);
    key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    ASSERT_TRUE(QVRPreviewPanel::sharedPreviewPanelIsVisible());
    QVRPreviewPanel* panel = QVRPreviewPanel::sharedPreviewPanel();
    EXPECT_EQ(panel->currentPath(), folder_ + QStringLiteral("/a.txt"));
    EXPECT_EQ(panel->kind(), QVRPreviewPanel::Kind::Text);
    const struct {
        const char* path;
        QVRPreviewPanel::Kind kind;
    } following[] = {{"/b.png", QVRPreviewPanel::Kind::Picture}, {"/c.bin", QVRPreviewPanel::Kind::Summary}};
    for (const auto& row : following) {
        key(Qt::Key_Right);
        EXPECT_EQ(panel->currentPath(), folder_ + QLatin1String(row.path));
        EXPECT_EQ(panel->kind(), row.kind);
    }
    // Moving onto the reveal item closes the open panel, and space does not bring it back there.
    // One step left is "c.bin" again, where space works.
    key(Qt::Key_Right); // the reveal item is never previewed
    EXPECT_FALSE(QVRPreviewPanel::sharedPreviewPanelIsVisible());
    key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_FALSE(QVRPreviewPanel::sharedPreviewPanelIsVisible());
    key(Qt::Key_Left);
    key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_TRUE(QVRPreviewPanel::sharedPreviewPanelIsVisible());
    // The panel is shared by the whole process, so it is closed again before the test ends.
    key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_FALSE(QVRPreviewPanel::sharedPreviewPanelIsVisible());
}

TEST_F(InteractionTest, APinchAsksForAnIconSizeFromTheClampedSize) {
    makeFile(QStringLiteral("a.txt"));
    open();
    struct AskedSizes : FolderIconSize {
        void setIconSize(double size) override { asked.push_back(size); }
        std::vector<double> asked;
    };
    platform::ScopedFake<FolderIconSize, AskedSizes> iconSize;
    std::vector<double>& asked = iconSize->asked;
    // The stored size is first held between 60 and 256, then multiplied by 1 plus the
    // magnification, and the result is held to the same range. So 200 * 1.5 = 300 gives 256, 128 *
    // 0.1 = 12.8 gives 60, and a stored 1000 counts as 256 and gives 128.
    const struct {
        qint64 stored;
        double magnification;
        double expected;
    } rows[] = {{128, 0.5, 192}, {200, 0.5, 256}, {128, -0.9, 60}, {0, 0.5, 90}, {1000, -0.5, 128}, {100, 0, 100}};
    for (const auto& row : rows) {
        settings::store().setInteger(row.stored, QLatin1String(Settings::QVRIconSize));
        asked.clear();
        grid()->magnify(row.magnification);
        // One request per pinch, even when the size does not change. The fake does not store the
        // size, so the setting is the one written at the top of the pass.
        EXPECT_EQ(asked, std::vector<double>{row.expected}) << row.stored << " by " << row.magnification;
    }
    grid()->setListMode(true);
    asked.clear();
    grid()->magnify(0.5);
    EXPECT_TRUE(asked.empty());
}

TEST_F(InteractionTest, KeysOnAnEmptyGridChangeNothing) {
    open();
    ASSERT_EQ(grid()->numberOfItems(), 0u);
    // The column count is 0 without items, so key handling must not divide by it, nor step from an
    // index that does not exist.
    EXPECT_EQ(grid()->numberOfColums(), 0u);
    for (int code : {int(Qt::Key_Down), int(Qt::Key_Up), int(Qt::Key_Left), int(Qt::Key_Right), int(Qt::Key_Tab),
                     int(Qt::Key_Return), int(Qt::Key_Space)})
        key(code);
    key(Qt::Key_Backspace, Qt::ControlModifier);
    key(Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    EXPECT_EQ(grid()->highlightedIndex(), QVRCollectionView::kNotFound);
    EXPECT_TRUE(files_->opened.isEmpty());
    EXPECT_TRUE(files_->fileManagerCalls.isEmpty());
}

TEST_F(InteractionTest, OpeningZoomsTheIconOutAndReturningZoomsItBack) {
    const QRect cell(300, 200, 100, 100);
    for (bool listMode : {false, true}) {
        const QRect icon = QVRIconZoom::iconRectForCell(cell, listMode);
        EXPECT_TRUE(cell.contains(icon));
        std::unique_ptr<QVRIconZoom> out(QVRIconZoom::play(cell, QImage(), false, listMode));
        // The unique_ptr owns the window. If closing also deleted it, the pointer would be left
        // dangling and delete it a second time.
        out->setAttribute(Qt::WA_DeleteOnClose, false);
        EXPECT_EQ(out->startFrame(), icon);
        // The frame grows by 100 points on each side, so it ends 200 wider and 200 higher. The way
        // back runs between the same two frames in reverse.
        EXPECT_EQ(out->endFrame(), icon.adjusted(-100, -100, 100, 100));
        std::unique_ptr<QVRIconZoom> back(QVRIconZoom::play(cell, QImage(), true, listMode));
        back->setAttribute(Qt::WA_DeleteOnClose, false);
        EXPECT_EQ(back->startFrame(), out->endFrame());
        EXPECT_EQ(back->endFrame(), icon);
    }

    makeFile(QStringLiteral("a.txt"));
    open();
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_EQ(top()->transitionWindow(), nullptr); // 0.1 s after the open
    clock_->advance(0.1);
    ASSERT_NE(top()->transitionWindow(), nullptr);
    // Item 0 sits in the grid's top left corner, so the grid's origin on the screen together with
    // the item's size is the cell the zoom starts from.
    EXPECT_EQ(top()->transitionWindow()->startFrame(),
              QVRIconZoom::iconRectForCell(
                  QRect(grid()->mapToGlobal(QPoint(0, 0)), grid()->frameForItemAtIndex(0).size().toSize()), false));
}

TEST_F(InteractionTest, ADragRestingNearAnEdgeScrollsFasterCloserToIt) {
    for (int i = 0; i < 150; ++i) makeFile(QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0')));
    open();
    // A scroll area puts its content in a viewport, so the area is the grid's grandparent.
    auto* area = qobject_cast<QScrollArea*>(grid()->parentWidget()->parentWidget());
    ASSERT_NE(area, nullptr);
    QScrollBar* bar = area->verticalScrollBar();
    const int h = area->height();
    // At 20 points from the lower edge the speed is 600, at 40 it is 200 and at 70 it is 100; the
    // upper edge mirrors this with negative values. In the middle nothing scrolls.
    const struct {
        int y;        // in the scroll view
        int start;    // scroll position before
        double speed; // points per second, + towards the end
    } rows[] = {{h - 20, 0, 600}, {h - 40, 0, 200}, {h - 70, 0, 100},
                {h / 2, 500, 0},  {20, 1000, -600}, {70, 1000, -100}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.y);
        // The content must be long enough for a start of 1000; otherwise the bar would clamp it
        // and the distance measured below would be wrong.
        ASSERT_GT(bar->maximum(), 1000);
        bar->setValue(row.start);
        // The cursor is placed before the drag enters, since no position is passed in: the timer
        // finds the edge from the cursor alone. At 600 points per second an update moves 600 * 0.2
        // = 120 points, five of them 600.
        QCursor::setPos(area->mapToGlobal(QPoint(10, row.y)));
        grid()->draggingEntered(false);
        clock_->advance(1.01); // five updates of the 0.2 s timer, one second in all
        EXPECT_NEAR(bar->value() - row.start, row.speed, 5);
        grid()->concludeDragOperation();
    }
}

// The drag exits while the cursor is still over the grid, so all three screens stay open even
// after a second. Only the count of spring opens is cleared, which makes the opened folders
// ordinary screens.
TEST_F(InteractionTest, LeavingThePopupAfterTwoSpringOpensPopsBothLevels) {
    springIntoTwoLevels();
    ASSERT_EQ(navigation_->viewControllers().size(), 3u);
    EXPECT_EQ(QVRCollectionView::springOpenDepth(), 2);

    // Leaving inside the visible area keeps them.
    QCursor::setPos(grid()->mapToGlobal(QPoint(40, 40)));
    grid()->draggingEntered(false);
    grid()->draggingExited();
    clock_->advance(1);
    EXPECT_EQ(navigation_->viewControllers().size(), 3u);
    EXPECT_EQ(QVRCollectionView::springOpenDepth(), 0);
}

TEST_F(InteractionTest, LeavingThePopupPopsTheSprungLevelsOneByOne) {
    springIntoTwoLevels();
    ASSERT_EQ(navigation_->viewControllers().size(), 3u);
    // A point 50 points above and to the left of the popup. With the cursor outside, the opened
    // levels close one after another: one is gone after 0.1 s and the other by 0.3 s, leaving the
    // first screen.
    QCursor::setPos(navigation_->view()->mapToGlobal(QPoint(-50, -50)));
    grid()->draggingEntered(false);
    grid()->draggingExited();
    clock_->advance(0.1);
    EXPECT_EQ(navigation_->viewControllers().size(), 2u);
    clock_->advance(0.2);
    EXPECT_EQ(navigation_->viewControllers().size(), 1u);
    EXPECT_EQ(QVRCollectionView::springOpenDepth(), 0);
}

TEST_F(InteractionTest, LinksAndPackagesOpenAsFilesOrScreensAsSet) {
    // The link targets lie outside the shown folder, so a path in the results tells whether the
    // link itself or its target was used.
    const QString away = xdg_->root() + QStringLiteral("/Away");
    QDir().mkpath(away);
    testing_support::writeFile(xdg_->root() + QStringLiteral("/target.txt"), "t");
    QFile::link(away, folder_ + QStringLiteral("/ToFolder"));
    QFile::link(xdg_->root() + QStringLiteral("/target.txt"), folder_ + QStringLiteral("/ToFile"));
    QDir().mkpath(folder_ + QStringLiteral("/Note.rtfd"));
    const struct {
        const char* name;
        bool folderLinksInFileManager;
        const char* opened; // a file opened, or empty
        const char* pushed; // the folder of a pushed screen, or empty
    } rows[] = {
        {"ToFolder", true, "/ToFolder", ""},
        {"ToFolder", false, "", "Away"},
        {"ToFile", false, "/ToFile", ""},
        {"Note.rtfd", false, "/Note.rtfd", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        settings::store().setBool(row.folderLinksInFileManager, QLatin1String(Settings::KXOpenFolderAliasInFinder));
        open();
        // The recorder is shared by the rows, so entries of the previous one must go before the
        // click.
        files_->opened.clear();
        const QPointF at = centerOf(QString::fromLatin1(row.name));
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
        if (*row.opened) {
            EXPECT_EQ(files_->opened, QStringList{"Open " + folder_ + QLatin1String(row.opened)});
            EXPECT_EQ(navigation_->viewControllers().size(), 1u);
        } else {
            EXPECT_TRUE(files_->opened.isEmpty());
            ASSERT_EQ(navigation_->viewControllers().size(), 2u);
            // The pushed screen shows the folder the link leads to, not the path of the link.
            // Links and packages that open as files are handed over under their own path in the
            // shown folder.
            EXPECT_EQ(top()->folderPath(), xdg_->root() + '/' + QLatin1String(row.pushed));
        }
    }
}

TEST_F(InteractionTest, ARightPressShowsTheMenuOnlyForAFile) {
    makeFile(QStringLiteral("a.txt"));
    open(false, true);
    auto rightPress = [this](QPointF at) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at.toPoint(), grid()->mapToGlobal(at.toPoint()));
        QCoreApplication::sendEvent(grid(), &event);
        QMenu* shown = nullptr;
        // Only direct children count, so a submenu inside the menu is not mistaken for it. The
        // menu has to be visible by the time sendEvent returns, which means that showing it does
        // not wait for a choice.
        for (QMenu* menu : grid()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
            if (menu->isVisible()) shown = menu;
        return shown;
    };
    EXPECT_EQ(rightPress(QPointF(grid()->width() - 2, grid()->height() - 2)), nullptr); // empty space
    EXPECT_EQ(grid()->highlightedIndex(), QVRCollectionView::kNotFound);
    // The right press does move the highlight to the reveal item, but brings up no menu for it.
    // Empty space gets neither.
    EXPECT_EQ(rightPress(centerOf(QStringLiteral("Reveal in Finder"))), nullptr);
    EXPECT_EQ(highlightedName(), QStringLiteral("Reveal in Finder"));
    QMenu* menu = rightPress(centerOf(QStringLiteral("a.txt")));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(highlightedName(), QStringLiteral("a.txt"));
    EXPECT_EQ(grid()->fileEntryForContextualMenu()->name, QStringLiteral("a.txt"));
    // Takes the popup menu down before its grid is destroyed with the navigation.
    menu->close();
}
