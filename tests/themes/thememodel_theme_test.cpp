// Theme: the tab scale setting, the edge pictures derived from one bottom
// picture (turned and mirrored, with the shadow toward the bitmap's bottom),
// sizes and descenders at several scales, the SVG placeholder colour, copies,
// identifiers and animation frames read from a small collection.
#include "fixtures/thememodel/ScopedThemeManager.h"
#include "fixtures/thememodel/ThemeFixtures.h"
#include "settings/Settings.h"
#include "support/TestEnvironment.h"

#include "platform/GraphicsContext.h"
#include "platform/Zlib.h"
#include "platform/FakeScreens.h"
#include "platform/Screens.h"
#include "platform/UserDefaults.h"
#include "themes/CharacterThemeEntry.h"
#include "themes/NoteTheme.h"
#include "themes/Theme.h"
#include "themes/ThemeManager.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace thememodel_fixtures;

namespace {

// Screens side by side with the given scale factors (the largest is the tab pictures' scale).
QVector<platform::ScreenInfo> screensAtScales(std::initializer_list<double> scales) {
    // Each screen is 1000 wide and starts where the previous one ends, so none overlap. The
    // running x also makes the name unique: two scales give "s0" and "s1000".
    QVector<platform::ScreenInfo> screens;
    double x = 0;
    for (double s : scales) {
        screens.append(platform::ScreenInfo{QStringLiteral("s%1").arg(x), platform::Rect(x, 0, 1000, 800),
                                            platform::Rect(x, 0, 1000, 780), s});
        x += 1000;
    }
    return screens;
}

// Gives each test a fake set of screens, two temporary collection folders and a theme manager.
// Members are destroyed in reverse order of declaration, so themes_ goes before the folder it
// loaded from and before the fake screens.
class ThemeTest : public testing_support::IsolatedTest {
protected:
    void SetUp() override {
        // With one screen at scale 1.0 a point equals a pixel. Tests that need the two to differ
        // call useScreens again before building their Theme.
        useScreens({1.0});
        QDir().mkpath(builtIn());
        QDir().mkpath(custom());
    }
    void TearDown() override { themes_.unload(); }
    void useScreens(std::initializer_list<double> scales) { screens_->setScreens(screensAtScales(scales)); }
    QString builtIn() const { return dir_.filePath("resources"); }
    QString custom() const { return dir_.filePath("custom"); }
    // Loads from both folders on each call, so a test writes its collection files first and calls
    // this afterwards.
    ThemeManager* registry() { return themes_.load(builtIn(), custom()); }

    platform::ScopedFake<platform::ScreenSource, platform::FakeScreens> screens_;
    QTemporaryDir dir_;
    ScopedFirstLoadedCharacter firstCharacter_;
    ScopedThemeManager themes_;
};

// The bottom picture: 100 x 40 pixels, a grey body with a transparent margin of
// 10 pixels, a red mark near its bottom-left corner and a green one near its
// top-right corner (y up).
QImage bottomPicture() {
    // The marks are placed unevenly so that a turn and a mirror image give different results.
    // Their centres, (17, 16) for red and (83, 25) for green, are used again in the edge test. The
    // transparent margin leaves room for the shadow to show.
    return markedPicture(100, 40,
                         {{QRectF(10, 10, 80, 20), QColor(128, 128, 128)},
                          {QRectF(12, 12, 10, 8), QColor(255, 0, 0)},
                          {QRectF(78, 22, 10, 6), QColor(0, 255, 0)}});
}

// ---------------------------------------------------------------------------

struct ScaleCase {
    QVariant stored; // invalid: absent
    double scale;
    QVariant storedAfter;
};

// The values in range fit 0.2 + 0.8 * setting / 100, so 50 gives 0.6. Values outside 0 to 100, on
// either side, are written back as 100 and give 1.0. An absent setting gives the smallest scale
// and stays absent.
TEST_F(ThemeTest, ScaleFollowsTheTabSizeSettingAndMendsValuesOutOfRange) {
    const ScaleCase cases[] = {
        {QVariant(), 0.2, QVariant()},
        {QVariant(qint64(0)), 0.2, QVariant(qint64(0))},
        {QVariant(qint64(50)), 0.6, QVariant(qint64(50))},
        {QVariant(qint64(100)), 1.0, QVariant(qint64(100))},
        {QVariant(qint64(150)), 1.0, QVariant(qint64(100))},
        {QVariant(qint64(-5)), 1.0, QVariant(qint64(100))},
    };
    for (const ScaleCase& c : cases) {
        // The setting is stored before the Theme is built, so a new Theme has to pick it up
        // without a call to setScale.
        settings::store().setObject(c.stored, QLatin1String(Settings::HeaderWindowSize));
        Theme theme;
        EXPECT_DOUBLE_EQ(theme.scale(), c.scale) << c.stored.toString().toStdString();
        EXPECT_EQ(settings::store().objectForKey(QLatin1String(Settings::HeaderWindowSize)).toLongLong(),
                  c.storedAfter.toLongLong());
        // An invalid QVariant converts to 0, so the comparison above cannot tell an absent setting
        // from a stored 0. This check separates the two.
        EXPECT_EQ(settings::store().hasKey(QLatin1String(Settings::HeaderWindowSize)), c.storedAfter.isValid());
    }
}

// Where a point (x, y) of the scaled bottom picture (W x H) lands on each edge.
QPointF landing(EdgeAnchor anchor, QPointF p, double w, double h) {
    // Coordinates are y up. Top is a half turn, left a clockwise quarter turn, right a
    // counterclockwise one. For a 60 x 24 picture, the point (10.2, 9.6) lands at (49.8, 14.4) on
    // top, (9.6, 49.8) on the left and (14.4, 10.2) on the right.
    switch (anchor) {
    case EdgeAnchorTop: return {w - p.x(), h - p.y()};
    case EdgeAnchorLeft: return {p.y(), w - p.x()};
    case EdgeAnchorRight: return {h - p.y(), p.x()};
    default: return p;
    }
}

TEST_F(ThemeTest, EdgesWithoutTheirOwnPictureAreTurnedFromTheBottomPicture) {
    Theme theme;
    theme.setScale(0.6);
    theme.setImage(bottomPicture(), 0, EdgeAnchorBottom);
    // The 100 x 40 picture at scale 0.6. landing takes the sides of the bottom picture for every
    // edge, even where the turned bitmap is 24 x 60.
    const double w = 60, h = 24;
    // Centres of the marks at scale 0.6.
    const QPointF red(17 * 0.6, 16 * 0.6), green(83 * 0.6, 25 * 0.6);

    const struct {
        EdgeAnchor anchor;
        QImage picture;
        QSize size;
    } edges[] = {
        {EdgeAnchorBottom, theme.headerImageForBottom(), QSize(60, 24)},
        {EdgeAnchorTop, theme.headerImageForTop(), QSize(60, 24)},
        {EdgeAnchorLeft, theme.headerImageForLeft(), QSize(24, 60)},
        {EdgeAnchorRight, theme.headerImageForRight(), QSize(24, 60)},
    };
    for (const auto& edge : edges) {
        SCOPED_TRACE(edge.anchor);
        // A fatal check, because the pixel reads below need a real bitmap.
        ASSERT_FALSE(edge.picture.isNull());
        EXPECT_EQ(edge.picture.size(), edge.size);
        const QPointF r = landing(edge.anchor, red, w, h), g = landing(edge.anchor, green, w, h);
        // Truncating to whole pixels stays inside the marks. On the left edge red covers x 7.2 to
        // 12 and y 46.8 to 52.8, and the pixel read is (9, 49).
        EXPECT_TRUE(isReddish(pixelYUp(edge.picture, int(r.x()), int(r.y()))));
        EXPECT_TRUE(isGreenish(pixelYUp(edge.picture, int(g.x()), int(g.y()))));
        // The shadow falls toward the bitmap's bottom whatever the turn: just
        // below the body there is more of it than just above, at equal distances.
        const bool horizontal = IsTopOrBottomAnchor(edge.anchor);
        // At scale 0.6 the body starts 6 pixels in from each side. In the 24 pixel high pictures
        // it spans y 6 to 18, so the centres of rows 4 and 19 both lie 1.5 pixels outside it. In
        // the 60 pixel high ones it spans 6 to 54, and rows 4 and 55 do the same.
        const QPoint a = horizontal ? QPoint(30, 4) : QPoint(12, 4);
        const QPoint b = horizontal ? QPoint(30, 19) : QPoint(12, 55);
        const int lowAlpha = pixelYUp(edge.picture, a.x(), a.y()).alpha();
        const int highAlpha = pixelYUp(edge.picture, b.x(), b.y()).alpha();
        EXPECT_GT(lowAlpha, 0);
        EXPECT_GT(lowAlpha, highAlpha);
    }
}

TEST_F(ThemeTest, RightEdgeMirrorsTheLeftPictureWhenThereIsOne) {
    Theme theme;
    theme.setScale(0.5);
    // Turned to the left edge, this picture would also measure 20 x 50 at scale 0.5, so the sizes
    // below cannot show which picture was used. The blue mark can, since the bottom picture has
    // none.
    theme.setImage(bottomPicture(), 0, EdgeAnchorBottom);
    // 40 x 100, blue mark at the bottom left, red at the top left.
    theme.setImage(markedPicture(40, 100,
                                 {{QRectF(0, 0, 40, 100), QColor(128, 128, 128)},
                                  {QRectF(2, 2, 12, 12), QColor(0, 0, 255)},
                                  {QRectF(2, 86, 12, 12), QColor(255, 0, 0)}}),
                   0, EdgeAnchorLeft);
    const QImage left = theme.headerImageForLeft();
    const QImage right = theme.headerImageForRight();
    ASSERT_EQ(left.size(), QSize(20, 50));
    ASSERT_EQ(right.size(), QSize(20, 50));
    EXPECT_TRUE(isBluish(pixelYUp(left, 4, 4)));
    // Mirroring sends column x to 20 - 1 - x, so 4 becomes 15, while the row is unchanged. A half
    // turn would have swapped the blue and red marks between bottom and top.
    EXPECT_TRUE(isBluish(pixelYUp(right, 20 - 1 - 4, 4)));
    EXPECT_TRUE(isReddish(pixelYUp(left, 4, 46)));
    EXPECT_TRUE(isReddish(pixelYUp(right, 20 - 1 - 4, 46)));
}

TEST_F(ThemeTest, OwnEdgePicturesAreUsedAsTheyAre) {
    Theme theme;
    theme.setScale(1.0);
    theme.setImage(bottomPicture(), 0, EdgeAnchorBottom);
    theme.setImage(markedPicture(30, 10, {{QRectF(0, 0, 30, 10), QColor(0, 0, 255)}}), 0, EdgeAnchorTop);
    const QImage top = theme.headerImageForTop();
    // The top picture keeps its own 30 x 10 size and colour; one derived from the bottom picture
    // would be 100 x 40 and grey.
    ASSERT_EQ(top.size(), QSize(30, 10));
    EXPECT_TRUE(isBluish(pixelYUp(top, 15, 5)));
}

struct SizeCase {
    // Scale of the second screen; the first one stays at 1.0 in each case.
    double screenScale;
    double tabScale;
    platform::Size bottom; // points
    platform::Size left;
};

// A size is the picture's pixels times the tab scale, in whole pixels, divided by the largest
// screen scale. For screen scale 2.0 and tab scale 0.6, 100 x 40 becomes 60 x 24 pixels and then
// 30 x 12 points. At 0.33 the height of 13.2 becomes 13.
TEST_F(ThemeTest, SizesAndDescendersFollowTheTabScaleAndTheScreens) {
    const SizeCase cases[] = {
        {1.0, 1.0, {100, 40}, {40, 100}}, {1.0, 0.6, {60, 24}, {24, 60}},  {2.0, 0.6, {30, 12}, {12, 30}},
        {2.0, 0.2, {10, 4}, {4, 10}},     {1.0, 0.33, {33, 13}, {13, 33}},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screenScale << " " << c.tabScale);
        // The larger scale is put on the second screen, so a result based on the first screen
        // alone would fail the cases with 2.0.
        useScreens({1.0, c.screenScale});
        Theme theme;
        theme.setScale(c.tabScale);
        theme.setImage(bottomPicture(), 8, EdgeAnchorBottom);
        // A null picture still carries a descender. The edge keeps its own descender while its
        // size goes on being derived from the bottom picture. Four different numbers make a mix-up
        // between edges visible.
        theme.setImage(QImage(), 3, EdgeAnchorTop);
        theme.setImage(QImage(), 5, EdgeAnchorLeft);
        theme.setImage(QImage(), 7, EdgeAnchorRight);
        EXPECT_EQ(theme.sizeForAnchor(EdgeAnchorBottom), c.bottom);
        EXPECT_EQ(theme.sizeForAnchor(EdgeAnchorTop), c.bottom);
        EXPECT_EQ(theme.sizeForAnchor(EdgeAnchorLeft), c.left);
        EXPECT_EQ(theme.sizeForAnchor(EdgeAnchorRight), c.left);
        // The sample anchor is not an edge, so it has neither a size nor a picture, even in a
        // theme that has a bottom picture.
        EXPECT_EQ(theme.sizeForAnchor(EdgeAnchorSample), (platform::Size{0, 0}));
        EXPECT_TRUE(theme.createScaledImageForAnchor(EdgeAnchorSample, 0).isNull());
        // Unlike the sizes, descenders are not divided by the screen scale: with screen scale 2.0
        // and tab scale 0.6 the result is 4.8, not 2.4.
        EXPECT_DOUBLE_EQ(theme.descenderForBottom(), 8 * c.tabScale);
        EXPECT_DOUBLE_EQ(theme.descenderForTop(), 3 * c.tabScale);
        EXPECT_DOUBLE_EQ(theme.descenderForLeft(), 5 * c.tabScale);
        EXPECT_DOUBLE_EQ(theme.descenderForRight(), 7 * c.tabScale);
    }
}

TEST_F(ThemeTest, ThemeWithoutPicturesMeasuresNothingAndDrawsNothing) {
    Theme theme;
    for (EdgeAnchor a : {EdgeAnchorBottom, EdgeAnchorTop, EdgeAnchorLeft, EdgeAnchorRight}) {
        EXPECT_EQ(theme.sizeForAnchor(a), (platform::Size{0, 0}));
        EXPECT_TRUE(theme.createScaledImageForAnchor(a, 100).isNull());
    }
    // Drawing goes to the current context, so one is installed even though nothing should be
    // drawn. The centre pixel staying transparent proves it.
    platform::GraphicsContext context(20, 20);
    platform::GraphicsContext::setCurrent(&context);
    theme.drawForAnchor(EdgeAnchorBottom, platform::Rect(0, 0, 20, 20));
    // The context is a local variable and only its address was handed over, so it is withdrawn
    // before it goes out of scope.
    platform::GraphicsContext::setCurrent(nullptr);
    EXPECT_EQ(context.bitmap().pixelColor(10, 10).alpha(), 0);
}

TEST_F(ThemeTest, DrawingCentresThePictureAlongTheRectangleInPoints) {
    useScreens({1.0, 2.0});
    Theme theme;
    theme.setScale(0.5);
    theme.setImage(markedPicture(40, 20, {{QRectF(0, 0, 40, 20), QColor(0, 0, 255)}}), 0, EdgeAnchorBottom);
    // The picture is 20 x 10 pixels, 10 x 5 points; a rectangle 30 points wide
    // leaves 10 points on each side.
    ASSERT_EQ(theme.sizeForAnchor(EdgeAnchorBottom), (platform::Size{10, 5}));
    platform::GraphicsContext context(60, 20);
    // The bitmap is 60 x 20 pixels for 30 x 10 points, as on a screen with scale 2.
    context.scaleCTM(2, 2);
    platform::GraphicsContext::setCurrent(&context);
    theme.drawForAnchor(EdgeAnchorBottom, platform::Rect(0, 0, 30, 10));
    platform::GraphicsContext::setCurrent(nullptr);
    const QImage& bitmap = context.bitmap();
    // The picture covers points 10 to 20 across, which are pixels 20 to 40. Columns 18 and 42 lie
    // just outside and 22 and 38 just inside, so a shift of a few pixels to either side is
    // noticed.
    EXPECT_EQ(pixelYUp(bitmap, 18, 4).alpha(), 0);
    EXPECT_TRUE(isBluish(pixelYUp(bitmap, 22, 4)));
    EXPECT_TRUE(isBluish(pixelYUp(bitmap, 38, 4)));
    EXPECT_EQ(pixelYUp(bitmap, 42, 4).alpha(), 0);
    EXPECT_EQ(pixelYUp(bitmap, 30, 12).alpha(), 0); // 5 points high, standing on the bottom
}

TEST_F(ThemeTest, OversizedPicturesAreRefused) {
    EXPECT_FALSE(isAcceptableBitmapSize(0, 10));
    EXPECT_FALSE(isAcceptableBitmapSize(10, -1));
    // Refused for its long side, not its area: it has 400,000 pixels, fewer than the 1000 x 1000
    // bitmap accepted below.
    EXPECT_FALSE(isAcceptableBitmapSize(40000, 10));
    EXPECT_FALSE(isAcceptableBitmapSize(30000, 30000)); // 3.6 GB: beyond 32 bits
    EXPECT_TRUE(isAcceptableBitmapSize(1000, 1000));
    const QImage small = markedPicture(100, 100, {{QRectF(0, 0, 100, 100), Qt::red}});
    // The limits apply to the result, not the source: the factor 1000 asks for 100,000 pixels a
    // side, and 0.001 leaves a tenth of a pixel. Both give a null image.
    EXPECT_TRUE(CreateTransformedImage(small, QTransform(), 1000.0f).isNull());
    EXPECT_TRUE(CreateTransformedImage(small, QTransform(), 0.001f).isNull());
    EXPECT_EQ(CreateTransformedImage(small, QTransform(), 0.5f).size(), QSize(50, 50));
}

TEST_F(ThemeTest, QuarterTurnsSwapTheBitmapSides) {
    const QImage picture = markedPicture(30, 10, {{QRectF(0, 0, 30, 10), Qt::red}});
    // QTransform maps (x, y) to (m11 x + m21 y + dx, m12 x + m22 y + dy). Here that is (10 - y,
    // x), the turn for the right edge; the next is (y, 30 - x) for the left and the last (30 - x,
    // 10 - y) for the top. The offsets bring the turned picture back to non-negative coordinates.
    EXPECT_EQ(CreateTransformedImage(picture, QTransform(0, 1, -1, 0, 10, 0), 1.0f).size(), QSize(10, 30));
    EXPECT_EQ(CreateTransformedImage(picture, QTransform(0, -1, 1, 0, 0, 30), 1.0f).size(), QSize(10, 30));
    EXPECT_EQ(CreateTransformedImage(picture, QTransform(-1, 0, 0, -1, 30, 10), 1.0f).size(), QSize(30, 10));
}

// ---------------------------------------------------------------------------

quint32 packed(int r, int g, int b, int a) {
    // Red is in the lowest byte and alpha in the highest, so (254, 243, 139, 128) packs to
    // 0x808BF3FE. Each value is made unsigned before shifting, because an alpha of 128 or more
    // moved up 24 bits would not fit a signed int.
    return quint32(r) | quint32(g) << 8 | quint32(b) << 16 | quint32(a) << 24;
}

// The placeholder is matched on its exact red, green and blue; a blue of 140 instead of 139 is
// left alone. Alpha takes no part in the match and is kept from the input. Fractions are cut, not
// rounded: 0.25 * 255 = 63.75 gives 63.
TEST_F(ThemeTest, PlaceholderColourIsReplacedOnlyWhileAColourIsSet) {
    const struct {
        QColor placeholder;
        quint32 in;
        quint32 out;
    } cases[] = {
        {QColor::fromRgbF(1, 1, 1, 1), packed(254, 243, 139, 128), packed(255, 255, 255, 128)},
        {QColor::fromRgbF(1, 1, 1, 1), packed(254, 243, 140, 128), packed(254, 243, 140, 128)},
        {QColor::fromRgbF(1, 0, 0, 1), packed(254, 243, 139, 255), packed(255, 0, 0, 255)},
        {QColor::fromRgbF(0.5, 0.25, 1, 1), packed(254, 243, 139, 7), packed(127, 63, 255, 7)},
        {QColor(), packed(254, 243, 139, 128), packed(254, 243, 139, 128)},
    };
    for (const auto& c : cases) {
        // The colour belongs to the class, not to one Theme, so it affects each later conversion
        // until it is changed. An invalid QColor switches the replacement off.
        Theme::setSVGBackgroundColor(c.placeholder);
        EXPECT_EQ(SubstituteSVGPlaceholderColor(c.in), c.out) << std::hex << c.in;
        const QColor colour = CGColorFromSVGColor(c.in);
        // The conversion to QColor has to apply the same replacement as the packed form.
        EXPECT_EQ(packed(colour.red(), colour.green(), colour.blue(), colour.alpha()), c.out);
    }
    // Static state outlives the test, so it is cleared here whatever the last case in the table
    // has set.
    Theme::setSVGBackgroundColor(QColor());
}

// ---------------------------------------------------------------------------

TEST_F(ThemeTest, IdentifierLoadsTheCharacterAndUnknownOnesAreIgnored) {
    writeCollection(builtIn(), "Pins.bundle", "pins",
                    {character("PIN1", {{"imageBottom", "pin1"}, {"descender", 10}, {"descenderLeft", 4}}),
                     character("PIN2", {{"imageBottom", "pin2"}, {"descenderTop", 6}})},
                    {{"pin1", bottomPicture()}, {"pin2", markedPicture(50, 20, {{QRectF(0, 0, 50, 20), Qt::blue}})}});
    registry();
    NoteTheme theme;
    // At scale 1.0 the descenders below can be compared with the numbers in the collection as they
    // stand.
    theme.setScale(1.0);
    theme.setIdentifier("PIN1");
    EXPECT_EQ(theme.identifier(), "PIN1");
    EXPECT_EQ(theme.headerImageForBottom().size(), QSize(100, 40));
    // Descenders are handed from edge to edge in the order bottom, top, right, left.
    EXPECT_DOUBLE_EQ(theme.descenderForBottom(), 10);
    EXPECT_DOUBLE_EQ(theme.descenderForTop(), 10);
    EXPECT_DOUBLE_EQ(theme.descenderForRight(), 4);
    EXPECT_DOUBLE_EQ(theme.descenderForLeft(), 4);

    // An unknown identifier changes nothing: neither the name nor the picture of PIN1 is lost.
    theme.setIdentifier("NOPE");
    EXPECT_EQ(theme.identifier(), "PIN1");
    EXPECT_EQ(theme.headerImageForBottom().size(), QSize(100, 40));

    theme.setIdentifier("PIN2");
    EXPECT_EQ(theme.headerImageForBottom().size(), QSize(50, 20));
    // PIN2 gives no bottom descender, so 0 is expected; PIN1's 10 must not be left over from the
    // earlier load.
    EXPECT_DOUBLE_EQ(theme.descenderForBottom(), 0);
    EXPECT_DOUBLE_EQ(theme.descenderForTop(), 6);
    EXPECT_DOUBLE_EQ(theme.descenderForLeft(), 0);
}

TEST_F(ThemeTest, CopiesKeepTheirPicturesAfterTheCollectionIsGone) {
    writeCollection(builtIn(), "Pins.bundle", "pins", {character("PIN1", {{"imageBottom", "pin1"}, {"descender", 9}})},
                    {{"pin1", bottomPicture()}});
    ThemeManager* themes = registry();
    Theme* shared = themes->themeForKey("PIN1");
    shared->setScale(0.5);
    shared->setTitle("Groceries");
    shared->setUserInfo({{kThemeLabelColorKey, 3}});
    ASSERT_EQ(shared->headerImageForBottom().size(), QSize(50, 20));

    QDir(builtIn()).removeRecursively();
    // Loading again from the removed folder makes the manager forget PIN1. The raw pointer in
    // shared is used after this, so the test relies on the reload leaving that Theme alive.
    themes->loadThemes();
    ASSERT_FALSE(themes->characterWithID("PIN1"));
    const std::unique_ptr<Theme> copy = shared->copy();
    // copy returns a Theme pointer, but the object behind it must keep the derived type.
    ASSERT_NE(dynamic_cast<NoteTheme*>(copy.get()), nullptr);
    EXPECT_EQ(copy->identifier(), "PIN1");
    EXPECT_EQ(copy->title(), "Groceries");
    EXPECT_EQ(copy->userInfo().value(kThemeLabelColorKey).toInt(), 3);
    EXPECT_DOUBLE_EQ(copy->scale(), 0.5);
    // The collection's 9 times the copied scale of 0.5. The scale has to be copied along with the
    // unscaled descender for this to hold.
    EXPECT_DOUBLE_EQ(copy->descenderForBottom(), 4.5);
    EXPECT_EQ(copy->headerImageForBottom().size(), QSize(50, 20));
    // The copy can still derive other edges: its 50 x 20 bottom picture turns into 20 x 50.
    EXPECT_EQ(copy->headerImageForLeft().size(), QSize(20, 50));
}

// clang-format off
TEST_F(ThemeTest, AnimationFramesPerEdge) {
    const QImage frameA = markedPicture(20, 10, {{QRectF(0, 0, 20, 10), Qt::red}});
    const QImage frameB = markedPicture(20, 10, {{QRectF(0, 0, 20, 10), Qt::green}});
    const QImage frameL = markedPicture(8, 16, {{QRectF(0, 0, 8, 16), Qt::blue}});
    // The middle entry names a picture that the collection does not contain. It is dropped along
    // with its time, so 0.1 and 0.2 remain as neighbours and 0.3 does not appear.
    const QVariantList bottomFrames{QVariantMap{{"filename", "a"}, {"time", 0.1}},
                                    QVariantMap{{"filename", "missing"}, {"time", 0.3}},
                                    QVariantMap{{"filename", "b"}, {"time", 0.2}}};
    writeCollection(builtIn(), "Pins.bundle", "pins",
                    {character("ANIM", {{"imageBottom", "a"},
                                        {"animationBottom", bottomFrames},
                                        {"animationLeft", QVariantList{QVariantMap{{"filename", "l"}, {"time", 0.5}}}}}),
                     character("STILL", {{"imageBottom", "a"}})},
                    {{"a", frameA}, {"b", frameB}, {"l", frameL}});
    Theme* theme = registry()->themeForKey("ANIM");
    theme->setScale(0.5);

    const std::optional<QVariantList> bottom = theme->animatedGIFForAnchor(EdgeAnchorBottom);
    ASSERT_TRUE(bottom);
    ASSERT_EQ(bottom->size(), 2);
    // Frames from an edge's own list are not scaled: the theme is at 0.5, yet the frame keeps its
    // full 20 x 10.
    EXPECT_EQ(bottom->at(0).toMap().value("image").value<QImage>().size(), QSize(20, 10)); // as read
    EXPECT_DOUBLE_EQ(bottom->at(0).toMap().value("duration").toDouble(), 0.1);
    EXPECT_DOUBLE_EQ(bottom->at(1).toMap().value("duration").toDouble(), 0.2);

    const std::optional<QVariantList> left = theme->animatedGIFForAnchor(EdgeAnchorLeft);
    ASSERT_TRUE(left);
    ASSERT_EQ(left->size(), 1);
    EXPECT_EQ(left->at(0).toMap().value("image").value<QImage>().size(), QSize(8, 16));

    // Edges without their own list turn the bottom frames, rendered at the scale.
    const std::optional<QVariantList> right = theme->animatedGIFForAnchor(EdgeAnchorRight);
    ASSERT_TRUE(right);
    // Two frames show that the right edge uses the bottom list; the left list, which has only one,
    // is not mirrored here as a still left picture would be. Each frame goes from 20 x 10 to 10 x
    // 5 by the scale, then to 5 x 10 by the turn.
    ASSERT_EQ(right->size(), 2);
    EXPECT_EQ(right->at(1).toMap().value("image").value<QImage>().size(), QSize(5, 10));
    const std::optional<QVariantList> top = theme->animatedGIFForAnchor(EdgeAnchorTop);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->at(0).toMap().value("image").value<QImage>().size(), QSize(10, 5));
    // The sample anchor is no edge: the list is there but yields no pictures.
    const std::optional<QVariantList> sample = theme->animatedGIFForAnchor(EdgeAnchorSample);
    ASSERT_TRUE(sample);
    EXPECT_TRUE(sample->isEmpty());

    // Without an animation list the result is empty, which differs from the present but empty list
    // of the sample anchor. registry loads everything again here, after the last use of the
    // earlier theme pointer.
    EXPECT_FALSE(registry()->themeForKey("STILL")->animatedGIFForAnchor(EdgeAnchorBottom));
}
// clang-format on

TEST_F(ThemeTest, SvgPicturesTakeTheNoteColourInPlaceOfThePlaceholder) {
    // The left half is filled with #FEF38B, which is (254, 243, 139), the placeholder. The right
    // half has another colour and must come through unchanged.
    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"10\">"
                           "<rect x=\"0\" y=\"0\" width=\"20\" height=\"10\" fill=\"#FEF38B\"/>"
                           "<rect x=\"20\" y=\"0\" width=\"20\" height=\"10\" fill=\"#00FF00\"/></svg>";
    const QString folder = writeCollection(builtIn(), "Pins.bundle", "pins",
                                           {character("SVG1", {{"imageBottom", "s"}})});
    // The collection holds its SVG files compressed with zlib, so the text is deflated before
    // writing. The file has to be in the folder before registry loads it.
    ASSERT_TRUE(testing_support::writeFile(QDir(folder).filePath("s.svg"), platform::zlib::deflate(svg).value()));
    registry();
    const struct {
        QVariant background;
        QColor expected;
    } cases[] = {
        {QVariant(QColor(255, 0, 0)), QColor(255, 0, 0)},
        {QVariant(QColor(0, 0, 255)), QColor(0, 0, 255)},
        {QVariant(), QColor(255, 255, 255)},
    };
    for (const auto& c : cases) {
        NoteTheme theme;
        theme.setScale(1.0);
        // The note colour is set before the identifier, so it is already known when the character
        // is loaded. Without one, the placeholder turns white.
        if (c.background.isValid()) theme.setUserInfo({{kThemeDocumentBackgroundColorKey, c.background}});
        theme.setIdentifier("SVG1");
        const QImage bottom = theme.headerImageForBottom();
        ASSERT_EQ(bottom.size(), QSize(40, 10));
        EXPECT_EQ(pixelYUp(bottom, 10, 5), c.expected);
        EXPECT_TRUE(isGreenish(pixelYUp(bottom, 30, 5)));
        // The class-wide colour must be unset again after the load, or one note's colour would
        // carry over to the next theme's pictures.
        EXPECT_FALSE(Theme::svgBackgroundColor().isValid());
    }
}

TEST_F(ThemeTest, DrawnTabsStandInTheirRectangle) {
    // No picture is passed for this character, yet a bitmap is expected below.
    writeCollection(builtIn(), "Tabs.bundle", "tabs", {character("TAB1")});
    registry();
    NoteTheme theme;
    theme.setIdentifier("TAB1");
    theme.setTitle("Note");
    theme.setUserInfo({{kThemeDocumentBackgroundColorKey, QColor(0, 0, 255)}});
    const QImage picture = theme.createScaledImageForAnchor(EdgeAnchorBottom, 0);
    ASSERT_FALSE(picture.isNull());
    platform::GraphicsContext context(picture.width() + 30, picture.height() + 20);
    platform::GraphicsContext::setCurrent(&context);
    // The screen scale is 1.0, so the picture's pixel size serves as the rectangle's size in
    // points. The offset leaves an empty strip 30 wide on the left and 20 high underneath.
    theme.drawForAnchor(EdgeAnchorBottom, platform::Rect(30, 20, picture.width(), picture.height()));
    platform::GraphicsContext::setCurrent(nullptr);
    // Two points near the lower corners and one at the middle of the bottom row must match the
    // picture exactly once the offset is added.
    for (const QPoint p : {QPoint(12, 3), QPoint(picture.width() - 12, 3), QPoint(picture.width() / 2, 1)})
        EXPECT_EQ(pixelYUp(context.bitmap(), p.x() + 30, p.y() + 20), pixelYUp(picture, p.x(), p.y()));
    // This point lies in the empty strip. It would be covered if the tab were drawn at the origin
    // instead of in its rectangle.
    EXPECT_EQ(pixelYUp(context.bitmap(), 12, 3).alpha(), 0);
}

TEST(EdgeAnchorTest, TopOrBottomAnchors) {
    // The function takes any integer, so values that are no anchor at all, such as -1 and
    // EdgeAnchorNotFound, must also give false.
    const std::pair<qint64, bool> cases[] = {
        {0, true}, {1, true}, {2, false}, {3, false}, {4, false}, {-1, false}, {EdgeAnchorNotFound, false}};
    for (const auto& [anchor, expected] : cases) EXPECT_EQ(IsTopOrBottomAnchor(anchor), expected) << anchor;
}

} // namespace
