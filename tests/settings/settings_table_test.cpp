/*
 * Checks the settings table from two sides: the shipped defaults list is held against the table's
 * rows, and the typed accessors are run against the store to see the rows applied. The first two
 * tests only look things up. The SettingsAccess tests write to the store, and compare what an
 * accessor returns with what the store then holds, because a read may itself replace a stored
 * value.
 */
#include "TestEnvironment.h"

#include "settings/Settings.h"
#include "platform/UserDefaults.h"
#include "platform/PropertyList.h"
#include "platform/Resources.h"

#include <QMetaType>

namespace {

// The match is exact, with no conversion: a whole number shipped for a Float row arrives as
// LongLong and is refused, and a BoolAsInteger row must ship a real boolean.
bool storedAs(const QVariant& value, SettingType type) {
    switch (type) {
    case SettingType::Bool:
    case SettingType::BoolAsInteger: return value.typeId() == QMetaType::Bool;
    case SettingType::Integer: return value.typeId() == QMetaType::LongLong;
    case SettingType::Float: return value.typeId() == QMetaType::Double;
    case SettingType::String: return value.typeId() == QMetaType::QString;
    case SettingType::Array: return value.typeId() == QMetaType::QVariantList;
    case SettingType::Dictionary: return value.typeId() == QMetaType::QVariantMap;
    case SettingType::Data: return value.typeId() == QMetaType::QByteArray;
    }
    return false;
}

// A misspelt key or a value of the wrong kind in the shipped defaults list
// would be installed and then never read.
TEST(SettingsTable, EveryShippedDefaultIsAKnownKeyOfItsType) {
    const QString list = platform::pathForResource("UserDefaults-QVR", "plist");
    ASSERT_FALSE(list.isEmpty()) << "the defaults list is not among the resources";
    const QVariantMap shipped = platform::readPropertyListFile(list).toMap();
    // A list that cannot be read as a dictionary gives an empty map, and the loop below would then
    // pass without checking anything.
    ASSERT_FALSE(shipped.isEmpty());
    for (auto it = shipped.cbegin(); it != shipped.cend(); ++it) {
        const SettingKey* row = settings::rowFor(it.key());
        // Fatal, because row is dereferenced next. A wrong type is only recorded, so one run can
        // report several.
        ASSERT_NE(row, nullptr) << it.key().toStdString() << " is no key of the settings table";
        EXPECT_TRUE(storedAs(it.value(), row->type))
            << it.key().toStdString() << " is shipped as " << it.value().typeName();
    }
}

TEST(SettingsTable, PatternKeysAreFormedAsStored) {
    EXPECT_EQ(Settings::edgeClickWindowKey(0), "KXEdgeClickWindow-0");
    EXPECT_EQ(Settings::edgeClickWindowKey(12), "KXEdgeClickWindow-12");
    EXPECT_EQ(Settings::shortcutKey(4), "KXShortcut-4");
    EXPECT_EQ(Settings::preferenceAlertKey("QVRFirstCreationWarning"), "PreferenceAlert_QVRFirstCreationWarning");
}

// Every typed read applies its key's row of the table: the fallback of a key
// without a value, the type's conversion, and the range of a number.
struct ReadCase {
    const char* name;
    const char* key;
    QVariant stored; // invalid: no value
    // Its type also picks the accessor, so the literal matters: qint64(1) calls integerValue, 1.0
    // floatValue, true boolValue, and text stringValue.
    QVariant read;
    QVariant storedAfter; // invalid: as stored
};

class SettingsAccess : public testing_support::IsolatedTest {};

TEST_F(SettingsAccess, TypedReadsFollowTheTable) {
    // The size rows show that a read outside the range does not go to the nearest bound: -3 reads
    // 100 just as 101 does, and the 100 replaces the stored value. An absent size reads 0 and
    // stays absent, and the text "60" reads 60 but stays text.
    const ReadCase cases[] = {
        {"absent size reads 0", Settings::HeaderWindowSize, QVariant(), qint64(0), QVariant()},
        {"size in range", Settings::HeaderWindowSize, qint64(37), qint64(37), QVariant()},
        {"size at the top", Settings::HeaderWindowSize, qint64(100), qint64(100), QVariant()},
        {"size over the range is reset", Settings::HeaderWindowSize, qint64(101), qint64(100), qint64(100)},
        {"negative size is reset", Settings::HeaderWindowSize, qint64(-3), qint64(100), qint64(100)},
        {"size stored as text", Settings::HeaderWindowSize, QString("60"), qint64(60), QVariant()},
        {"absent zoom reads its fallback", Settings::ZoomTextView_DefaultZoomFactor, QVariant(), 1.0, QVariant()},
        {"float on top stored as a number", Settings::KXFloatOnTop, qint64(2), true, QVariant()},
        {"float on top stored as NO", Settings::KXFloatOnTop, false, false, QVariant()},
        {"absent float on top", Settings::KXFloatOnTop, QVariant(), false, QVariant()},
        {"a bool stored as a number", Settings::KXAutoHide, qint64(1), true, QVariant()},
        {"a speed", Settings::KXFoldAnimationSpeed, 0.25, 0.25, QVariant()},
        {"absent sizes of new windows", Settings::DataModelWindowSize, QVariant(), QString("{260, 347}"), QVariant()},
        {"a key outside the table", "SomeoneElsesKey", qint64(-5), qint64(-5), QVariant()},
    };
    auto& store = settings::store();
    for (const ReadCase& c : cases) {
        const QString key = QString::fromLatin1(c.key);
        // The cases share one store and repeat keys, so each sets or clears its key first;
        // otherwise the 100 left by an earlier reset would be read as the next case's value.
        if (c.stored.isValid()) store.setObject(c.stored, key);
        else store.removeObject(key);
        QVariant read;
        switch (c.read.typeId()) {
        case QMetaType::Bool: read = settings::boolValue(key); break;
        case QMetaType::LongLong: read = settings::integerValue(key); break;
        case QMetaType::Double: read = settings::floatValue(key); break;
        default: read = settings::stringValue(key); break;
        }
        EXPECT_EQ(read, c.read) << c.name;
        // Looks at the raw object. For an absent key both sides are invalid, so this also proves
        // that a fallback is returned without being stored.
        EXPECT_EQ(store.objectForKey(key), c.storedAfter.isValid() ? c.storedAfter : c.stored) << c.name;
    }
}

TEST_F(SettingsAccess, NumbersAreStoredWithinTheirRange) {
    settings::setInteger(QLatin1String(Settings::HeaderWindowSize), 250);
    // Read back from the store, not with settings::integerValue, whose own range handling could
    // hide a number stored unbounded.
    EXPECT_EQ(settings::store().integerForKey(QLatin1String(Settings::HeaderWindowSize)), 100);
    // A write goes to the nearest bound, here -4 to 0, unlike the negative size in the reads
    // above.
    settings::setInteger(QLatin1String(Settings::QVRIconSize), -4);
    EXPECT_EQ(settings::store().integerForKey(QLatin1String(Settings::QVRIconSize)), 0);
    settings::setInteger(QLatin1String(Settings::QVRIconSize), 72);
    EXPECT_EQ(settings::store().integerForKey(QLatin1String(Settings::QVRIconSize)), 72);
    settings::setFloat(QLatin1String(Settings::KXFoldAnimationSpeed), -1.5); // no range: as given
    EXPECT_EQ(settings::store().doubleForKey(QLatin1String(Settings::KXFoldAnimationSpeed)), -1.5);
}

} // namespace
