#include "TestEnvironment.h"

#include "settings/SettingsKeys.h"
#include "platform/PropertyList.h"
#include "platform/Resources.h"

#include <QMetaType>

namespace {

// The row of the settings table that names a key: exact names, or the
// per-screen, per-shortcut and per-alert patterns by their fixed start.
const SettingKey* rowFor(const QString& key) {
    for (const SettingKey& row : kSettingsTable) {
        const QString name = QString::fromLatin1(row.name);
        const qsizetype pattern = name.indexOf(QLatin1Char('%'));
        if (pattern < 0 ? key == name : key.startsWith(name.left(pattern))) return &row;
    }
    return nullptr;
}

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
    ASSERT_FALSE(shipped.isEmpty());
    for (auto it = shipped.cbegin(); it != shipped.cend(); ++it) {
        const SettingKey* row = rowFor(it.key());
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

} // namespace
