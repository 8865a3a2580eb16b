// Colour and image wrappers, colour conversions and strings, the context
// slot and the geometry strings.
#include "PixelTools.h"
#include "framework/CGColor.h"
#include "framework/CGColorAdditions.h"
#include "framework/MacAddition.h"
#include "framework/UIColor.h"
#include "framework/UIGraphics.h"
#include "framework/UIImage.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::GraphicsContext;

// The result is in GenericRGB with four components whatever the QColor's own spec, and an invalid
// QColor gives a null reference. The small tolerance is needed because QColor keeps 16 bits a
// component, in steps of about 0.000015.
TEST(CGColorAdditions, CGColorIsGenericRGBOfTheComponents) {
    const CGColorRef c = CGColorAdditions::CGColor(QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.8f));
    // The lines below dereference c, so the test has to stop here if it is null.
    ASSERT_TRUE(c);
    EXPECT_EQ(c->colorSpace(), CGColorSpaceKind::GenericRGB);
    ASSERT_EQ(c->numberOfComponents(), 4u);
    EXPECT_NEAR(c->components()[0], 0.2, 1e-4);
    EXPECT_NEAR(c->components()[1], 0.4, 1e-4);
    EXPECT_NEAR(c->components()[2], 0.6, 1e-4);
    EXPECT_NEAR(c->alpha(), 0.8, 1e-4);
    // A grey (or any other space) converts to RGB with its alpha unchanged.
    const CGColorRef grey = CGColorAdditions::CGColor(QColor::fromHsvF(0, 0, 0.5f, 0.25f));
    ASSERT_TRUE(grey);
    EXPECT_NEAR(grey->components()[0], 0.5, 1e-4);
    EXPECT_NEAR(grey->components()[2], 0.5, 1e-4);
    EXPECT_NEAR(grey->alpha(), 0.25, 1e-4);
    EXPECT_FALSE(CGColorAdditions::CGColor(QColor()));
}

// The number of components chooses the reading: two are grey and alpha, three are opaque RGB, four
// are RGB and alpha. Other counts give an invalid colour, as does a null reference. All cases are
// created as DeviceRGB, even the two-component grey, so the count decides and not the colour
// space.
TEST(CGColorAdditions, ColorWithCGColorByComponentCount) {
    struct Case {
        std::vector<double> components;
        QColor expected; // invalid: no colour
    } cases[] = {
        {{0.5, 0.25}, QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.25f)},
        {{1.0, 0.0, 0.0}, QColor::fromRgbF(1, 0, 0, 1)},
        {{0.0, 1.0, 0.0, 0.5}, QColor::fromRgbF(0, 1, 0, 0.5f)},
        {{0.5}, QColor()},
        {{0.1, 0.2, 0.3, 0.4, 0.5}, QColor()},
        {{}, QColor()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.components.size());
        const QColor got = CGColorAdditions::colorWithCGColor(CGColorCreate(CGColorSpaceKind::DeviceRGB, c.components));
        // Validity is compared separately because an invalid QColor still reports component
        // values, which could pass for opaque black.
        EXPECT_EQ(got.isValid(), c.expected.isValid());
        if (c.expected.isValid()) {
            EXPECT_TRUE(pixel_tools::near(got, c.expected, 1));
        }
    }
    EXPECT_FALSE(CGColorAdditions::colorWithCGColor(nullptr).isValid());
}

// The expected digits rule out both simple conversions. Rounding 0.5 * 255 = 127.5 would give 80,
// not 7f; truncating 0.999 * 255 = 254.7 would give fe, not ff. A scale just under 256 followed by
// truncation fits both: 0.5 gives 127 and 0.999 gives 255.
TEST(CGColorAdditions, HexStringsAreWritten) {
    struct Case {
        QColor colour;
        const char* text;
    } cases[] = {
        {QColor(255, 255, 255), "#ffffff"},
        {QColor(0, 0, 0), "#000000"},
        {QColor(0x12, 0x34, 0x56), "#123456"},
        {QColor(0x7f, 0x80, 0xab, 10), "#7f80ab"}, // alpha is not written
        // A component of one half, as a colour panel gives it, is 7f.
        {QColor::fromRgbF(0.5f, 0.5f, 0.5f), "#7f7f7f"},
        {QColor::fromRgbF(1.0f, 0.5f, 0.0f), "#ff7f00"},
        {QColor::fromRgbF(0.25f, 0.75f, 0.999f), "#3fbfff"},
    };
    for (const Case& c : cases) EXPECT_EQ(CGColorAdditions::hexadecimalValueOfAnNSColor(c.colour), c.text);
    // No colour gives a null string, which is stricter than an empty one.
    EXPECT_TRUE(CGColorAdditions::hexadecimalValueOfAnNSColor(QColor()).isNull());

    // From the colour's own components, not from QColor's 16 bits of them.
    const struct {
        // Two components are read as grey and alpha, so {0.5, 1.0} writes the grey three times.
        // Values outside 0 to 1 are clamped: 1.5 gives ff and -0.25 gives 00. A NaN or an
        // unsupported count gives a null string. QColor would round 0.5 to 32768 of 65535,
        // slightly above one half, which is why these cases pass the doubles directly.
        std::vector<double> components;
        const char* text; // nullptr: no string
    } full[] = {
        {{0.5, 0.5, 0.5, 1.0}, "#7f7f7f"},
        {{1.0, 0.5, 0.0}, "#ff7f00"},
        {{127.5 / 255, 0.999, 1.0 / 255}, "#7fff01"},
        {{0.5, 1.0}, "#7f7f7f"},
        {{1.5, -0.25, 0.0, 1.0}, "#ff0000"},
        {{std::nan(""), 0.0, 0.0}, nullptr},
        {{0.5}, nullptr},
        {{}, nullptr},
    };
    for (const auto& c : full) {
        const QString text = CGColorAdditions::hexadecimalValueOfAnNSColor(
            CGColorCreate(CGColorSpaceKind::GenericRGB, c.components));
        if (c.text) {
            EXPECT_EQ(text, c.text);
        } else {
            EXPECT_TRUE(text.isNull()) << text.toStdString();
        }
    }
    // The typed empty reference selects the overload that takes a CGColorRef instead of a QColor.
    EXPECT_TRUE(CGColorAdditions::hexadecimalValueOfAnNSColor(CGColorRef()).isNull());
    // Writing then reading gives back every component k/255.
    for (int k = 0; k < 256; ++k) {
        // Red rises while blue falls, so each byte value passes through two positions of the
        // string. For k = 51 the text is #3300cc, which reads back as 51 and 204.
        const QColor c = QColor::fromRgbF(float(k) / 255.0f, 0, 1.0f - float(k) / 255.0f);
        const QColor back = CGColorAdditions::colorWithHexString(CGColorAdditions::hexadecimalValueOfAnNSColor(c));
        ASSERT_EQ(back.red(), k);
        ASSERT_EQ(back.blue(), 255 - k);
    }
}

// The text must have exactly seven characters. The first is ignored and the rest is scanned as one
// hexadecimal number, which is then split into bytes. A scan that stops early therefore fills the
// low end: "#12zz56" reads as 0x12, which lands in blue. With no digit at all the result is
// invalid.
TEST(CGColorAdditions, HexStringsAreRead) {
    // clang-format off
    struct Case {
        const char* text;
        QColor expected;   // invalid: nil
    } cases[] = {
        {"#ffffff", QColor(255, 255, 255)},
        {"xffffff", QColor(255, 255, 255)},        // the first character is not examined
        {"#12zz56", QColor(0, 0, 0x12)},           // the scan stops at the first non-digit
        {"#ABCdef", QColor(0xab, 0xcd, 0xef)},
        {"# 0x1f2", QColor(0, 0x01, 0xf2)},        // white space and 0x are skipped
        {"ffffff", QColor()},
        {"#ffffff0", QColor()},
        {"", QColor()},
        {"#zzzzzz", QColor()},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QColor got = CGColorAdditions::colorWithHexString(QString::fromUtf8(c.text));
        ASSERT_EQ(got.isValid(), c.expected.isValid());
        if (c.expected.isValid()) {
            EXPECT_EQ(got.rgb(), c.expected.rgb());
            EXPECT_EQ(got.alpha(), 255);
        }
    }
    // The highest of the three bytes is red and the lowest is blue.
    EXPECT_EQ(CGColorAdditions::colorWithRGBHex(0x336699).rgb(), QColor(0x33, 0x66, 0x99).rgb());
}

// A weak pointer watches the colour without keeping it alive. If it has expired once the wrapper
// is gone, nothing else, such as a cache, still holds a reference.
TEST(UIColor, WrapperHoldsTheOnlyReferenceItMade) {
    std::weak_ptr<const CGColor> watch;
    {
        const UIColor c = UIColor::colorWithRed(1, 0, 0, 1);
        watch = c.CGColor();
        EXPECT_EQ(c.CGColor()->colorSpace(), CGColorSpaceKind::DeviceRGB);
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired());
}

TEST(UIColor, InitWithCGColorKeepsTheColourAlive) {
    CGColorRef mine = CGColorCreate(CGColorSpaceKind::DeviceRGB, {0, 1, 0, 1});
    // The address is noted before the reset, so the test can tell a shared object from an equal
    // copy.
    const CGColor* raw = mine.get();
    const UIColor wrapper(mine);
    mine.reset(); // the caller releases its own reference
    ASSERT_TRUE(wrapper.CGColor());
    EXPECT_EQ(wrapper.CGColor().get(), raw);
    EXPECT_EQ(wrapper.toQColor(), QColor(0, 255, 0));
}

TEST(UIColor, NamedColoursAndSet) {
    EXPECT_EQ(UIColor::whiteColor().toQColor(), QColor(255, 255, 255));
    EXPECT_EQ(UIColor::blackColor().toQColor(), QColor(0, 0, 0));
    EXPECT_EQ(UIColor::clearColor().toQColor().alpha(), 0);
    EXPECT_EQ(UIColor::redColor().toQColor(), QColor(255, 0, 0));
    // Grey colours are made in GenericRGB, while colorWithRed makes DeviceRGB ones.
    EXPECT_EQ(UIColor::colorWithWhite(0.5, 0.5).CGColor()->colorSpace(), CGColorSpaceKind::GenericRGB);

    GraphicsContext ctx(4, 4);
    // set() takes no context; it changes the fill and stroke colours of whichever one is current,
    // so ctx has to be made current first.
    GraphicsContext::setCurrent(&ctx);
    UIColor::colorWithRed(0, 0, 1, 1).set();
    EXPECT_EQ(ctx.fillColor(), QColor(0, 0, 255));
    EXPECT_EQ(ctx.strokeColor(), QColor(0, 0, 255));
    // The slot is shared by the whole program, so it is emptied before the local context goes
    // away.
    GraphicsContext::setCurrent(nullptr);
}

TEST(UIImage, MissingNamedImageIsAnEmptyWrapperThatDrawsNothing) {
    const UIImage img = UIImage::imageNamed(QStringLiteral("NoSuchImageAnywhere"));
    EXPECT_TRUE(img.image().isNull());
    EXPECT_EQ(img.size(), (CGSize{0, 0}));
    EXPECT_TRUE(img.CGImage().isNull());
    GraphicsContext ctx(8, 8);
    // A real context is made current so that the draw calls have somewhere to paint. Without one,
    // an unchanged bitmap would prove nothing about the empty image.
    GraphicsContext::setCurrent(&ctx);
    img.drawInRect(CGRect(0, 0, 8, 8));
    img.drawAtPoint({0, 0});
    GraphicsContext::setCurrent(nullptr);
    // Comparing with an untouched context of the same size checks the whole bitmap, not just
    // sample points.
    EXPECT_EQ(ctx.makeImage(), GraphicsContext(8, 8).makeImage());
}

// Both spellings must resolve: the full path inside the bundle with its extension, and the short
// form without Contents/Resources or .png.
TEST(UIImage, FindsTheFrameworkBundleImagesInPoints) {
    const UIImage cell = UIImage::imageNamed(QStringLiteral("VeskResources.bundle/Contents/Resources/RJAlarmCell.png"));
    ASSERT_FALSE(cell.image().isNull());
    EXPECT_EQ(cell.size(), (CGSize{108, 48}));
    const UIImage next = UIImage::imageNamed(QStringLiteral("VeskResources.bundle/KXMenuNextPage"));
    EXPECT_FALSE(next.image().isNull());
}

// Size in points is pixels divided by the device pixel ratio, so the 8 x 4 file measures 4 x 2
// once the ratio is 2.
TEST(UIImage, DrawsFromFilesAtPointSize) {
    QTemporaryDir dir;
    QImage pixels(8, 4, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::red);
    const QString path = dir.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(pixels.save(path));
    UIImage img;
    img.initWithContentsOfFile(path);
    ASSERT_EQ(img.size(), (CGSize{8, 4}));
    QImage doubled = img.image();
    // QImage copies detach when changed, so this leaves the wrapper's image alone until setImage
    // hands the new one over.
    doubled.setDevicePixelRatio(2.0);
    img.setImage(doubled);
    EXPECT_EQ(img.size(), (CGSize{4, 2}));

    GraphicsContext ctx(10, 10);
    GraphicsContext::setCurrent(&ctx);
    // Covers x 2 to 5 and y 3 to 4, with y counted upwards. The checks below take two opposite
    // corners inside, then one pixel past the right edge and one past the top.
    img.drawAtPoint({2, 3}); // 4 x 2 points
    // Covers y 7 to 8, clear of the first drawing. Half alpha over an empty bitmap leaves about
    // 127.5 of 255, hence the tolerance at the sample.
    img.drawAtPointBlendModeAlpha({2, 7}, int(platform::BlendMode::Normal), 0.5);
    GraphicsContext::setCurrent(nullptr);
    EXPECT_PIXEL(ctx, 2, 3, QColor(255, 0, 0));
    EXPECT_PIXEL(ctx, 5, 4, QColor(255, 0, 0));
    EXPECT_PIXEL(ctx, 6, 3, QColor(0, 0, 0, 0));
    EXPECT_PIXEL(ctx, 2, 5, QColor(0, 0, 0, 0));
    EXPECT_NEAR(pixel_tools::at(ctx, 3, 8).alpha(), 128, 2);
    // A failed load leaves the wrapper with a null image and still returns the object, so the call
    // can be chained.
    EXPECT_TRUE(UIImage().initWithContentsOfFile(dir.filePath(QStringLiteral("absent.png"))).image().isNull());
}

// Push stores the current context in a single slot, and pop makes the stored one current and
// empties the slot. The second push overwrites the stored original with a, so the first pop gives
// a and the next gives null. Nested pushes are therefore not a stack. The opening check relies on
// the slot being empty when the test starts.
TEST(UIGraphics, PushAndPopShareOneSlot) {
    GraphicsContext original(2, 2), a(2, 2), b(2, 2);
    // Pop without a push leaves no current context.
    GraphicsContext::setCurrent(&original);
    UIGraphicsPopContext();
    EXPECT_EQ(GraphicsContext::current(), nullptr);

    GraphicsContext::setCurrent(&original);
    UIGraphicsPushContext(&a);
    EXPECT_EQ(GraphicsContext::current(), &a);
    UIGraphicsPushContext(&b);
    UIGraphicsPopContext();
    EXPECT_EQ(GraphicsContext::current(), &a); // the one current at the second push
    UIGraphicsPopContext();
    EXPECT_EQ(GraphicsContext::current(), nullptr); // the original is not restored
}

TEST(UIGraphics, PopDoesNotRestoreADestroyedContext) {
    auto gone = std::make_unique<GraphicsContext>(2, 2);
    GraphicsContext other(2, 2);
    GraphicsContext::setCurrent(gone.get());
    UIGraphicsPushContext(&other);
    // The slot still refers to this context when it is destroyed. The pop must notice that and
    // leave no current context, because making the old pointer current would leave it dangling.
    gone.reset();
    UIGraphicsPopContext();
    EXPECT_EQ(GraphicsContext::current(), nullptr);
}

// Whole numbers are written without a decimal part and fractions keep theirs: 1 and 2.5. The
// reading functions take back exactly the text that the writing ones give.
TEST(UIGraphics, GeometryStringsRoundTrip) {
    EXPECT_EQ(NSStringFromCGRect(CGRect(1, 2.5, 3, 4)), QStringLiteral("{{1, 2.5}, {3, 4}}"));
    EXPECT_EQ(NSStringFromCGPoint({-1, 2}), QStringLiteral("{-1, 2}"));
    EXPECT_EQ(NSStringFromCGSize({3, 4}), QStringLiteral("{3, 4}"));
    EXPECT_EQ(CGRectFromString(QStringLiteral("{{1, 2.5}, {3, 4}}")), CGRect(1, 2.5, 3, 4));
    EXPECT_EQ(CGPointFromString(QStringLiteral("{-1, 2}")), (CGPoint{-1, 2}));
    EXPECT_EQ(CGSizeFromString(QStringLiteral("{3, 4}")), (CGSize{3, 4}));
}

TEST(MacAddition, SizeValuesAndStringDrawing) {
    // The fractional width shows that the wrapped value is not cut to an integer.
    EXPECT_EQ(MacAddition::CGSizeValue(MacAddition::valueWithCGSize({3.5, 4})), (CGSize{3.5, 4}));
    QFont font;
    font.setPointSize(12);
    // The returned size comes from the font alone, so it is available with no current context. It
    // varies with the fonts installed, which is why the checks ask just for positive values.
    const CGSize measured = MacAddition::drawAtPoint(QStringLiteral("Hello"), {0, 0},
                                                     font); // no context: measures only
    EXPECT_GT(measured.width, 0);
    EXPECT_GT(measured.height, 0);
}
