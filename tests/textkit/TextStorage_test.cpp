// Fonts, the attributed string, attachment cells and the stored form of rich text.
#include "framework/AttributedString.h"
#include "framework/CTFont.h"
#include "framework/KXCTFontUtils.h"
#include "framework/KXCheckboxAttachmentCell.h"
#include "framework/NSKeyedArchiver.h"
#include "framework/NSKeyedUnarchiver.h"
#include "framework/VeskResources.h"
#include "platform/PropertyList.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Takes rich text from its parts up to its archive: a font passes through its property-list form,
// attributes are laid over a string as runs, a cell enters the text through an attachment
// attribute, and the whole is serialized and read back. Text is built with Core Text keys but
// comes back from the archive under platform keys, so checks on restored text look up NSFont or
// NSForegroundColor. The font registry, the font load count and the cell display cache outlive a
// single test, so tests clear them, remove their own entry or compare with a starting value.
const QString kSans = QStringLiteral("DejaVuSans");

// Goes through CGColorCreate at each call, so two uses need not share one object. The run-merging
// test depends on this to show that equal colours join.
CGColorRef red() { return CGColorCreate(CGColorSpaceKind::DeviceRGB, {1, 0, 0, 1}); }

// A text in Core Text attributes.
AttributedString sample() {
    // The font covers both characters and the colour only "b", which splits the text into the runs
    // {0, 1} and {1, 1}. The archive test looks for exactly these two keys.
    AttributedString s(QStringLiteral("ab"), {{attr::kCTFont, CTFontCreateWithName(kSans, 12)}});
    s.addAttribute(attr::kCTForegroundColor, red(), {1, 1});
    return s;
}

} // namespace

// Stores a font by name and size and rebuilds an equal one from that map, then leaves out parts of
// the map to pin down the defaults.
TEST(TextKitFonts, PostScriptNamesRoundTripThroughThePropertyListForm) {
    const CTFont font = CTFontCreateWithName(kSans, 12);
    ASSERT_FALSE(font.isNull());
    EXPECT_EQ(font.postScriptName(), kSans);
    const QVariantMap plist = KXCTFontUtils::propertlyListRepresentationFromFont(font);
    EXPECT_EQ(plist.value(kCTFontPostScriptNameKey).toString(), kSans);
    EXPECT_EQ(plist.value(kKXFontSize).toDouble(), 12.0);
    // Font equality is by value here: the rebuilt font must equal the one it was stored from,
    // although it was created separately.
    EXPECT_EQ(KXCTFontUtils::createFontFromPropertlyListRepresentation(plist), font);

    // Size 0 or missing reads at 18; neither name nor path gives no font.
    EXPECT_EQ(KXCTFontUtils::createFontFromPropertlyListRepresentation({{kCTFontPostScriptNameKey, kSans}}).size(),
              18.0);
    EXPECT_EQ(KXCTFontUtils::createFontFromPropertlyListRepresentation(
                  {{kCTFontPostScriptNameKey, kSans}, {kKXFontSize, 0}})
                  .size(),
              18.0);
    // A size alone cannot identify a font, so the result is null rather than some default face.
    EXPECT_TRUE(KXCTFontUtils::createFontFromPropertlyListRepresentation({{kKXFontSize, 12}}).isNull());

    // The platform font and back.
    const NSFont ns = NSFont::fontWithCTFont(CTFontCreateWithName(kSans, 14));
    EXPECT_EQ(ns.fontName, kSans);
    EXPECT_EQ(ns.pointSize, 14.0);
    EXPECT_EQ(ns.createCTFont(), CTFontCreateWithName(kSans, 14));
    // A descriptor without a size gets 20, not the 18 used when a stored font is read. The two
    // defaults are separate and must not be merged.
    EXPECT_EQ(KXCTFontUtils::createDescriptorFromDictionary({{kCTFontNameAttribute, kSans}}).size, 20.0);
}

// A stored path is only a key into the registry: the same map gives no font before the path is
// registered and a font afterwards.
TEST(TextKitFonts, FontFilesLoadOnceAndOnlyFromTrustedPlaces) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Serif.ttf"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"), path))
        << "fonts-dejavu-core is needed";
    const QVariantMap stored{{kKXFontBundlePath, path}, {kKXFontSize, 15.0}};
    // An unregistered path in a stored document is not followed.
    EXPECT_TRUE(KXCTFontUtils::createFontFromPropertlyListRepresentation(stored).isNull());

    // This is a reference to the shared registry, so the insert below is seen by KXCTFontUtils at
    // once and lasts until it is removed.
    auto& registry = KXCTFontUtils::fontNameToDescriptor();
    registry.insert(QStringLiteral("DejaVuSerif"), KXCTFontUtils::createFontDescriptorFromPath(path));
    // Taken after the descriptor is made, so a load done while registering is not counted. The two
    // fonts created next may then add only one.
    const int loads = KXCTFontUtils::fontFileLoadCount();
    const CTFont first = KXCTFontUtils::createFontFromPropertlyListRepresentation(stored);
    // Same file at another size: 15 and 9 must come from one load, so the size cannot be part of
    // what decides whether the file is read again.
    const CTFont second = KXCTFontUtils::createFontFromPropertlyListRepresentation(
        {{kKXFontBundlePath, path}, {kKXFontSize, 9.0}});
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.postScriptName(), QStringLiteral("DejaVuSerif"));
    EXPECT_EQ(first.size(), 15.0);
    EXPECT_EQ(second.size(), 9.0);
    EXPECT_EQ(KXCTFontUtils::fontFileLoadCount(), loads + 1);
    // A registered name is stored by its file.
    const QVariantMap plist = KXCTFontUtils::propertlyListRepresentationFromFont(first);
    EXPECT_EQ(plist.value(kKXFontBundlePath).toString(), path);
    // The name is left out when the path is stored. The DejaVuSans font of the previous test,
    // which is stored without being registered there, keeps its name instead.
    EXPECT_FALSE(plist.contains(kCTFontPostScriptNameKey));
    // The registry outlives this test while the temporary directory does not, so the entry would
    // otherwise point to a deleted file.
    registry.remove(QStringLiteral("DejaVuSerif"));
}

// Follows one text through attribute changes, edits and refused ranges. The later steps rely on
// the runs and the length left by the earlier ones.
TEST(TextKitAttributedString, RunsAreLongestStretchesOfEqualAttributes) {
    AttributedString s(QStringLiteral("hello world"));
    s.addAttribute(attr::kCTKern, 1.0, {0, 5});
    s.addAttribute(attr::kCTKern, 1.0, {5, 3});
    // Kern 1.0 on 0..4 and again on 5..7 joins into one run of 8, and the remaining 3 characters
    // without kern form the second run.
    ASSERT_EQ(s.runs().size(), 2u);
    EXPECT_EQ(s.runs()[0].length, 8u);
    // Colours compare by value, not by object.
    s.addAttribute(attr::kCTForegroundColor, red(), {0, 4});
    s.addAttribute(attr::kCTForegroundColor, red(), {4, 4});
    // Both red stretches lie inside the kerned run and meet at index 4. If colours were compared
    // by object, the run would split there and give 3.
    EXPECT_EQ(s.runs().size(), 2u);

    // Replacing takes the attributes of the first replaced character, or of the one before.
    s.replaceCharactersInRangeWithString({0, 1}, QStringLiteral("J"));
    EXPECT_TRUE(s.attributesAtIndex(0).contains(attr::kCTKern));
    // Index 11 is the end of the text, so this is an append. There is no replaced character to
    // copy from, and "!" takes the attributes of "d", which has no kern.
    s.replaceCharactersInRangeWithString({11, 0}, QStringLiteral("!"));
    EXPECT_FALSE(s.attributesAtIndex(11).contains(attr::kCTKern));
    EXPECT_EQ(s.string(), QStringLiteral("Jello world!"));

    // Ranges past the end, even ones whose end overflows, are refused.
    for (NSRange bad : {NSRange{13, 0}, NSRange{5, 8}, NSRange{1, ~quint64(0)}, NSRange{~quint64(0), 2}}) {
        EXPECT_FALSE(s.addAttribute(attr::kCTKern, 2.0, bad)) << bad.location << "," << bad.length;
        EXPECT_FALSE(s.replaceCharactersInRangeWithString(bad, QStringLiteral("x")));
    }
    EXPECT_EQ(s.string(), QStringLiteral("Jello world!"));
}

TEST(TextKitAttributedString, SizesAndCopies) {
    const Attributes font{{attr::kCTFont, CTFontCreateWithName(kSans, 12)}};
    const CGSize one = AttributedString(QStringLiteral("ab"), font).size();
    const CGSize two = AttributedString(QStringLiteral("a\nb"), font).size();
    const CTFont f = CTFontCreateWithName(kSans, 12);
    // The height is the font's ascent, descent and leading plus 2 extra points. Layout that relies
    // on size() changes if this margin does.
    EXPECT_DOUBLE_EQ(one.height, f.ascent() + f.descent() + f.leading() + 2);
    EXPECT_DOUBLE_EQ(two.height, one.height); // one line, whatever the breaks
    EXPECT_GT(one.width, 10);

    AttributedString s = sample();
    // The appended "c" has no attributes, which gives the restyled copy below one character
    // without a font.
    s.appendAttributedString(AttributedString(QStringLiteral("c")));
    const AttributedString big = s.attributedStringWithFontSizeAndCGColor(20, red());
    EXPECT_EQ(std::get<CTFont>(big.attributesAtIndex(0).value(attr::kCTFont)).size(), 20);
    // The colour goes in as a CGColorRef but is stored as a QColor under the platform key, so a
    // lookup under kCTForegroundColor would not find this value.
    EXPECT_EQ(std::get<QColor>(big.attributesAtIndex(0).value(attr::NSForegroundColor)), QColor(255, 0, 0));
    EXPECT_FALSE(big.attributesAtIndex(2).contains(attr::kCTFont)); // runs without a font keep none
}

// The paragraphs are {0, 4}, {4, 5} and {9, 5}, each with its line break included. The result
// grows to whole paragraphs at both ends: {2, 4} touches the first two and becomes {0, 9}.
TEST(TextKitAttributedString, ParagraphRanges) {
    const AttributedString s(QStringLiteral("one\ntwo\r\nthree"));
    struct Case {
        NSRange in, out;
    } cases[] = {
        {{0, 0}, {0, 4}}, {{3, 1}, {0, 4}}, {{4, 1}, {4, 5}}, {{8, 0}, {4, 5}}, {{9, 2}, {9, 5}}, {{2, 4}, {0, 9}},
    };
    // The case {8, 0} sits between CR and LF and still gives {4, 5}, so the pair counts as one
    // break and never as an empty paragraph of its own.
    for (const Case& c : cases) EXPECT_EQ(s.paragraphRangeForRange(c.in), c.out) << c.in.location << "," << c.in.length;
}

TEST(TextKitCells, MetricsCopiesAndStrings) {
    KXAttachmentCell base;
    EXPECT_EQ(base.cellSize(), (CGSize{40, 20}));
    EXPECT_EQ(base.cellBaselineOffset(), (CGPoint{0, 0}));
    auto box = std::make_shared<KXCheckboxAttachmentCell>();
    EXPECT_EQ(box->cellSize(), (CGSize{30, 30}));
    // The negative y puts the bottom of the cell 8 below the baseline. The drawing test below
    // derives its coordinates from this value.
    EXPECT_EQ(box->cellBaselineOffset(), (CGPoint{0, -8}));
    // State 2 is the mixed state: it does not count as checked, but it has a string of its own.
    box->setState(2);
    EXPECT_FALSE(box->checked());
    EXPECT_EQ(box->stringRepresentation(), VeskLocalizable(QStringLiteral("KXCheckboxAttachmentCellMixed")));
    EXPECT_EQ(box->filename(), box->UUIDString() + QStringLiteral(".KXCheckboxAttachmentCell"));

    // A copy keeps class and state but is another cell.
    const auto copy = box->copy();
    EXPECT_FALSE(copy->isEqualToCell(box.get()));
    // The class must be confirmed before the static_cast below, which checks nothing at run time
    // and would be undefined on another cell type.
    ASSERT_EQ(copy->className(), QStringLiteral("KXCheckboxAttachmentCell"));
    EXPECT_EQ(static_cast<KXCheckboxAttachmentCell&>(*copy).state(), 2);

    const auto before = base.UUIDBytes();
    base.setUUID(QStringLiteral("not a uuid"));
    // A string that does not parse leaves the old UUID in place, so a cell is not left with a
    // blank or partly written identity.
    EXPECT_EQ(base.UUIDBytes(), before);
    base.setUUID(QStringLiteral("00112233-4455-6677-8899-AABBCCDDEEFF"));
    EXPECT_EQ(base.UUIDString(), QStringLiteral("00112233-4455-6677-8899-AABBCCDDEEFF"));
}

// Draws a checked box into a 60 by 60 bitmap and samples pixels, which ties the size and the
// baseline offset to where the paint really lands.
TEST(TextKitCells, CheckboxDrawsItsBoxWhereTheBaselineSays) {
    platform::GraphicsContext ctx(60, 60);
    KXCheckboxAttachmentCell box;
    box.setChecked(true);
    // The cache is shared, so it is emptied first. The entry found after drawing must then come
    // from this call.
    KXAttachmentCell::clearCache();
    box.renderAtPoint({10, 20}, &ctx, false, 1.0, false);
    EXPECT_TRUE(cellDisplayCache_().contains(QStringLiteral("KXCheckboxAttachmentCellChecked")));
    // The cell spans y 12..42 (descent 8 below the baseline at 20), x 10..40;
    // its box is inset by 5: the middle is painted, the far corners are not.
    auto alphaAt = [&](int x, int y) { return ctx.bitmap().pixelColor(x, ctx.height() - 1 - y).alpha(); };
    // (25, 27) is the centre of the cell: halfway between 10 and 40 across and between 12 and 42
    // upwards.
    EXPECT_GT(alphaAt(25, 27), 200);
    EXPECT_EQ(alphaAt(5, 5), 0);
    EXPECT_EQ(alphaAt(55, 55), 0);
}

// Sends one text with a font, a colour, a paragraph style, a link and a cell through the archive,
// and checks both the stored map and the text rebuilt from it.
TEST(TextKitArchive, RichTextRoundTrips) {
    AttributedString s = sample();
    auto cell = std::make_shared<KXCheckboxAttachmentCell>();
    cell->setState(2);
    auto style = std::make_shared<CTParagraphStyle>();
    style->set(kCTParagraphStyleSpecifierBaseWritingDirection, -1);
    style->set(kCTParagraphStyleSpecifierAlignment, kCTTextAlignmentCenter);
    style->set(kCTParagraphStyleSpecifierParagraphSpacing, 5);
    // A cell takes up one control character in the string, and the attachment attribute on that
    // character carries the cell itself.
    AttributedString tail(KXAttachmentCell::controlCharacter(),
                          {{attr::NSAttachment, cell->attachment()}, {attr::kCTParagraphStyle, style}});
    tail.addAttribute(attr::NSLink, QStringLiteral("https://example.org"), {0, 1});
    // The tail lands at index 2, which is why its attributes are stored under the key "{2, 1}".
    s.appendAttributedString(tail);

    const QByteArray data = s.serializedRepresentation();
    ASSERT_FALSE(data.isEmpty());
    // The archive itself: two ranges for "ab", the paragraph's direction as 255.
    const QVariant root = NSKeyedUnarchiver::unarchiveObjectWithData(data);
    const QVariantMap map = root.toMap();
    EXPECT_EQ(map.value(QStringLiteral("String")).toString(), s.string());
    EXPECT_TRUE(map.contains(QStringLiteral("{0, 1}")));
    const QVariantList colour = map.value(QStringLiteral("{1, 1}")).toMap().value(attr::kCTForegroundColor).toList();
    EXPECT_EQ(colour, (QVariantList{1.0, 0.0, 0.0, 1.0}));
    const QVariantMap para = map.value(QStringLiteral("{2, 1}")).toMap().value(attr::kCTParagraphStyle).toMap();
    // The direction -1 is kept as an unsigned byte, 256 - 1 = 255. The reader has to turn it back
    // into -1, as checked further down.
    EXPECT_EQ(para.value(QStringLiteral("kCTParagraphStyleSpecifierBaseWritingDirection")).toInt(), 255);

    const auto back = AttributedString::attributedStringFromData(data);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->string(), s.string());
    EXPECT_EQ(std::get<NSFont>(back->attributesAtIndex(0).value(attr::NSFont)), (NSFont{kSans, 12}));
    EXPECT_EQ(std::get<QColor>(back->attributesAtIndex(1).value(attr::NSForegroundColor)), QColor(255, 0, 0));
    const Attributes last = back->attributesAtIndex(2);
    // The link was set on this character before archiving but does not come back, so the round
    // trip does not keep every attribute.
    EXPECT_FALSE(last.contains(attr::NSLink));
    EXPECT_EQ(std::get<NSParagraphStyle>(last.value(attr::NSParagraphStyle)).baseWritingDirection, -1);
    const auto cells = back->attachmentCells();
    ASSERT_EQ(cells.size(), 1u);
    // The restored cell is a new object, yet it equals the old one, unlike the result of copy(),
    // which is a different cell.
    EXPECT_TRUE(cells[0]->isEqualToCell(cell.get()));
    EXPECT_EQ(static_cast<KXCheckboxAttachmentCell&>(*cells[0]).state(), 2); // mixed survives
    // In plain text the control character gives way to the cell's string, so this text can be
    // longer than string().
    EXPECT_EQ(back->plainText(), QStringLiteral("ab") + cell->stringRepresentation());

    const auto empty = AttributedString::attributedStringFromData(AttributedString().serializedRepresentation());
    // An empty text still yields an archive that reads back as a text of length 0. It must not be
    // confused with the empty optional that means refused data.
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->length(), 0u);
}

// One number is an opaque grey, two are grey and alpha, three are opaque RGB, four are RGBA, and
// an empty list gives a mid grey. Longer lists and values that are not numbers give no colour.
TEST(TextKitArchive, ColourArraysOfEveryLength) {
    struct Case {
        QVariant stored;
        std::vector<double> rgba;
    } cases[] = {
        {QVariantList{0.25}, {0.25, 0.25, 0.25, 1}},
        {QVariantList{}, {0.5, 0.5, 0.5, 1}},
        {QVariantList{0.2, 0.5}, {0.2, 0.2, 0.2, 0.5}},
        {QVariantList{1.0, 0.0, 0.5}, {1, 0, 0.5, 1}},
        {QVariantList{1.0, 0.0, 0.5, 0.25}, {1, 0, 0.5, 0.25}},
        {QVariantList{1, 2, 3, 4, 5}, {}},
        {QStringLiteral("red"), {}},
        {QVariantList{QStringLiteral("x")}, {}},
    };
    for (const Case& c : cases) {
        const CGColorRef colour = AttributedString::createCGColorFromPropertyList(c.stored);
        // An empty rgba in the table marks a value that must be refused, not a colour without
        // components.
        if (c.rgba.empty()) {
            EXPECT_EQ(colour, nullptr);
            continue;
        }
        ASSERT_NE(colour, nullptr);
        // Compared as float, so rounding in the last digits of a double does not matter. The
        // result has four components even where one was stored.
        for (size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(float(colour->components()[i]), float(c.rgba[i]));
    }
}

namespace {

// A keyed archive written by hand: objects after "$null", root at `root`.
QByteArray archive(const QVariantList& objects, const QVariant& root,
                   const QString& archiver = QStringLiteral("NSKeyedArchiver")) {
    // "$null" takes index 0, so the first object a caller passes is UID 1, the second UID 2, and
    // so on.
    QVariantList all{QStringLiteral("$null")};
    all.append(objects);
    const QVariantMap top{{QStringLiteral("root"), root}};
    return platform::writeXmlPropertyList(QVariantMap{{QStringLiteral("$archiver"), archiver},
                                                      {QStringLiteral("$version"), 100000},
                                                      {QStringLiteral("$top"), top},
                                                      {QStringLiteral("$objects"), all}});
}

QVariantMap cls(const QString& name) {
    return {{QStringLiteral("$classname"), name}, {QStringLiteral("$classes"), QVariantList{name}}};
}

// Does not check that keys and values match in number, so a case can pair one key with no value.
QVariantMap dict(QVariantList keys, QVariantList values, quint64 classRef) {
    return {{QStringLiteral("NS.keys"), keys},
            {QStringLiteral("NS.objects"), values},
            {QStringLiteral("$class"), QVariant::fromValue(classRef)}};
}

// XML property lists spell a UID as a one-entry dictionary.
QVariant uid(quint64 v) { return QVariantMap{{QStringLiteral("CF$UID"), qint64(v)}}; }

} // namespace

TEST(TextKitArchive, HostileArchivesAreRefused) {
    // clang-format off
    struct Case { const char* what; QByteArray data; } cases[] = {
        {"not a property list", QByteArray("garbage")},
        {"another archiver", archive({QStringLiteral("x")}, uid(1), QStringLiteral("Other"))},
        {"root out of range", archive({QStringLiteral("x")}, uid(9))},
        {"root is not a UID", archive({QStringLiteral("x")}, 1)},
        {"unknown class", archive({QVariantMap{{QStringLiteral("$class"), uid(2)}}, cls(QStringLiteral("NSTask"))}, uid(1))},
        {"dictionary refers to itself",
         archive({dict({uid(3)}, {uid(1)}, 2), cls(QStringLiteral("NSDictionary")), QStringLiteral("k")}, uid(1))},
        {"keys and objects differ", archive({dict({uid(3)}, {}, 2), cls(QStringLiteral("NSDictionary")), QStringLiteral("k")}, uid(1))},
        {"a key that is not a string", archive({dict({uid(3)}, {uid(3)}, 2), cls(QStringLiteral("NSDictionary")), 5}, uid(1))},
        {"cell with a short UUID",
         archive({QVariantMap{{QStringLiteral("$class"), uid(2)}, {QStringLiteral("UUIDBytes"), QByteArray(15, 'u')}},
                  cls(QStringLiteral("KXCheckboxAttachmentCell"))}, uid(1))},
    };
    // clang-format on
    for (const Case& c : cases) {
        const QByteArray& data = c.data;
        QString error;
        // The low-level reader and the text reader must both refuse the data, and do so through
        // their return values.
        EXPECT_FALSE(NSKeyedUnarchiver::unarchiveObjectWithData(data, &error).isValid()) << c.what;
        EXPECT_FALSE(AttributedString::attributedStringFromData(data).has_value()) << c.what;
    }

    // Deep nesting through arrays stops at the depth limit: arrays at 1..levels
    // each hold the next, the leaf string at levels + 1, the class after it.
    const int levels = 100;
    QVariantList objects;
    for (int i = 1; i <= levels; ++i)
        objects.append(QVariantMap{{QStringLiteral("NS.objects"), QVariantList{uid(quint64(i + 1))}},
                                   {QStringLiteral("$class"), uid(quint64(levels + 2))}});
    objects.append(QStringLiteral("leaf"));
    objects.append(cls(QStringLiteral("NSArray")));
    KeyedArchiveLimits limits;
    limits.maxDepth = 32;
    QString error;
    EXPECT_FALSE(NSKeyedUnarchiver::unarchiveObjectWithData(archive(objects, uid(1)), &error, limits).isValid());
    // The same objects pass once the limit exceeds their depth, which shows that the refusal at 32
    // came from the nesting and not from a malformed archive.
    limits.maxDepth = 200;
    EXPECT_TRUE(NSKeyedUnarchiver::unarchiveObjectWithData(archive(objects, uid(1)), &error, limits).isValid())
        << error.toStdString();

    // Size and object-count limits.
    const QByteArray big = NSKeyedArchiver::archivedDataWithRootObject(QVariantMap{
        {QStringLiteral("String"), QString(400, QLatin1Char('x'))}, {QStringLiteral("list"), QVariantList(50, 1)}});
    KeyedArchiveLimits small;
    small.maxBytes = 200;
    EXPECT_FALSE(NSKeyedUnarchiver::unarchiveObjectWithData(big, &error, small).isValid());
    // Back to the default limits, so the byte limit of 200 no longer applies and only the object
    // count can cause the next refusal.
    small = KeyedArchiveLimits();
    small.maxObjects = 20;
    EXPECT_FALSE(NSKeyedUnarchiver::unarchiveObjectWithData(big, &error, small).isValid());
    EXPECT_TRUE(NSKeyedUnarchiver::unarchiveObjectWithData(big, &error).isValid()) << error.toStdString();

    // Cell archives whose object table points into the middle of another
    // object, or with a dictionary key holding NUL (found by fuzzing: the
    // property-list library aborted on both).
    auto fixture = [](const char* name) {
        QFile f(QStringLiteral(QUIVER_TEST_FIXTURES "/archives/") + QString::fromLatin1(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray good = fixture("checkbox-cell.bplist"), broken = fixture("overlapping-objects.bplist");
    // An unreadable file comes back as an empty array, so a missing fixture stops the test here.
    ASSERT_FALSE(good.isEmpty());
    const QVariant cell = NSKeyedUnarchiver::unarchiveObjectWithData(good);
    ASSERT_TRUE(cell.isValid());
    EXPECT_EQ(static_cast<KXCheckboxAttachmentCell&>(*cell.value<std::shared_ptr<KXAttachmentCell>>()).state(), 2);
    EXPECT_FALSE(NSKeyedUnarchiver::unarchiveObjectWithData(broken).isValid());
    EXPECT_FALSE(NSKeyedUnarchiver::unarchiveObjectWithData(fixture("key-with-nul.bplist")).isValid());

    // Range keys that do not fit the text are skipped, not applied.
    const QVariantMap attrs{{attr::kCTKern, 2.0}};
    QVariantMap root{{QStringLiteral("String"), QStringLiteral("abc")},
                     {QStringLiteral("{1, 18446744073709551615}"), attrs},
                     {QStringLiteral("{2, 5}"), attrs},
                     {QStringLiteral("{0, 1}"), attrs}};
    // The text has 3 characters: {2, 5} would end at 7, and 1 plus the largest quint64 wraps to 0.
    // Only {0, 1} fits, and the two bad keys do not make the whole text fail.
    const auto text = AttributedString::attributedStringFromData(NSKeyedArchiver::archivedDataWithRootObject(root));
    ASSERT_TRUE(text.has_value());
    // The kern was stored under the Core Text key and is found under the platform key after
    // reading.
    EXPECT_TRUE(text->attributesAtIndex(0).contains(attr::NSKern));
    EXPECT_FALSE(text->attributesAtIndex(1).contains(attr::NSKern));
    EXPECT_FALSE(text->attributesAtIndex(2).contains(attr::NSKern));
}
