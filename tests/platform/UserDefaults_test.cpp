/*
 * Exercises UserDefaults, a key-value store kept in a property list file, from its typed reads and
 * writes to what ends up on disk. Each test opens a store on a path inside an isolated config
 * folder. Where persistence matters, a second object on the same path is created, so its answers
 * come from the file and not from the first object's memory. Other tests plant a file before
 * opening the store, to see how binary, damaged or wrongly shaped content is met, with LogCapture
 * counting the lines reported.
 */
#include "TestEnvironment.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>

using platform::UserDefaults;
using testing_support::IsolatedTest;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

class UserDefaultsTest : public IsolatedTest {
protected:
    QString path() const { return xdg_->configHome() + "/Quiver/Quiver.plist"; }
};

TEST_F(UserDefaultsTest, AbsentIsDistinctFromNoAndZero) {
    UserDefaults d(path());
    // For a missing key the typed reads give false, zero, null or empty, the same as some stored
    // values would. Only hasKey() and objectForKey() tell the two apart, which is why the stored
    // false and 0 below are checked through them.
    EXPECT_FALSE(d.hasKey("k"));
    EXPECT_FALSE(d.objectForKey("k").isValid());
    EXPECT_FALSE(d.boolForKey("k"));
    EXPECT_EQ(d.integerForKey("k"), 0);
    EXPECT_EQ(d.doubleForKey("k"), 0.0);
    EXPECT_TRUE(d.stringForKey("k").isNull());
    EXPECT_TRUE(d.dataForKey("k").isNull());
    EXPECT_TRUE(d.arrayForKey("k").isEmpty());
    EXPECT_TRUE(d.dictionaryForKey("k").isEmpty());

    d.setBool(false, "no");
    d.setInteger(0, "zero");
    EXPECT_TRUE(d.hasKey("no"));
    EXPECT_TRUE(d.hasKey("zero"));
    EXPECT_TRUE(d.objectForKey("no").isValid());
    EXPECT_EQ(d.objectForKey("no").typeId(), QMetaType::Bool);
    EXPECT_EQ(d.objectForKey("zero").typeId(), QMetaType::LongLong);
    EXPECT_FALSE(d.boolForKey("no"));
    EXPECT_EQ(d.integerForKey("zero"), 0);
}

TEST_F(UserDefaultsTest, ValuesAreKeptInTheirTypes) {
    UserDefaults d(path());
    // Values are normalised when stored: int widens to LongLong, float to Double, and a string
    // list becomes a variant list. Code that looks at typeId() must expect the wider type, not the
    // one passed in.
    d.setObject(QVariant(int(7)), "int");
    d.setObject(QVariant(float(0.5f)), "float");
    d.setObject(QVariant(QStringList{"a", "b"}), "list");
    EXPECT_EQ(d.objectForKey("int").typeId(), QMetaType::LongLong);
    EXPECT_EQ(d.objectForKey("float").typeId(), QMetaType::Double);
    EXPECT_EQ(d.objectForKey("list").typeId(), QMetaType::QVariantList);
    EXPECT_EQ(d.stringArrayForKey("list"), (QStringList{"a", "b"}));
}

// One row holds a stored value and the answer each typed read must give for it. The name labels a
// failing row, and a null asString differs from "": the first expects a null string, the second an
// empty one.
struct Conversion {
    const char* name;
    QVariant stored;
    bool asBool;
    qint64 asInteger;
    double asDouble;
    const char* asString; // nullptr: null string
};

TEST_F(UserDefaultsTest, TypedReadsConvertAsThePlatformDoes) {
    // Integers truncate toward zero, so -2.9 gives -2, but the bool of a real tests the real
    // itself: 0.25 is true although its integer is 0. Numeric strings are read from the front,
    // past leading spaces, up to the first character that does not fit: "12abc" gives 12, and
    // "1e3" gives the integer 1 but the double 1000. Words such as "yes" count as true yet have
    // the numeric value 0.
    const Conversion table[] = {
        {"bool YES", QVariant(true), true, 1, 1.0, "1"},
        {"bool NO", QVariant(false), false, 0, 0.0, "0"},
        {"integer 0", QVariant(qint64(0)), false, 0, 0.0, "0"},
        {"integer 5", QVariant(qint64(5)), true, 5, 5.0, "5"},
        {"integer -3", QVariant(qint64(-3)), true, -3, -3.0, "-3"},
        {"real 0.0", QVariant(0.0), false, 0, 0.0, "0"},
        {"real 0.25", QVariant(0.25), true, 0, 0.25, "0.25"},
        {"real 2.9", QVariant(2.9), true, 2, 2.9, "2.9"},
        {"real -2.9", QVariant(-2.9), true, -2, -2.9, "-2.9"},
        {"string YES", QVariant(QString("YES")), true, 0, 0.0, "YES"},
        {"string yes", QVariant(QString("yes")), true, 0, 0.0, "yes"},
        {"string true", QVariant(QString("true")), true, 0, 0.0, "true"},
        {"string TRUE", QVariant(QString("TRUE")), true, 0, 0.0, "TRUE"},
        {"string NO", QVariant(QString("NO")), false, 0, 0.0, "NO"},
        {"string false", QVariant(QString("false")), false, 0, 0.0, "false"},
        {"string 0", QVariant(QString("0")), false, 0, 0.0, "0"},
        {"string 1", QVariant(QString("1")), true, 1, 1.0, "1"},
        {"string 42", QVariant(QString(" 42")), true, 42, 42.0, " 42"},
        {"string -7", QVariant(QString("-7")), true, -7, -7.0, "-7"},
        {"string 3.75", QVariant(QString("3.75")), true, 3, 3.75, "3.75"},
        {"string 1e3", QVariant(QString("1e3")), true, 1, 1000.0, "1e3"},
        {"string 12abc", QVariant(QString("12abc")), true, 12, 12.0, "12abc"},
        {"string abc", QVariant(QString("abc")), false, 0, 0.0, "abc"},
        {"string empty", QVariant(QString("")), false, 0, 0.0, ""},
        {"data", QVariant(QByteArray("1")), false, 0, 0.0, nullptr},
        {"array", QVariant(QVariantList{1}), false, 0, 0.0, nullptr},
        {"dictionary", QVariant(QVariantMap{{"a", 1}}), false, 0, 0.0, nullptr},
    };
    UserDefaults d(path());
    for (const Conversion& c : table) {
        SCOPED_TRACE(c.name);
        // The rows share one key, so each store also replaces a value of another type.
        d.setObject(c.stored, "k");
        EXPECT_EQ(d.boolForKey("k"), c.asBool);
        EXPECT_EQ(d.integerForKey("k"), c.asInteger);
        EXPECT_DOUBLE_EQ(d.doubleForKey("k"), c.asDouble);
        // floatForKey() is held to double precision; a result narrowed to a C++ float would fail
        // for 2.9.
        EXPECT_DOUBLE_EQ(d.floatForKey("k"), c.asDouble);
        if (c.asString) EXPECT_EQ(d.stringForKey("k"), QString::fromUtf8(c.asString));
        else EXPECT_TRUE(d.stringForKey("k").isNull());
    }
}

TEST_F(UserDefaultsTest, ContainerAndDataReadsAnswerOnlyTheirType) {
    UserDefaults d(path());
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end.
    d.setObject(QVariant(QByteArray("\x00\x01", 2)), "data");
    d.setObject(QVariant(QVariantList{QString("a"), qint64(1)}), "mixed");
    d.setObject(QVariant(QVariantMap{{"x", true}}), "dict");
    EXPECT_EQ(d.dataForKey("data"), QByteArray("\x00\x01", 2));
    EXPECT_TRUE(d.dataForKey("dict").isNull());
    EXPECT_EQ(d.arrayForKey("mixed").size(), 2);
    EXPECT_TRUE(d.stringArrayForKey("mixed").isEmpty()); // not all strings
    EXPECT_TRUE(d.arrayForKey("dict").isEmpty());
    EXPECT_EQ(d.dictionaryForKey("dict").value("x"), QVariant(true));
    EXPECT_TRUE(d.dictionaryForKey("data").isEmpty());
}

TEST_F(UserDefaultsTest, RemovalMakesTheKeyAbsent) {
    UserDefaults d(path());
    d.setInteger(3, "k");
    d.removeObject("k");
    EXPECT_FALSE(d.hasKey("k"));
    d.setInteger(3, "k");
    d.setObject(QVariant(), "k"); // an invalid value removes
    EXPECT_FALSE(d.hasKey("k"));
    // Reads the file afresh, so the removal must hold on disk as well as in memory.
    UserDefaults reread(path());
    EXPECT_FALSE(reread.hasKey("k"));
}

TEST_F(UserDefaultsTest, ChangeSignalOnlyOnRealChanges) {
    UserDefaults d(path());
    QStringList spy;
    QObject::connect(&d, &UserDefaults::valueChanged, [&](const QString& key) { spy.append(key); });
    d.setInteger(1, "a");
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0), QString("a"));
    d.setInteger(1, "a");               // same value
    // The int is widened before it is compared, so it equals the stored 1 and no signal follows.
    d.setObject(QVariant(int(1)), "a"); // same value in another integer type
    EXPECT_EQ(spy.count(), 1);
    // Comparison takes in the type as well as the value: 1, true and 1.0 are three different
    // values, so the count goes from 1 to 2 and then 3.
    d.setBool(true, "a"); // a bool is not the integer 1
    EXPECT_EQ(spy.count(), 2);
    d.setDouble(1.0, "a");
    EXPECT_EQ(spy.count(), 3);
    d.setObject(QVariant(QVariantList{1, 2}), "list");
    // Lists are compared by content, so an equal list built anew is silent.
    d.setObject(QVariant(QVariantList{1, 2}), "list");
    EXPECT_EQ(spy.count(), 4);
    d.setObject(QVariant(QVariantList{1, 3}), "list");
    EXPECT_EQ(spy.count(), 5);
    d.removeObject("missing"); // nothing to remove
    EXPECT_EQ(spy.count(), 5);
    d.removeObject("a");
    ASSERT_EQ(spy.count(), 6);
    EXPECT_EQ(spy.at(5), QString("a"));
}

TEST_F(UserDefaultsTest, PersistenceRoundTripOfEveryType) {
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 14, 15), Qt::UTC);
    {
        // This object is gone before the file is read back, so the values checked below come from
        // the file alone.
        UserDefaults d(path());
        d.setBool(true, "bool");
        d.setBool(false, "boolNo");
        d.setInteger(-42, "int");
        // This is 2^53 + 1, which a double cannot hold; a trip through floating point would return
        // a number one lower.
        d.setInteger(Q_INT64_C(9007199254740993), "bigInt");
        d.setDouble(0.1, "real");
        // Quotes, angle brackets, an ampersand and non-ASCII letters have to survive being written
        // as XML text.
        d.setObject(QString("Grüße \"quoted\" <&>"), "string");
        d.setObject(QByteArray("\x00\xff\x10", 3), "data");
        d.setObject(when, "date");
        d.setObject(QVariantList{QString("a"), qint64(2), QVariantMap{{"n", false}}}, "array");
        d.setObject(QVariantMap{{"inner", QVariantList{1.5}}, {"s", QString("t")}}, "dict");
    }
    const QString p = path();
    ASSERT_TRUE(QFileInfo::exists(p));
    EXPECT_TRUE(readFile(p).startsWith("<?xml"));
    UserDefaults d(p);
    EXPECT_EQ(d.objectForKey("bool"), QVariant(true));
    EXPECT_EQ(d.objectForKey("boolNo").typeId(), QMetaType::Bool);
    EXPECT_FALSE(d.boolForKey("boolNo"));
    EXPECT_EQ(d.objectForKey("int").typeId(), QMetaType::LongLong);
    EXPECT_EQ(d.integerForKey("int"), -42);
    EXPECT_EQ(d.integerForKey("bigInt"), Q_INT64_C(9007199254740993));
    EXPECT_EQ(d.objectForKey("real").typeId(), QMetaType::Double);
    EXPECT_EQ(d.doubleForKey("real"), 0.1);
    EXPECT_EQ(d.stringForKey("string"), QString("Grüße \"quoted\" <&>"));
    EXPECT_EQ(d.dataForKey("data"), QByteArray("\x00\xff\x10", 3));
    EXPECT_EQ(d.objectForKey("date").toDateTime(), when);
    const QVariantList array = d.arrayForKey("array");
    ASSERT_EQ(array.size(), 3);
    EXPECT_EQ(array[1], QVariant(qint64(2)));
    // The type must survive inside nested containers too: a false in a dictionary in an array
    // comes back as a bool, not as 0.
    EXPECT_EQ(array[2].toMap().value("n").typeId(), QMetaType::Bool);
    EXPECT_EQ(d.dictionaryForKey("dict").value("inner").toList().value(0).toDouble(), 1.5);
    EXPECT_EQ(d.allKeys().size(), 10);
}

// Values set while saves are held are read at once and written once, when
// the last hold ends; a hold over no change writes nothing.
TEST_F(UserDefaultsTest, HeldSavesAreWrittenOnceWhenTheLastHoldEnds) {
    UserDefaults d(path());
    d.setInteger(1, "size");
    const QByteArray before = readFile(path());
    {
        UserDefaults::SaveHold outer(d);
        {
            UserDefaults::SaveHold inner(d);
            d.setInteger(2, "size");
        }
        d.setInteger(3, "size");
        EXPECT_EQ(d.integerForKey("size"), 3);
        // The inner hold has already ended, but the outer one still keeps the file at size 1 while
        // reads from memory give 3.
        EXPECT_EQ(readFile(path()), before);
    }
    EXPECT_EQ(UserDefaults(path()).integerForKey("size"), 3);

    const QByteArray after = readFile(path());
    // With the file gone, any write by the idle hold would create it again and be noticed. The
    // saved bytes are put back afterwards for the last part.
    QFile::remove(path());
    { UserDefaults::SaveHold idle(d); }
    EXPECT_FALSE(QFileInfo::exists(path())) << "nothing changed, nothing written";
    writeFile(path(), after);

    // Saving now is not held back.
    UserDefaults::SaveHold held(d);
    d.setInteger(4, "size");
    // An explicit synchronize() writes even though the hold lasts until the end of the test.
    EXPECT_TRUE(d.synchronize());
    EXPECT_EQ(UserDefaults(path()).integerForKey("size"), 4);
}

TEST_F(UserDefaultsTest, FileIsPrivateAndFolderIsCreated) {
    EXPECT_FALSE(QDir(xdg_->configHome() + "/Quiver").exists());
    UserDefaults d(path());
    d.setBool(true, "x");
    EXPECT_TRUE(d.synchronize());
    const QFileInfo info(path());
    ASSERT_TRUE(info.exists());
    // The mask keeps only the read and write bits of group and others, and the result must be
    // empty; execute bits are not looked at.
    EXPECT_EQ(info.permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    EXPECT_TRUE(info.permissions() & QFileDevice::ReadOwner);
    EXPECT_TRUE(info.permissions() & QFileDevice::WriteOwner);
    // No temporary files are left beside it.
    EXPECT_EQ(QDir(info.absolutePath()).entryList(QDir::Files), QStringList{"Quiver.plist"});
}

TEST_F(UserDefaultsTest, StandardDefaultsLiveInTheConfigFolder) {
    UserDefaults& d = UserDefaults::standardUserDefaults();
    EXPECT_EQ(d.filePath(), platform::configFolder() + "/Quiver.plist");
    EXPECT_EQ(d.filePath(), path());
    EXPECT_EQ(&d, &UserDefaults::standardUserDefaults());
    d.setObject(QString("v"), "k");
    // The value is read through a new call and not through d, since that reference may no longer
    // be valid after the reset.
    UserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("k"), QString("v"));
}

TEST_F(UserDefaultsTest, UnreadableFileIsReportedAndKeptAside) {
    const QByteArray garbage("this is not a property list \x01\x02");
    ASSERT_TRUE(writeFile(path(), garbage));
    // The capture has to exist before the store is opened, because the constructor reads the file
    // and reports the failure.
    platform::LogCapture log;
    UserDefaults d(path());
    EXPECT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.contains("Quiver.plist"));
    EXPECT_TRUE(d.allKeys().isEmpty());
    // Nothing is touched until the first write.
    EXPECT_EQ(readFile(path()), garbage);

    // The first write moves the unreadable file aside before the new one takes its name, so the
    // old bytes are kept. The name is looked up by pattern because its ending is not fixed here.
    d.setBool(true, "fresh");
    EXPECT_EQ(log.lines().size(), 1); // one line in all
    const QStringList aside =
        QDir(QFileInfo(path()).absolutePath()).entryList(QStringList{"Quiver.plist.unreadable-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(QFileInfo(path()).absolutePath() + "/" + aside[0]), garbage);
    UserDefaults reread(path());
    EXPECT_TRUE(reread.boolForKey("fresh"));
    EXPECT_EQ(reread.allKeys(), QStringList{"fresh"});

    // Later writes do not move the good file away.
    d.setBool(false, "fresh");
    EXPECT_EQ(
        QDir(QFileInfo(path()).absolutePath()).entryList(QStringList{"Quiver.plist.unreadable-*"}, QDir::Files).size(),
        1);
}

TEST_F(UserDefaultsTest, PropertyListThatIsNotADictionaryIsUnreadable) {
    // The XML itself is well formed, but its top level is an array and so offers no keys. It is
    // treated like damaged content: one log line, an empty store, and the file set aside at the
    // first write.
    ASSERT_TRUE(writeFile(path(), platform::writeXmlPropertyList(QVariantList{1, 2})));
    platform::LogCapture log;
    UserDefaults d(path());
    EXPECT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(d.allKeys().isEmpty());
    d.setInteger(1, "x");
    EXPECT_EQ(
        QDir(QFileInfo(path()).absolutePath()).entryList(QStringList{"Quiver.plist.unreadable-*"}, QDir::Files).size(),
        1);
}

TEST_F(UserDefaultsTest, ReadsABinarySettingsFile) {
    // Stores save as XML, as the round-trip test shows, but must also accept the binary form when
    // loading.
    ASSERT_TRUE(writeFile(path(), platform::writeBinaryPropertyList(QVariantMap{{"b", true}, {"n", 3}})));
    UserDefaults d(path());
    EXPECT_TRUE(d.boolForKey("b"));
    EXPECT_EQ(d.integerForKey("n"), 3);
}

TEST_F(UserDefaultsTest, ValueWithoutPropertyListFormIsRefused) {
    UserDefaults d(path());
    platform::LogCapture log;
    int spy = 0;
    QObject::connect(&d, &UserDefaults::valueChanged, [&] { ++spy; });
    // A QPoint has no property list equivalent. The value is turned away before it is stored, so
    // there is no key and no signal, only one log line.
    d.setObject(QVariant::fromValue(QPoint(1, 2)), "p");
    EXPECT_FALSE(d.hasKey("p"));
    EXPECT_EQ(spy, 0);
    EXPECT_EQ(log.lines().size(), 1);
}

} // namespace
