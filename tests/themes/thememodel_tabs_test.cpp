// Drawn tabs: folder title tabs (normal and mini) and the text tabs "TAB1" and
// "TAB2": their sizes from the measured title on every edge, the label rules,
// pictures at a given length, and where the parts land on each edge.
#include "fixtures/thememodel/ScopedThemeManager.h"
#include "fixtures/thememodel/ThemeFixtures.h"
#include "support/TestEnvironment.h"

#include "framework/UIImage.h"
#include "platform/GraphicsContext.h"
#include "platform/FakeScreens.h"
#include "platform/Screens.h"
#include "themes/CharacterThemeEntry.h"
#include "themes/NoteTheme.h"
#include "themes/ThemeManager.h"
#include "themes/TitleTheme.h"

#include <QFontMetricsF>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace thememodel_fixtures;

namespace {

// Builds title and text tab themes directly, asks them for sizes and pictures, and compares both
// with values worked out here. Sizes are expected from the measured title plus fixed margins.
// Pictures are sampled at single points, given in the tab's drawing space and carried over to the
// edge by toPicture(). The fixture sets up fake screens first, because their scale decides the
// pixel size of a picture.
const EdgeAnchor kEdges[] = {EdgeAnchorBottom, EdgeAnchorTop, EdgeAnchorLeft, EdgeAnchorRight};

// Callers pass the attributes the theme itself reports, so the expected sizes hold whatever font
// the system supplies.
platform::Size textSize(const QString& text, const TextAttributes& attributes) {
    const QFontMetricsF metrics(attributes.font);
    return platform::Size{metrics.horizontalAdvance(text), metrics.height()};
}

// length x thickness laid along the edge, each rounded up as a 32-bit float.
platform::Size along(EdgeAnchor anchor, double length, double thickness) {
    // The conversion to float comes before rounding up, and the order matters: a length of
    // 120.00000001 becomes 120 as a float and stays 120, while rounding up the double would give
    // 121.
    const double l = std::ceil(float(length)), t = std::ceil(float(thickness));
    return IsTopOrBottomAnchor(anchor) ? platform::Size{l, t} : platform::Size{t, l};
}

// Where a point of the tab's drawing space (x along the edge, y away from the
// screen edge) lands in a picture of w x h pixels at scale 1.
QPoint toPicture(EdgeAnchor anchor, double x, double y, int w, int h) {
    // The result counts y from the bottom, as pixelYUp() reads it. On the left edge the tab runs
    // downwards, so x = 25 in a picture 100 high gives row 75; on the right it runs upwards. The
    // top edge takes the default branch without mirroring, so callers pass other y values for it.
    switch (anchor) {
    case EdgeAnchorLeft: return QPoint(int(y), int(h - x));
    case EdgeAnchorRight: return QPoint(int(w - y), int(x));
    default: return QPoint(int(x), int(y));
    }
}

// Looks for a clear lead of red over green and blue instead of one exact colour, as the label
// colours are gradients. White and blue fail, because red has no lead there.
bool isRedDot(const QColor& c) { return c.alpha() > 200 && c.red() - c.green() > 100 && c.red() - c.blue() > 100; }

class TabsTest : public testing_support::IsolatedTest {
protected:
    void SetUp() override {
        useScreenScale(1.0);
        writeCollection(dir_.filePath("resources"), "Tabs.bundle", "tabs",
                        {character("TAB1"), character("TAB2"), character("TABX1", {{"imageBottom", "x"}})},
                        {{"x", markedPicture(40, 12, {{QRectF(0, 0, 40, 12), Qt::blue}})}});
        themes_.load(dir_.filePath("resources"), dir_.filePath("custom"));
    }
    void TearDown() override { themes_.unload(); }
    // Two screens, the second at the scale.
    void useScreenScale(double scale) {
        // The scale goes to the second screen alone. With 2.0 the first stays at 1.0, and the
        // pictures must still come out at twice the size.
        screens_->setScreens(
            {platform::ScreenInfo{"a", platform::Rect(0, 0, 1000, 800), platform::Rect(0, 0, 1000, 780), 1.0},
             platform::ScreenInfo{"b", platform::Rect(1000, 0, 1000, 800), platform::Rect(1000, 0, 1000, 780), scale}});
    }
    std::unique_ptr<NoteTheme> textTab(const QString& id, const QString& title, const QVariantMap& info = {}) {
        auto theme = std::make_unique<NoteTheme>();
        theme->setIdentifier(id);
        theme->setTitle(title);
        theme->setUserInfo(info);
        return theme;
    }
    static std::unique_ptr<TitleTheme> folderTab(int type, const QString& title, const QVariantMap& info = {}) {
        auto theme = std::make_unique<TitleTheme>();
        theme->setTitleThemeType(type);
        theme->setTitle(title);
        theme->setUserInfo(info);
        return theme;
    }
    platform::ScopedFake<platform::ScreenSource, platform::FakeScreens> screens_;
    QTemporaryDir dir_;
    ScopedFirstLoadedCharacter firstCharacter_;
    ScopedThemeManager themes_;
};

// --- Folder title tabs -----------------------------------------------------------

TEST_F(TabsTest, FolderTabSizesFollowTheTitleAndTheLabel) {
    // A label from 1 to 7 makes room for its dot: 20 points on the normal tab (54 + 20 = 74) and
    // 12 on the mini one (30 + 12 = 42). 0, 8, 9 and -1 lie outside that range and add nothing.
    // The thickness does not depend on the label.
    const struct {
        int type;
        QVariant label;
        double extraLength; // added to the title's width
        double extraThickness;
    } cases[] = {
        {0, QVariant(), 54, 15}, {0, 0, 54, 15}, {0, 3, 74, 15},
        {0, 7, 74, 15},          {0, 9, 54, 15}, {0, -1, 54, 15}, // no such label: no room for one
        {1, QVariant(), 30, 5},  {1, 2, 42, 5},  {1, 8, 30, 5},
    };
    for (const auto& c : cases) {
        QVariantMap info;
        if (c.label.isValid()) info.insert(kThemeLabelColorKey, c.label);
        const auto theme = folderTab(c.type, "Projects 2026", info);
        const platform::Size text = textSize("Projects 2026", theme->titleAttributes());
        for (EdgeAnchor anchor : kEdges)
            EXPECT_EQ(theme->sizeForAnchor(anchor),
                      along(anchor, text.width + c.extraLength, text.height + c.extraThickness))
                << "type " << c.type << " label " << c.label.toInt() << " anchor " << anchor;
    }
}

TEST_F(TabsTest, FolderTabsWithoutTitleAndOtherTypes) {
    const auto normal = folderTab(0, QString());
    const auto mini = folderTab(1, QString());
    // An empty mini tab is measured as if its title were a question mark, while the normal one is
    // left with its margins of 54 alone.
    const platform::Size question = textSize("?", mini->titleAttributes());
    EXPECT_EQ(normal->sizeForAnchor(EdgeAnchorBottom).width, 54);
    EXPECT_EQ(mini->sizeForAnchor(EdgeAnchorLeft), along(EdgeAnchorLeft, question.width + 30, question.height + 5));
    // Type 5 is neither normal nor mini: it gets a fixed 10 x 10 tab that is fully transparent,
    // even though it has a title.
    const auto other = folderTab(5, "Projects");
    for (EdgeAnchor anchor : kEdges) {
        EXPECT_EQ(other->sizeForAnchor(anchor), (platform::Size{10, 10}));
        const QImage picture = other->createScaledImageForAnchor(anchor, 0);
        ASSERT_EQ(picture.size(), QSize(10, 10));
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) ASSERT_EQ(picture.pixelColor(x, y).alpha(), 0);
    }
    EXPECT_TRUE(folderTab(0, "Projects")->createScaledImageForAnchor(EdgeAnchorSample, 0).isNull());
}

TEST_F(TabsTest, FolderTabPicturesTakeTheGivenLengthAtTheScreensScale) {
    const auto theme = folderTab(0, "Projects");
    for (double screenScale : {1.0, 2.0}) {
        useScreenScale(screenScale);
        // On the left edge the width is the tab's thickness, which is the same on the other edges.
        // The checks below reuse it as the height of the top and bottom pictures.
        const platform::Size size = theme->sizeForAnchor(EdgeAnchorLeft);
        // The given length replaces the tab's own, here the height: 200 points make 400 pixels at
        // scale 2. A length of 0, as in the next check, means the tab's own length.
        EXPECT_EQ(theme->createScaledImageForAnchor(EdgeAnchorLeft, 200).size(),
                  QSize(int(size.width * screenScale), int(200 * screenScale)));
        EXPECT_EQ(theme->createScaledImageForAnchor(EdgeAnchorBottom, 0).size(),
                  QSize(int(theme->sizeForAnchor(EdgeAnchorBottom).width * screenScale),
                        int(size.width * screenScale)));
        EXPECT_EQ(theme->createScaledImageForAnchor(EdgeAnchorTop, 300).size(),
                  QSize(int(300 * screenScale), int(size.width * screenScale)));
    }
}

TEST_F(TabsTest, FolderTabDrawsIconAndLabelDotOnEveryEdge) {
    const QImage icon = markedPicture(32, 32, {{QRectF(0, 0, 32, 32), Qt::blue}});
    for (const auto& [label, dot] : {std::pair{6, true}, std::pair{9, false}, std::pair{0, false}}) {
        // A blank title, so only the shape, the icon and the dot are drawn.
        const auto theme = folderTab(0, "      ", {{kThemeIconKey, icon}, {kThemeLabelColorKey, label}});
        for (EdgeAnchor anchor : kEdges) {
            SCOPED_TRACE(testing::Message() << "label " << label << " anchor " << anchor);
            const QImage picture = theme->createScaledImageForAnchor(anchor, 0);
            ASSERT_FALSE(picture.isNull());
            const bool top = anchor == EdgeAnchorTop;
            // Icon: 20 x 20 at (15, 0), on the top edge at (15, 13).
            const QPoint iconCentre = toPicture(anchor, 25, top ? 23 : 10, picture.width(), picture.height());
            // The centre is the corner plus half the size: 15 + 10 = 25 along the edge and 0 + 10
            // = 10 away from it, or 13 + 10 = 23 on the top edge.
            EXPECT_TRUE(isBluish(pixelYUp(picture, iconCentre.x(), iconCentre.y())));
            // Dot: 10 x 10 at (39, title y + 2); the title's y is 2, on the top edge 14.
            const QPoint dotCentre = toPicture(anchor, 44, top ? 21 : 9, picture.width(), picture.height());
            // By the same sum the dot's centre is at 39 + 5 = 44 and 2 + 2 + 5 = 9, on the top
            // edge 14 + 2 + 5 = 21.
            EXPECT_EQ(isRedDot(pixelYUp(picture, dotCentre.x(), dotCentre.y())), dot);
        }
    }
}

TEST_F(TabsTest, MiniFolderTabDrawsItsDot) {
    for (const auto& [label, dot] : {std::pair{6, true}, std::pair{12, false}}) {
        const auto theme = folderTab(1, "      ", {{kThemeLabelColorKey, label}});
        for (EdgeAnchor anchor : kEdges) {
            SCOPED_TRACE(testing::Message() << "label " << label << " anchor " << anchor);
            const QImage picture = theme->createScaledImageForAnchor(anchor, 0);
            ASSERT_FALSE(picture.isNull());
            // Dot: 8 x 8 at (15, y + 2), y being 0, on the top edge 5.
            const QPoint centre = toPicture(anchor, 19, anchor == EdgeAnchorTop ? 11 : 6, picture.width(),
                                            picture.height());
            // The centre is 15 + 4 = 19 along the edge and 0 + 2 + 4 = 6 away from it, or 5 + 2 +
            // 4 = 11 on the top edge.
            EXPECT_EQ(isRedDot(pixelYUp(picture, centre.x(), centre.y())), dot);
        }
    }
}

TEST_F(TabsTest, MiniFolderTabPictureStaysInsideAThinTab) {
    // A tab thinner than the 19-point picture: the picture is pressed into the
    // tab, so its rounded outer corners show instead of being cut off.
    const auto theme = folderTab(1, "      ");
    // Loaded here just to prove that the picture exists. If it were missing, the checks for empty
    // corners below could pass for the wrong reason.
    const QImage header = UIImage::imageNamed(QStringLiteral("MiniTitleHeader")).image();
    ASSERT_FALSE(header.isNull());
    for (const int thickness : {10, 14}) {
        SCOPED_TRACE(testing::Message() << "thickness " << thickness);
        platform::GraphicsContext context(100, thickness);
        // Drawing goes straight into a context of the chosen thickness, since
        // createScaledImageForAnchor() would use the tab's own. The current context is cleared
        // afterwards, so that no pointer to this local object outlives the loop pass.
        platform::GraphicsContext::setCurrent(&context);
        theme->drawForAnchor(EdgeAnchorBottom, platform::Rect(0, 0, 100, thickness));
        platform::GraphicsContext::setCurrent(nullptr);
        const QImage picture = context.makeImage();
        const int outer = thickness - 1; // the row at the tab's outer side
        // Left of the rounded corner (the picture starts at x = 5): nothing.
        EXPECT_LT(pixelYUp(picture, 6, outer).alpha(), 40);
        EXPECT_LT(pixelYUp(picture, 93, outer).alpha(), 40);
        // The picture's straight sides run down to the screen edge.
        EXPECT_GT(pixelYUp(picture, 6, 0).alpha(), 40);
        EXPECT_GT(pixelYUp(picture, 93, 0).alpha(), 40);
        // Its top outline lies in the outer row across the middle.
        EXPECT_GT(pixelYUp(picture, 50, outer).alpha(), 40);
    }
}

TEST_F(TabsTest, FolderTabCopiesKeepTypeTitleAndUserInfo) {
    auto theme = folderTab(1, "Inbox", {{kThemeLabelColorKey, 2}});
    theme->setScale(0.4);
    const std::unique_ptr<Theme> copy = theme->copy();
    auto* title = dynamic_cast<TitleTheme*>(copy.get());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->titleThemeType(), 1);
    EXPECT_EQ(title->title(), "Inbox");
    EXPECT_EQ(title->userInfo().value(kThemeLabelColorKey).toInt(), 2);
    EXPECT_DOUBLE_EQ(title->scale(), 0.4);
    EXPECT_EQ(title->sizeForAnchor(EdgeAnchorRight), theme->sizeForAnchor(EdgeAnchorRight));
}

TEST_F(TabsTest, LabelGradientRunsFromLightToDark) {
    for (int label = 1; label <= 7; ++label) {
        const QGradientStops stops = TitleTheme::gradientForLabel(label);
        ASSERT_EQ(stops.size(), 3);
        // The brightness may not rise from the first stop to the last, and the saturation may not
        // fall from the first to the second. The small allowance in the latter covers rounding in
        // the conversion to HSV.
        EXPECT_GE(stops[0].second.valueF(), stops[2].second.valueF());
        EXPECT_LE(stops[0].second.hsvSaturationF(), stops[1].second.hsvSaturationF() + 1e-6);
    }
    EXPECT_TRUE(TitleTheme::gradientForLabel(0).isEmpty());
    EXPECT_TRUE(TitleTheme::gradientForLabel(8).isEmpty());
}

// --- Text tabs ---------------------------------------------------------------------

TEST_F(TabsTest, TextTabSizesFollowTheTitleAndTheLabel) {
    // The measured text differs from the title when that is null: TAB1 falls back to No Title and
    // TAB2 to a question mark. A label adds 50 - 30 = 20 points to TAB1 and 42 - 30 = 12 to TAB2,
    // the same amounts as on the folder tabs.
    const struct {
        QString id;
        QString title;
        QString measured;
        QVariant label;
        double extraLength;
        double extraThickness;
    } cases[] = {
        {"TAB1", "Shopping list", "Shopping list", QVariant(), 30, 15},
        {"TAB1", "Shopping list", "Shopping list", 4, 50, 15},
        {"TAB1", QString(), "No Title", QVariant(), 30, 15},
        {"TAB2", "Shopping list", "Shopping list", QVariant(), 30, 5},
        {"TAB2", "Shopping list", "Shopping list", 1, 42, 5},
        {"TAB2", QString(), "?", QVariant(), 30, 5},
    };
    for (const auto& c : cases) {
        QVariantMap info;
        if (c.label.isValid()) info.insert(kThemeLabelColorKey, c.label);
        const auto theme = textTab(c.id, c.title, info);
        ASSERT_EQ(theme->identifier(), c.id);
        // The font size needs its own check, since a wrong one would pass unseen below: the
        // expected sizes are measured with the theme's own font.
        EXPECT_EQ(theme->titleAttributes().font.pixelSize(), c.id == "TAB1" ? 13 : 11);
        const platform::Size text = textSize(c.measured, theme->titleAttributes());
        for (EdgeAnchor anchor : kEdges) {
            const platform::Size expected = along(anchor, text.width + c.extraLength, text.height + c.extraThickness);
            EXPECT_EQ(theme->sizeForAnchor(anchor), expected) << c.id.toStdString() << " anchor " << anchor;
            const QImage picture = theme->createScaledImageForAnchor(anchor, 0);
            EXPECT_EQ(picture.size(), QSize(int(expected.width), int(expected.height)));
        }
    }
}

TEST_F(TabsTest, TextTabsFillWithTheNoteColourOnEveryEdge) {
    for (const auto& [colour, expected] :
         {std::pair{QVariant(QColor(0, 0, 255)), QColor(0, 0, 255)}, std::pair{QVariant(), QColor(255, 255, 255)}}) {
        QVariantMap info;
        if (colour.isValid()) info.insert(kThemeDocumentBackgroundColorKey, colour);
        for (const QString& id : {QStringLiteral("TAB1"), QStringLiteral("TAB2")}) {
            const auto theme = textTab(id, "Note", info);
            for (EdgeAnchor anchor : kEdges) {
                SCOPED_TRACE(testing::Message() << id.toStdString() << " anchor " << anchor);
                const QImage picture = theme->createScaledImageForAnchor(anchor, 0);
                ASSERT_FALSE(picture.isNull());
                // Inside the shape, 3 points from the screen edge, before the
                // title begins at x = 15.
                const QPoint p = anchor == EdgeAnchorTop ? QPoint(12, picture.height() - 3)
                                                         : toPicture(anchor, 12, 3, picture.width(), picture.height());
                // On the top edge, 3 points from the screen edge is row height - 3 counted from
                // the bottom; the other edges go through toPicture(). The comparison is exact, so
                // the point must be clear of anything drawn over the fill.
                EXPECT_EQ(pixelYUp(picture, p.x(), p.y()), expected);
            }
        }
    }
}

TEST_F(TabsTest, Tab2OnTheTopEdgeHangsFromTheEdge) {
    const auto theme = textTab("TAB2", "Note", {{kThemeDocumentBackgroundColorKey, QColor(0, 0, 255)}});
    const QImage picture = theme->createScaledImageForAnchor(EdgeAnchorTop, 0);
    // The bottom row lies outside the 14 visible points if the picture is taller than that;
    // otherwise the check for transparency below would mean nothing.
    ASSERT_GT(picture.height(), 14);
    // The shape is 19 points thick and reaches 5 beyond the edge: 14 visible
    // points from the top, transparent below.
    EXPECT_EQ(pixelYUp(picture, 8, picture.height() - 2), QColor(0, 0, 255));
    EXPECT_EQ(pixelYUp(picture, 8, picture.height() - 12), QColor(0, 0, 255));
    EXPECT_LT(pixelYUp(picture, 8, 0).alpha(), 40);
    const QImage bottom = theme->createScaledImageForAnchor(EdgeAnchorBottom, 0);
    EXPECT_EQ(pixelYUp(bottom, 8, 1), QColor(0, 0, 255));
    EXPECT_LT(pixelYUp(bottom, 8, bottom.height() - 1).alpha(), 40);
}

TEST_F(TabsTest, OtherIdentifiersStartingWithTabShowTheirPictures) {
    const auto theme = textTab("TABX1", "Note");
    theme->setScale(0.5);
    // The picture is refreshed after the scale has been set. Half of 40 x 12 gives the 20 x 6
    // expected below, and on the right edge the sides swap.
    theme->updateThemeImage();
    EXPECT_FALSE(theme->isTextTab());
    EXPECT_EQ(theme->sizeForAnchor(EdgeAnchorBottom), (platform::Size{20, 6}));
    EXPECT_EQ(theme->sizeForAnchor(EdgeAnchorRight), (platform::Size{6, 20}));
    // The length of 300 has no effect, because this tab keeps its picture's size instead of
    // stretching along the edge.
    EXPECT_EQ(theme->createScaledImageForAnchor(EdgeAnchorBottom, 300).size(), QSize(20, 6));
}

TEST_F(TabsTest, TextTabCopiesStayTextTabs) {
    const auto theme = textTab("TAB1", "Groceries", {{kThemeLabelColorKey, 5}});
    const std::unique_ptr<Theme> copy = theme->copy();
    auto* note = dynamic_cast<NoteTheme*>(copy.get());
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isTextTab());
    // The label needs extra room, so equal sizes also show that the user info came along with the
    // copy.
    EXPECT_EQ(note->sizeForAnchor(EdgeAnchorLeft), theme->sizeForAnchor(EdgeAnchorLeft));
}

} // namespace
