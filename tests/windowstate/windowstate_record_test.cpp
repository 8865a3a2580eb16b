// The stored form of the window state: the exact bytes a model writes, every
// rule of the reader, the theme rule, older records and the mending of
// records that hold impossible values.
#include "fixtures/windowstate/WindowStateFixtures.h"

#include "settings/Settings.h"
#include "windowstate/DataModelJSON.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "themes/NoteTheme.h"
#include "themes/TitleTheme.h"

#include <QDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace windowstate_fixtures;

namespace {

// Everything the record carries, for before/after comparisons.
struct Snapshot {
    Size windowSize;
    bool detached, expanded, vertical, dirty;
    Point headerPosition, location;
    quint64 screenIndex;
    QByteArray bookmark;
    QString sortKey;
    bool ascending;
    qint64 folderStackType;
    // Compared by address, so a read that swaps in an equal copy of the theme still counts as a
    // change. The identifier is kept next to it to catch the same object being altered in place.
    const Theme* theme;
    QString themeIdentifier;
    QByteArray json;
    // Compares member by member, so a field added here takes part in comparisons at once, provided
    // snapshot() fills it in.
    bool operator==(const Snapshot&) const = default;
};

// The braces fill Snapshot by position, so the order here must follow the declaration. The four
// flags are all bool, and swapping two of them would still compile. The identifier is asked for
// only when there is a theme, because a default model has none.
Snapshot snapshot(const DataModel& m) {
    return {m.windowSize(),   m.isDetached(),
            m.isExpanded(),   m.isVertical(),
            m.isDirty(),      m.headerPosition(),
            m.location(),     m.screenIndex(),
            m.bookmarkData(), m.sortKey(),
            m.ascending(),    m.folderStackType(),
            m.theme(),        m.theme() ? m.theme()->identifier() : QString(),
            m.jsonData()};
}

class WindowStateRecord : public WindowStateTest {
protected:
    // A model with values in every member, so that reading changes something.
    std::unique_ptr<DataModel> busyModel() {
        // The arguments are location, window size and screen index. These and the values below
        // differ from what an empty record gives (location 0,0, size 170 by 170, screen 0, flags
        // off), so a read that wrongly takes effect shows up in a comparison.
        auto m = modelAt({0.25, 1}, {400, 500}, 1);
        m->setDetached(true);
        m->setExpanded(true);
        m->setVertical(true);
        m->setHeaderPosition({123, 456});
        m->setBookmarkData("0123456789");
        // The setting for the sort key is expected to exist once this model is built; the empty
        // record's test asserts that before it checks that reading takes the setting away.
        m->setSortKey("name");
        m->setAscending(true);
        m->setFolderStackType(1);
        return m;
    }
    // Starts from a default model without a theme, so the result shows the record's effect alone.
    // Tests that need a theme or a place to survive the read build their model with modelAt() or
    // busyModel() instead.
    std::unique_ptr<DataModel> read(const QByteArray& json) {
        auto m = std::make_unique<DataModel>();
        m->loadFromJsonString(QString::fromUtf8(json));
        return m;
    }
};

// Bytes 0 to 99, zero included, so text handling that stops at a null byte would lose the data. A
// hundred bytes make 136 base64 characters, enough for two line breaks: 64, 64 and 8 characters,
// the last ending in "==".
QByteArray hundredBytes() {
    QByteArray b;
    for (int i = 0; i < 100; ++i) b.append(char(i));
    return b;
}

// ---------------------------------------------------------------- writing

TEST_F(WindowStateRecord, WritesTheBottomMiddleRecordByteForByte) {
    DataModel m;
    m.setWindowSize({260, 347});
    m.setLocation({0.5, 0});
    // Positions are written as whole numbers, with halves going away from zero: 12.5 becomes 13.
    // Rounding -0.4 keeps its sign, which is why the expected text has -0.
    m.setHeaderPosition({-0.4, 12.5});
    // The members stand in alphabetical order and the location is written as strings without a
    // leading zero. A model with no bookmark, sort key or theme leaves those members out instead
    // of writing them empty.
    EXPECT_EQ(m.jsonData(),
              QByteArray(
                  R"({"anchor":0,"ascending":false,"detached":false,"expanded":false,"folderStackType":0,)"
                  R"("headerPositionX":-0,"headerPositionY":13,"locationX":".5","locationY":"0","screenIndex":0,)"
                  R"("vertical":false,"windowHeight":347,"windowWidth":260})"));
}

TEST_F(WindowStateRecord, WritesBookmarkSortKeyAndFlagsByteForByte) {
    DataModel m;
    // The width goes up to the next whole number: 170.2 is written as 171, where rounding to the
    // nearest would give 170.
    m.setWindowSize({170.2, 300});
    m.setLocation({1, 0.25});
    // Both are halves, one on each side of zero, to fix the direction of rounding: 1000.5 becomes
    // 1001 and -20.5 becomes -21.
    m.setHeaderPosition({1000.5, -20.5});
    m.setDetached(true);
    m.setExpanded(true);
    m.setVertical(true);
    m.setScreenIndex(1);
    m.setBookmarkData(hundredBytes());
    m.setSortKey("modDate");
    m.setAscending(true);
    m.setFolderStackType(1);
    // The literals are raw, so the \r\n in the bookmark is the four-character JSON escape and not
    // a real line break. The anchor is not set anywhere above: 3 is derived from the location,
    // whose x of 1 is the right edge.
    EXPECT_EQ(m.jsonData(),
              QByteArray(
                  R"({"anchor":3,"ascending":true,)"
                  R"("bookmarkData":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4v\r\n)"
                  R"(MDEyMzQ1Njc4OTo7PD0+P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5f\r\nYGFiYw==",)"
                  R"("detached":true,"expanded":true,"folderStackType":1,"headerPositionX":1001,)"
                  R"("headerPositionY":-21,"locationX":"1","locationY":".25","screenIndex":1,"sortKey":"modDate",)"
                  R"("vertical":true,"windowHeight":300,"windowWidth":171})"));
}

TEST_F(WindowStateRecord, WritesTheAnchorOfALocationOnNoEdge) {
    DataModel m;
    // The middle of the screen touches no edge, so no real anchor fits and the largest signed
    // 64-bit number is written. Comparing the start of the text is enough because "anchor" sorts
    // first.
    m.setLocation({0.5, 0.5});
    EXPECT_TRUE(m.jsonData().startsWith(R"({"anchor":9223372036854775807,)"));
}

TEST_F(WindowStateRecord, WritesTheRegistryKeyAndIdentifierOfTheTheme) {
    ThemeManager* registry = registryWithPins();
    DataModel folder;
    // A folder tab is identified by its key alone. The note theme further down has a character
    // too, and so also gets a themeID.
    folder.setTheme(registry->themeForKey("kxqvr"));
    QVariantMap d = folder.dictionaryRepresentation();
    EXPECT_EQ(d.value("themeKey").toString(), "kxqvr");
    EXPECT_FALSE(d.contains("themeID"));

    DataModel note;
    note.setTheme(registry->themeForKey("PIN1"));
    d = note.dictionaryRepresentation();
    EXPECT_EQ(d.value("themeID").toString(), "PIN1");
    // The exact key is left open: what counts is that some key is written, since a themeID without
    // a key does not bring a theme back.
    EXPECT_FALSE(d.value("themeKey").toString().isEmpty());

    // The key and identifier bring back a theme of the same kind and character.
    auto back = read(note.jsonData());
    // Stops here when the theme is missing or of another kind, because the next check follows the
    // pointer.
    ASSERT_NE(dynamic_cast<NoteTheme*>(back->theme()), nullptr);
    EXPECT_EQ(back->theme()->identifier(), "PIN1");
}

TEST_F(WindowStateRecord, WritesNoThemeMembersWithoutATheme) {
    DataModel m;
    const QVariantMap d = m.dictionaryRepresentation();
    EXPECT_FALSE(d.contains("themeKey"));
    EXPECT_FALSE(d.contains("themeID"));
}

TEST_F(WindowStateRecord, ModelsWithPositionsOutsideTheFloatRangeAreStillWritten) {
    DataModel m;
    // 1e300 is finite as a double but far above the largest float, about 3.4e38, and is written as
    // that largest float. The NaN is written as 0.
    m.setHeaderPosition({1e300, std::nan("")});
    // JSON has no spelling for NaN or infinity, so a record that held one would not parse at all.
    // Parsing the bytes therefore checks the whole record as well as the two values.
    const std::optional<QVariantMap> back = DataModelJSON::parseObject(m.jsonData());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->value("headerPositionX").toDouble(), double(std::numeric_limits<float>::max()));
    EXPECT_EQ(back->value("headerPositionY").toDouble(), 0);
}

TEST_F(WindowStateRecord, ARecordReadsBackAsItWasWritten) {
    auto m = busyModel();
    // The location is read in single precision, so the starting value has to be a float already. A
    // plain 0.3 would come back as about 0.30000001 and fail the exact comparison.
    m->setLocation({0, double(0.3f)});
    m->setBookmarkData(hundredBytes());
    auto back = read(m->jsonData());
    EXPECT_EQ(back->windowSize(), (Size{400, 500}));
    EXPECT_TRUE(back->isDetached());
    EXPECT_TRUE(back->isExpanded());
    EXPECT_TRUE(back->isVertical());
    EXPECT_EQ(back->headerPosition(), (Point{123, 456}));
    EXPECT_EQ(back->location(), (Point{0, double(0.3f)}));
    EXPECT_EQ(back->screenIndex(), 1u);
    EXPECT_EQ(back->bookmarkData(), hundredBytes());
    EXPECT_EQ(back->sortKey(), "name");
    EXPECT_TRUE(back->ascending());
    EXPECT_EQ(back->folderStackType(), 1);
    // Nothing in this record needs mending: the location lies on the left edge and the header
    // position is inside the screens. A plain read leaves the model clean.
    EXPECT_FALSE(back->isDirty());
    EXPECT_EQ(back->jsonData(), m->jsonData());
}

// A detached tab whose length is odd has its centre half a point off
// the whole numbers the record keeps: read back, the tab stands where it
// stood, on either side of zero, on both axes.
TEST_F(WindowStateRecord, ADetachedTabOfOddLengthComesBackToTheSameOrigin) {
    struct Case {
        const char* name;
        Point location;
        // The odd side is the one that runs along the edge: a height of 411 for the left and right
        // edges, a width of 311 for the top and bottom. Half of it is 205.5 or 155.5, which is
        // where the half point comes from.
        Size window;
        quint64 screen;
        Point origin;
    } const cases[] = {
        {"right edge, odd height", {1, 0.5}, {310, 411}, 0, {900, 131}},
        {"left edge, odd height, second screen", {0, 0.5}, {310, 411}, 1, {-900, 600}},
        {"bottom edge, odd width", {0.5, 0}, {311, 410}, 0, {700, 500}},
        {"bottom edge, odd width, second screen", {0.5, 0}, {311, 410}, 1, {-1001, 500}},
        {"top edge, odd width, second screen", {0.5, 1}, {311, 410}, 1, {-2, 700}},
    };
    for (const Case& c : cases) {
        auto m = modelAt(c.location, c.window, c.screen);
        m->setDetached(true);
        m->setExpanded(true);
        // The centre is worked out from the wanted origin, so each case can be stated as the place
        // where the tab stands.
        m->setHeaderPosition(m->headerPositionFromHeaderOrigin(c.origin));
        // Checks the conversion there and back before any storage is involved. A failure here lies
        // in the conversion and not in the record.
        ASSERT_EQ(m->headerOrigin(), c.origin) << c.name;
        // Given the same location, window and screen beforehand, so that the stored header
        // position is what could move the tab.
        auto back = modelAt(c.location, c.window, c.screen);
        back->loadFromJsonString(QString::fromUtf8(m->jsonData()));
        EXPECT_EQ(back->headerOrigin(), c.origin) << c.name;
        // The centre read back is a whole number while the original may be half a point off, so
        // the two positions may differ. It is the origin that has to agree.
        EXPECT_EQ(back->headerPosition().x, std::round(back->headerPosition().x)) << c.name;
        EXPECT_EQ(back->headerPosition().y, std::round(back->headerPosition().y)) << c.name;
        // Written again, it stays.
        EXPECT_EQ(back->jsonData(), m->jsonData()) << c.name;
    }
}

TEST_F(WindowStateRecord, EveryScreenIndexReadsBackAsItWasWritten) {
    // The values lie at the limits of the index: -1 reads as the largest unsigned 64-bit number,
    // and others are at or beyond the signed range.
    for (const char* record : {R"({"screenIndex":1})", R"({"screenIndex":-1})", R"({"screenIndex":"-1e308"})",
                               R"({"screenIndex":9223372036854775807})", R"({"screenIndex":18446744073709551615})"}) {
        auto first = read(record);
        // Compares the first model's output with that of a model read from it, not with the
        // literal. The first read may turn a value such as "-1e308" into another one, but from
        // then on it must stay the same.
        EXPECT_EQ(read(first->jsonData())->jsonData(), first->jsonData()) << record;
    }
}

TEST_F(WindowStateRecord, NegativeZeroReadsBackAsZero) {
    DataModel m;
    m.setHeaderPosition({-0.4, -0.2});
    auto back = read(m.jsonData());
    // The record holds -0 here. Negative and positive zero compare equal, so this checks the value
    // and not the sign.
    EXPECT_EQ(back->headerPosition().x, 0.0);
    EXPECT_EQ(back->headerPosition().y, 0.0);
}

// ---------------------------------------------------------------- reading

TEST_F(WindowStateRecord, TheEmptyRecordGivesTheSmallestClosedWindowOnTheLeftEdge) {
    auto m = busyModel();
    // The record has no themeKey, so the theme must be left alone. Address and identifier are both
    // noted, as either could change without the other.
    const Theme* theme = m->theme();
    const QString identifier = theme->identifier();
    // Without the setting in place first, the later check that it has gone would prove nothing.
    ASSERT_TRUE(settings::store().hasKey(Settings::KXSortKey));
    m->loadFromJsonString("{}");
    EXPECT_EQ(m->windowSize(), (Size{170, 170}));
    EXPECT_EQ(m->location(), (Point{0, 0}));
    // The corner (0, 0) lies on both the left and the bottom edge; the left one wins.
    EXPECT_EQ(m->anchor(), EdgeAnchorLeft);
    EXPECT_EQ(m->screenIndex(), 0u);
    EXPECT_FALSE(m->isExpanded());
    EXPECT_FALSE(m->isDetached());
    EXPECT_FALSE(m->isVertical());
    EXPECT_EQ(m->headerPosition(), (Point{0, 0}));
    EXPECT_TRUE(m->bookmarkData().isEmpty());
    // Null and not merely empty: a missing sort key means no key at all, and its setting is
    // removed with it.
    EXPECT_TRUE(m->sortKey().isNull());
    EXPECT_FALSE(settings::store().hasKey(Settings::KXSortKey));
    EXPECT_EQ(settings::store().integerForKey(Settings::KXFolderStackType), 0);
    EXPECT_FALSE(settings::store().boolForKey(Settings::KXSortInAscending));
    EXPECT_EQ(m->theme(), theme);
    EXPECT_EQ(m->theme()->identifier(), identifier);
    // Nearly every member has changed, yet the model is clean: dirty is set when a record has to
    // be mended or converted, not when it is merely read.
    EXPECT_FALSE(m->isDirty());
}

TEST_F(WindowStateRecord, TextThatIsNotAnObjectChangesNothingAndLogsNothing) {
    // Some of these are broken JSON, such as the trailing comma, the text after the object and
    // NaN. Others are valid JSON whose top value is not an object, such as [{}], 3, null and a
    // string that merely contains "{}". Both kinds must be refused before any member is touched.
    const char* const texts[] = {"",       "{",    "{\"windowWidth\":300,}",  "[{}]",       "3",
                                 "\"{}\"", "null", "{\"windowWidth\":300} x", "{\"a\":NaN}"};
    for (const char* text : texts) {
        auto m = busyModel();
        const Snapshot before = snapshot(*m);
        // Reading also writes to the shared settings, which the snapshot does not cover, so the
        // sort setting is compared separately.
        const QVariant sortSetting = settings::store().objectForKey(Settings::KXSortKey);
        // Started after the model is built, so that it catches what the read itself logs.
        platform::LogCapture log;
        m->loadFromJsonString(QString::fromUtf8(text));
        EXPECT_TRUE(snapshot(*m) == before) << text;
        EXPECT_EQ(settings::store().objectForKey(Settings::KXSortKey), sortSetting) << text;
        EXPECT_TRUE(log.lines().isEmpty()) << text;
    }
}

TEST_F(WindowStateRecord, ExpandedFollowsDetached) {
    struct Case {
        const char* json;
        // The stored expanded flag has no say: true without detached gives false, and false with
        // detached gives true. The detached cases carry no header position, which then reads as
        // (0, 0). That lies on the screens, so the note is not docked again.
        bool detached, expanded;
    } const cases[] = {
        {R"({"expanded":true,"detached":false})", false, false},
        {R"({"expanded":false,"detached":true})", true, true},
        {R"({"expanded":true})", false, false},
        {R"({"detached":"YES"})", true, true},
    };
    for (const Case& c : cases) {
        auto m = read(c.json);
        EXPECT_EQ(m->isDetached(), c.detached) << c.json;
        EXPECT_EQ(m->isExpanded(), c.expanded) << c.json;
    }
}

TEST_F(WindowStateRecord, LocationReadsFromStringsAndNumbersAlike) {
    // Each entry is raw JSON, with quotes where the value is a string. All of them spell one half,
    // with or without a leading zero, with blanks around it or with an exponent.
    for (const char* x : {R"("0.5")", R"(".5")", "0.5", R"("  0.5 ")", R"("5e-1")"}) {
        auto m = read(QByteArray(R"({"locationY":"0","locationX":)") + x + "}");
        EXPECT_EQ(m->location(), (Point{0.5, 0})) << x;
        EXPECT_EQ(m->anchor(), EdgeAnchorBottom) << x;
    }
    // Read in single precision.
    EXPECT_EQ(read(R"({"locationX":"1","locationY":".3"})")->location(), (Point{1, double(0.3f)}));
    // true and false are 1 and 0.
    EXPECT_EQ(read(R"({"locationX":true,"locationY":false})")->location(), (Point{1, 0}));
}

TEST_F(WindowStateRecord, NumericMembersTakeEveryForm) {
    // clang-format off
    struct Case {
        // Pasted into the record as it stands, so quotes belong to the value: 12 is a number and
        // "12.75" in quotes is a string.
        const char* value;
        // A string gives the number it begins with, after blanks and a sign, and the rest is
        // ignored: "  +3xyz" is 3 and "abc" is 0. Null, arrays and objects give 0 as well.
        // Fractions survive reading, as -12.25 shows; rounding happens when the record is written.
        // 0.1 passes through single precision.
        double expected;
    } const cases[] = {
        {"12", 12},       {"-12.25", -12.25}, {R"("12.75")", 12.75}, {R"("  +3xyz")", 3}, {R"(".5")", 0.5},
        {R"("1e2")", 100}, {R"("abc")", 0},   {R"("")", 0},         {"true", 1},         {"false", 0},
        {"null", 0},      {"[]", 0},          {"{}", 0},            {"0.1", double(0.1f)},
    };
    // clang-format on
    // One screen around the origin, so that every value lies on it.
    useScreens({ScreenInfo{QStringLiteral("wide"), Rect(-500, -500, 1000, 1000), Rect(-500, -500, 1000, 1000), 1.0}});
    for (const Case& c : cases) {
        auto m = read(QByteArray(R"({"headerPositionX":)") + c.value + R"(,"headerPositionY":)" + c.value + "}");
        EXPECT_EQ(m->headerPosition(), (Point{c.expected, c.expected})) << c.value;
    }
}

TEST_F(WindowStateRecord, IntegerMembersTakeEveryForm) {
    struct Case {
        const char* value;
        // Fractions are cut off, not rounded, in numbers and strings alike: 2.9 gives 2. A number
        // too large, such as 1e30, stops at the largest signed 64-bit value.
        qint64 folderStackType;
        // The index follows the signed result even though it is unsigned: -1 wraps to
        // 18446744073709551615, and 1e30 stops at the signed maximum and not the unsigned one.
        quint64 screenIndex;
    } const cases[] = {
        {"1", 1, 1},
        {R"("2")", 2, 2},
        {R"(" 3xyz")", 3, 3},
        {R"("2.9")", 2, 2},
        {"2.9", 2, 2},
        {"true", 1, 1},
        {R"("abc")", 0, 0},
        {"null", 0, 0},
        {"-1", -1, 18446744073709551615ULL},
        {"1e30", 9223372036854775807LL, 9223372036854775807ULL},
    };
    for (const Case& c : cases) {
        auto m = read(QByteArray(R"({"folderStackType":)") + c.value + R"(,"screenIndex":)" + c.value + "}");
        EXPECT_EQ(m->folderStackType(), c.folderStackType) << c.value;
        EXPECT_EQ(m->screenIndex(), c.screenIndex) << c.value;
        // The folder stack type is also remembered in the settings, and must have the same value
        // there as in the model.
        EXPECT_EQ(settings::store().integerForKey(Settings::KXFolderStackType), c.folderStackType) << c.value;
    }
}

TEST_F(WindowStateRecord, BooleanMembersTakeEveryForm) {
    // clang-format off
    struct Case {
        const char* value;
        // Any number but 0 is true. In a string, blanks, a sign and leading zeros are passed over
        // and the next character decides: " +007" reaches the 7 and is true, while "0.5" reaches
        // the point and is false. Words beginning with Y or T are true in the cases below. Null
        // and arrays are false, even [true].
        bool expected;
    } const cases[] = {
        {"true", true},       {"false", false},    {"1", true},          {"0", false},       {"2", true},
        {R"("YES")", true},   {R"("yes")", true},  {R"("true")", true},  {R"("T")", true},   {R"("1")", true},
        {R"(" +007")", true}, {R"("-1")", true},   {R"("0")", false},    {R"("00")", false}, {R"("NO")", false},
        {R"("false")", false}, {R"("")", false},   {R"("0.5")", false},  {"null", false},    {"[true]", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        auto m = read(QByteArray(R"({"vertical":)") + c.value + R"(,"ascending":)" + c.value + "}");
        EXPECT_EQ(m->isVertical(), c.expected) << c.value;
        EXPECT_EQ(m->ascending(), c.expected) << c.value;
        EXPECT_EQ(settings::store().boolForKey(Settings::KXSortInAscending), c.expected) << c.value;
    }
}

TEST_F(WindowStateRecord, WindowSizeGoesThroughTheClamps) {
    struct Case {
        const char* json;
        // Each side goes up to a whole number and is then kept between 170 and 2000: 400.2 becomes
        // 401 and 5000 becomes 2000. A side that is missing or unreadable counts as 0 and so ends
        // at 170. Sides that are not finite follow another rule, tested further down.
        Size expected;
    } const cases[] = {
        {R"({"windowWidth":300,"windowHeight":400})", {300, 400}},
        {R"({"windowWidth":"300","windowHeight":"400.2"})", {300, 401}},
        {R"({"windowWidth":100,"windowHeight":5000})", {170, 2000}},
        {R"({"windowWidth":300})", {300, 170}},
        {R"({"windowWidth":-5,"windowHeight":"x"})", {170, 170}},
    };
    for (const Case& c : cases) EXPECT_EQ(read(c.json)->windowSize(), c.expected) << c.json;
}

TEST_F(WindowStateRecord, BookmarkTextIsReadWithOrWithoutLineBreaks) {
    const QString broken = QString::fromLatin1(DataModelJSON::base64WithLineBreaks(hundredBytes()));
    const QString plain = QString::fromLatin1(hundredBytes().toBase64());
    // The third form drops the "==" padding, leaving 134 of the 136 characters, and must still
    // give all hundred bytes.
    for (const QString& text : {broken, plain, QString(plain).remove('=')}) {
        QVariantMap record{{"bookmarkData", text}};
        DataModel m;
        m.loadFromDictionary(record);
        EXPECT_EQ(m.bookmarkData(), hundredBytes());
    }
    // Not a string: no bookmark.
    EXPECT_TRUE(read(R"({"bookmarkData":12})")->bookmarkData().isEmpty());
}

TEST_F(WindowStateRecord, SortKeyIsKeptAndRemembered) {
    // This first read also puts the key into the settings, so the second read below has something
    // to remove.
    auto m = read(R"({"sortKey":"creationDate"})");
    EXPECT_EQ(m->sortKey(), "creationDate");
    EXPECT_EQ(settings::store().stringForKey(Settings::KXSortKey), "creationDate");
    // Not a string: no key, and the setting goes.
    m = read(R"({"sortKey":5})");
    EXPECT_TRUE(m->sortKey().isNull());
    EXPECT_FALSE(settings::store().hasKey(Settings::KXSortKey));
}

// ---------------------------------------------------------------- theme rule

TEST_F(WindowStateRecord, ThemeKeyAndMiniSettingChooseTheFolderTab) {
    // clang-format off
    struct Case {
        const char* themeKey;
        QVariant mini;  // invalid: not set
        // The setting alone decides between the two tabs, and either key merely says that it is a
        // folder tab: "minikxqvr" with the setting off gives 0, "kxqvr" with it on gives 1. A
        // setting that is not there counts as off.
        int expectedType;
    } const cases[] = {
        {"kxqvr", QVariant(), 0},      {"kxqvr", false, 0},     {"kxqvr", true, 1},
        {"minikxqvr", QVariant(), 0}, {"minikxqvr", false, 0}, {"minikxqvr", true, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Done in every round, before the read, because the settings outlive the model and the
        // value of the previous case would otherwise still apply.
        settings::store().setObject(c.mini, Settings::KXMiniQVR);
        auto m = modelAt({0.5, 0});
        m->loadFromDictionary({{"themeKey", QString::fromLatin1(c.themeKey)}});
        const auto* title = dynamic_cast<const TitleTheme*>(m->theme());
        ASSERT_NE(title, nullptr) << c.themeKey;
        EXPECT_EQ(title->titleThemeType(), c.expectedType) << c.themeKey << " mini " << c.mini.toString().toStdString();
        // A copy of the registry's theme, not the registry's own.
        EXPECT_NE(m->theme(), ThemeManager::sharedManager()->themeForKey(c.themeKey));
    }
}

TEST_F(WindowStateRecord, ThemeOfANoteKeyIsUntouchedByTheMiniSetting) {
    // Called for its effect on the shared registry, in which the reader looks up the theme key;
    // the returned pointer is not needed.
    registryWithPins();
    for (const bool mini : {false, true}) {
        settings::store().setBool(mini, Settings::KXMiniQVR);
        auto m = read(R"({"themeKey":"PIN1"})");
        ASSERT_NE(dynamic_cast<NoteTheme*>(m->theme()), nullptr);
        EXPECT_EQ(m->theme()->identifier(), "PIN1");
    }
}

TEST_F(WindowStateRecord, ThemeIdentifierChoosesTheCharacterWhenTheRegistryKnowsIt) {
    registryWithPins();
    // The key picks the theme and the identifier then picks the character, so PIN1 wins over PIN2.
    // An identifier the registry does not know is ignored and the key's own character stays.
    auto m = read(R"({"themeKey":"PIN2","themeID":"PIN1"})");
    EXPECT_EQ(m->theme()->identifier(), "PIN1");
    m = read(R"({"themeKey":"PIN2","themeID":"NOPE"})");
    EXPECT_EQ(m->theme()->identifier(), "PIN2");
}

TEST_F(WindowStateRecord, TheThemeReadsBackAsItWasWritten) {
    registryWithPins();
    // A note theme with a character comes first among the keys.
    ThemeManager::sharedManager()->themeForKey("PIN1");
    // The expected theme is whatever the first read gives, including for the key ZZZ. A key
    // written for the wrong character would show in the second read as another identifier.
    for (const char* record :
         {R"({"themeKey":"ZZZ"})", R"({"themeKey":"PIN2"})", R"({"themeKey":"PIN2","themeID":"PIN1"})"}) {
        auto first = read(record);
        auto back = read(first->jsonData());
        EXPECT_EQ(back->theme()->identifier(), first->theme()->identifier()) << record;
        EXPECT_EQ(back->jsonData(), first->jsonData()) << record;
    }
}

TEST_F(WindowStateRecord, ThemeIdentifierWithoutKeyLeavesTheThemeAlone) {
    registryWithPins();
    auto m = modelAt({0.5, 0});
    // The model starts with a theme that has no identifier, so either a new theme or a PIN1 put
    // into the old one would be noticed.
    const Theme* before = m->theme();
    m->loadFromJsonString(R"({"themeID":"PIN1"})");
    EXPECT_EQ(m->theme(), before);
    EXPECT_TRUE(m->theme()->identifier().isEmpty());
}

TEST_F(WindowStateRecord, ThemeTakesTheTitleAndIconOfTheBookmarkedFolder) {
    const QString folder = scratch("Groceries");
    // The folder has to exist before it is given to the model, as the bookmark is made from it.
    ASSERT_TRUE(QDir().mkpath(folder));
    DataModel source;
    source.setFolderURL(QUrl::fromLocalFile(folder));
    ASSERT_FALSE(source.bookmarkData().isEmpty());
    QVariantMap record = source.dictionaryRepresentation();
    // The source model has no theme and so writes no key. Without one the reader would set no
    // theme, and there would be nothing to carry the title.
    record.insert("themeKey", "kxqvr");

    DataModel m;
    m.loadFromDictionary(record);
    ASSERT_NE(m.theme(), nullptr);
    EXPECT_EQ(m.theme()->title(), "Groceries");
    EXPECT_TRUE(m.theme()->userInfo().contains(kThemeIconKey));
    EXPECT_EQ(m.theme()->userInfo().value(kThemeLabelColorKey).toInt(), 0);

    // Without a bookmark: no title and no user info.
    DataModel plain;
    plain.loadFromDictionary({{"themeKey", "kxqvr"}});
    EXPECT_TRUE(plain.theme()->title().isNull());
    EXPECT_TRUE(plain.theme()->userInfo().isEmpty());
}

// ---------------------------------------------------------------- older records

TEST_F(WindowStateRecord, OlderRecordsArePlacedOnTheScreenOfTheirOrigin) {
    struct Case {
        // These records hold the window's origin and size as text, in place of the location and
        // the separate width and height. The screen that contains the origin is found first, then
        // the point is turned into a fraction along the edge the anchor names.
        const char* json;
        // The fraction is kept between 0.001 and 0.999, clear of the corners: an origin at x = 0
        // gives 0.001 and one at 5000 gives 0.999. On the side edges the sum is the one of the
        // first case, so y = 474 on the left edge gives (474 - 70) / 808 = 0.5.
        Point location;
        quint64 screenIndex;
        // The usual limits apply to the old size as well: {2500, 100} becomes 2000 by 170, and a
        // record without a size gives 170 by 170.
        Size windowSize;
    } const cases[] = {
        // On the primary screen, right edge, nearest to the origin's y: (400 - 70) / 808.
        {R"({"headerOrigin":"{1300, 400}","anchor":3,"windowSize":"{300, 200}"})", {1, 330.0 / 808}, 0, {300, 200}},
        // On the second screen, bottom edge: (-600 + 1280) / 1280.
        {R"({"headerOrigin":"{-600, 700}","anchor":0,"windowSize":"{400, 300}"})", {0.53125, 0}, 1, {400, 300}},
        // Top edge of the second screen; a stored index is replaced.
        {R"({"headerOrigin":"{-320, 1000}","anchor":"1","screenIndex":0})", {0.75, 1}, 1, {170, 170}},
        // In no screen: the primary screen, the end of the top edge.
        {R"({"headerOrigin":"{5000, 5000}","anchor":1,"screenIndex":1})", {0.999, 1}, 0, {170, 170}},
        // Any other anchor means the left edge.
        {R"({"headerOrigin":"{100, 474}","anchor":4,"windowSize":"{2500, 100}"})", {0, 0.5}, 0, {2000, 170}},
        // A point on the left or bottom border of a frame lies in it; on the right or top border it does not.
        {R"({"headerOrigin":"{0, 500}","anchor":0})", {0.001, 0}, 0, {170, 170}},
        {R"({"headerOrigin":"{-1280, 176}","anchor":2})", {0, 0.001}, 1, {170, 170}},
        {R"({"headerOrigin":"{-1, 1200}","anchor":0})", {0.001, 0}, 0, {170, 170}},
        // The origin's point counts, not the location members.
        {R"({"headerOrigin":"{720, 100}","anchor":0,"locationX":"-900","locationY":"500"})", {0.5, 0}, 0, {170, 170}},
    };
    for (const Case& c : cases) {
        auto m = modelAt({0.5, 0});
        m->loadFromJsonString(QString::fromUtf8(c.json));
        // The fraction comes from a division, so a tiny difference is allowed; the index and size
        // below are compared exactly.
        EXPECT_NEAR(m->location().x, c.location.x, 1e-12) << c.json;
        EXPECT_NEAR(m->location().y, c.location.y, 1e-12) << c.json;
        EXPECT_EQ(m->screenIndex(), c.screenIndex) << c.json;
        EXPECT_EQ(m->windowSize(), c.windowSize) << c.json;
        // The origin, kept inside the screens (x -1280 to 1440, y 0 to 1200).
        const Point origin = platform::pointFromString(
            DataModelJSON::parseObject(c.json)->value("headerOrigin").toString());
        // The old origin is kept as the header position, each axis bound separately: {5000, 5000}
        // becomes (1440, 1200).
        EXPECT_EQ(m->headerPosition(),
                  (Point{std::clamp(origin.x, -1280.0, 1440.0), std::clamp(origin.y, 0.0, 1200.0)}))
            << c.json;
        // Unlike a plain read, converting an older record leaves the model dirty, even when no
        // value had to be corrected.
        EXPECT_TRUE(m->isDirty()) << c.json;
    }
}

TEST_F(WindowStateRecord, OlderRecordWithoutScreensKeepsWhatItRead) {
    // Must come before the read. With no screens there is no frame in which to place the origin,
    // so the location and index members stand as stored, and the anchor of 1 does not move the
    // item off the left edge. The size text needs no screen and is still used.
    useScreens({});
    auto m = read(
        R"({"headerOrigin":"{10, 10}","anchor":1,"locationX":"0","locationY":".25","screenIndex":2,"windowSize":"{300, 300}"})");
    EXPECT_EQ(m->location(), (Point{0, 0.25}));
    EXPECT_EQ(m->screenIndex(), 2u);
    EXPECT_EQ(m->windowSize(), (Size{300, 300}));
    EXPECT_TRUE(m->isDirty());
}

// ---------------------------------------------------------------- mending

TEST_F(WindowStateRecord, WindowSidesThatAreNotFiniteGiveTheDefaultSize) {
    for (const char* json :
         {R"({"windowWidth":"nan","windowHeight":300})", R"({"windowWidth":300,"windowHeight":"inf"})",
          R"({"windowWidth":1e400,"windowHeight":300})", R"({"windowWidth":"-Infinity"})",
          R"({"windowWidth":1e39,"windowHeight":300})"}) {
        auto m = read(json);
        // One bad side replaces both: a width of 300 with an infinite height gives the default
        // size, not 300 by something. 1e39 is finite as a double but too large for a float, so it
        // counts as infinite too.
        EXPECT_EQ(m->windowSize(), DataModel::defaultWindowSize()) << json;
        EXPECT_TRUE(m->isDirty()) << json;
        const std::optional<QVariantMap> back = DataModelJSON::parseObject(m->jsonData());
        ASSERT_TRUE(back.has_value()) << json;
        EXPECT_EQ(back->value("windowWidth").toDouble(), 260) << json;
    }
}

TEST_F(WindowStateRecord, PositionsThatAreNotFiniteReadAsZero) {
    // 1e39 overflows single precision and so becomes 0 like the NaN. A value that still fits, such
    // as 3e38, is instead bound to the edge of the screens.
    auto m = read(R"({"headerPositionX":"nan","headerPositionY":1e39})");
    EXPECT_EQ(m->headerPosition(), (Point{0, 0}));
    EXPECT_TRUE(m->isDirty());
    EXPECT_FALSE(m->jsonData().isEmpty());
}

TEST_F(WindowStateRecord, LocationsOnNoEdgeArePutOnTheNearestEdge) {
    struct Case {
        const char* x;
        const char* y;
        // The nearest edge takes the item and the other coordinate is kept between 0.001 and
        // 0.999. For (.3, .9) the top is 0.1 away and the left 0.3, giving (0.3, 1). In the exact
        // middle all four are equally near and the bottom wins. NaN counts as 0 and then moves off
        // the corner to (0.001, 0).
        Point expected;
        // Tells a mended location from one that was fine: "0","0" is a corner that was stored as
        // such and stays clean, while "nan","0" starts from the same corner but is moved and
        // marked.
        bool dirty;
    } const cases[] = {
        {"nan", "0", {0.001, 0}, true},
        {"inf", "1", {0.999, 1}, true},
        {"0", "-inf", {0, 0.001}, true},
        {"nan", "nan", {0.001, 0}, true},
        {".3", ".9", {double(0.3f), 1}, true},
        {".05", ".5", {0, 0.5}, true},
        {".97", ".4", {1, double(0.4f)}, true},
        {"1.5", ".5", {1, 0.5}, true},
        {".5", "-3", {0.5, 0}, true},
        {".5", ".5", {0.5, 0}, true},
        // On an edge already: left as read.
        {".5", "1", {0.5, 1}, false},
        {"0", "0", {0, 0}, false},
        // Beyond the ends of its edge: put on the nearest edge.
        {"0", "5", {0.001, 1}, true},
    };
    for (const Case& c : cases) {
        auto m = modelAt({0.5, 0});
        m->loadFromJsonString(QStringLiteral(R"({"locationX":"%1","locationY":"%2"})").arg(c.x, c.y));
        EXPECT_NEAR(m->location().x, c.expected.x, 1e-9) << c.x << "," << c.y;
        EXPECT_NEAR(m->location().y, c.expected.y, 1e-9) << c.x << "," << c.y;
        EXPECT_NE(m->anchor(), EdgeAnchorNotFound) << c.x << "," << c.y;
        EXPECT_EQ(m->isDirty(), c.dirty) << c.x << "," << c.y;
    }
}

// Finite but far-off numbers never reach the window frames: the tab centre of
// a floating note stays inside the screens (outside them, the note docks
// again at its edge), and a fraction beyond the ends of its edge puts the
// item on the nearest edge.
TEST_F(WindowStateRecord, FarOffCoordinatesAreBoundToTheScreens) {
    struct Case {
        const char* json;
        // False where a floating note's centre was off the screens, although the record says true:
        // the note docks. Expanded must follow, so the same value is checked for both.
        bool detached;
        // Each axis is bound on its own to x from -1280 to 1440 and y from 0 to 1200: (2000, 500)
        // becomes (1440, 500), with y untouched.
        Point headerPosition;
        // The coordinate that is far off decides the edge and the other is moved off the corner: x
        // of 3e38 with y of 0 goes to the right edge at 0.001, not to the bottom edge.
        Point location;
        bool dirty;
    } const cases[] = {
        {R"({"detached":true,"headerPositionX":3e38,"headerPositionY":500,"locationX":0.5,"locationY":0})",
         false,
         {1440, 500},
         {0.5, 0},
         true},
        {R"({"detached":true,"headerPositionX":100,"headerPositionY":-3e38,"locationX":1,"locationY":0.5})",
         false,
         {100, 0},
         {1, 0.5},
         true},
        {R"({"detached":true,"headerPositionX":2000,"headerPositionY":500,"locationX":0.5,"locationY":1})",
         false,
         {1440, 500},
         {0.5, 1},
         true},
        // On the second screen, above the primary one: kept as it is.
        {R"({"detached":true,"headerPositionX":-1000,"headerPositionY":1100,"locationX":0.5,"locationY":0})",
         true,
         {-1000, 1100},
         {0.5, 0},
         false},
        // A closed tab does not use the centre until it opens: kept inside quietly.
        {R"({"headerPositionX":3e38,"headerPositionY":3e38,"locationX":0.5,"locationY":0})",
         false,
         {1440, 1200},
         {0.5, 0},
         false},
        {R"({"headerPositionX":10,"headerPositionY":10,"locationX":0,"locationY":3e38})",
         false,
         {10, 10},
         {0.001, 1},
         true},
        {R"({"headerPositionX":10,"headerPositionY":10,"locationX":3e38,"locationY":0})",
         false,
         {10, 10},
         {1, 0.001},
         true},
        {R"({"headerPositionX":10,"headerPositionY":10,"locationX":-3e38,"locationY":1})",
         false,
         {10, 10},
         {0, 0.999},
         true},
    };
    for (const Case& c : cases) {
        // Adds the record to every failure message in this round, so the checks below need not
        // name it.
        SCOPED_TRACE(c.json);
        auto m = read(c.json);
        EXPECT_EQ(m->isDetached(), c.detached);
        EXPECT_EQ(m->isExpanded(), c.detached);
        EXPECT_EQ(m->headerPosition(), c.headerPosition);
        EXPECT_NEAR(m->location().x, c.location.x, 1e-9);
        EXPECT_NEAR(m->location().y, c.location.y, 1e-9);
        EXPECT_EQ(m->isDirty(), c.dirty);
        // The tab lands on the screens, as a window frame can hold it.
        const Point o = m->headerOrigin();
        // The limits are wider than the screens themselves because the origin is a corner of the
        // tab and not its centre, so it may lie a little outside.
        EXPECT_TRUE(o.x > -1400 && o.x < 1500 && o.y > -100 && o.y < 1300) << o.x << "," << o.y;
    }
}

// ---------------------------------------------------------------- JSONTestSuite

TEST_F(WindowStateRecord, JsonTestSuiteRefusalsLeaveTheModelAsItWas) {
    // Has to come before the folder is listed: where the shared fixtures are absent, the check for
    // an empty list would fail instead of skipping.
    SKIP_WITHOUT_SHARED_FIXTURES("json");
    const QDir dir(testing_support::sharedFixturesDir() + "/json");
    // In this suite the names starting with n_ mark texts a parser must refuse, and those starting
    // with y_ mark texts it must accept.
    const QStringList names = dir.entryList({"n_*.json"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty());
    // One model serves all the files, since a refusal must leave it as it was. If one file does
    // change it, the files after it fail as well, so the first failure is the one to look at.
    auto m = busyModel();
    const Snapshot before = snapshot(*m);
    platform::LogCapture log;
    for (const QString& name : names) {
        m->loadFromJsonString(QString::fromUtf8(testing_support::readFile(dir.filePath(name))));
        EXPECT_TRUE(snapshot(*m) == before) << name.toStdString();
    }
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(" | ").toStdString();
}

TEST_F(WindowStateRecord, JsonTestSuiteObjectsAreRead) {
    SKIP_WITHOUT_SHARED_FIXTURES("json");
    const QDir dir(testing_support::sharedFixturesDir() + "/json");
    QStringList objects;
    for (const QString& name : dir.entryList({"y_*.json"}, QDir::Files, QDir::Name)) {
        const QByteArray bytes = testing_support::readFile(dir.filePath(name));
        // Parsed separately from the read below, to make sure the text is accepted and to learn
        // what kind of value it holds.
        const std::optional<QVariant> value = DataModelJSON::parse(bytes);
        ASSERT_TRUE(value.has_value()) << name.toStdString();
        // Accepted texts may also be arrays or single values, which the reader leaves aside; those
        // say nothing about reading a record.
        if (value->metaType().id() != QMetaType::QVariantMap) continue;
        objects << name;
        // Read as a record, an object with none of our members gives the empty record's state.
        auto m = busyModel();
        m->loadFromJsonString(QString::fromUtf8(bytes));
        // The busy model was 400 by 500 and detached, so these two values can come only from the
        // object having been read with its members missing.
        EXPECT_EQ(m->windowSize(), (Size{170, 170})) << name.toStdString();
        EXPECT_FALSE(m->isDetached()) << name.toStdString();
    }
    // Without at least one object the loop would have passed over every file and checked no record
    // at all.
    EXPECT_FALSE(objects.isEmpty());
}

} // namespace
