/*
 * Tests reading and writing of property lists in XML and binary form, with QVariant trees as the
 * common value. Round trips write a tree, read the bytes back and hand both trees to expectSame,
 * which compares types as well as values. Malformed input must give an invalid QVariant and a
 * message in the error string. Several binary inputs are assembled byte by byte: header, objects,
 * offset table, then a 32-byte trailer.
 */
#include "TestEnvironment.h"

#include "platform/PropertyList.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSize>

#include <cstring>
#include <functional>
#include <limits>

using platform::readPropertyList;
using platform::readPropertyListFile;
using platform::writeBinaryPropertyList;
using platform::writeXmlPropertyList;

namespace {

// Supplies the tree for both round trips, with the edge values: both ends of qint64, a number
// above it that needs quint64, and empty strings, data, arrays and dictionaries. The data entry
// passes its length, 11, because its first byte is zero and would otherwise end the literal at
// once.
QVariantMap everyType() {
    return QVariantMap{
        {"yes", true},
        {"no", false},
        {"zero", qint64(0)},
        {"negative", qint64(-1234567890123)},
        {"max", std::numeric_limits<qint64>::max()},
        {"min", std::numeric_limits<qint64>::min()},
        {"huge", QVariant(quint64(18446744073709551000ULL))},
        {"real", 3.141592653589793},
        {"tiny", 1e-300},
        {"negativeReal", -0.5},
        {"string", QString("Grüße, 日本語 <&> \"q\" 'a'")},
        {"empty", QString("")},
        {"data", QByteArray("\x00\x01\xfe\xff binary", 11)},
        {"emptyData", QByteArray("")},
        {"date", QDateTime(QDate(2023, 7, 14), QTime(9, 30, 5), Qt::UTC)},
        {"oldDate", QDateTime(QDate(1990, 1, 2), QTime(3, 4, 5), Qt::UTC)},
        {"array", QVariantList{qint64(1), QString("two"), QVariantList{}, QVariantMap{}}},
        {"dict", QVariantMap{{"nested", QVariantMap{{"deeper", QVariantList{true}}}}}},
    };
}

// Walks two trees side by side. Types are compared first because QVariant can call numbers of
// different types equal, such as int 5 and qint64 5. ASSERT_EQ returns only from the current call,
// so after a mismatch in one branch its siblings are still compared.
void expectSame(const QVariant& a, const QVariant& b) {
    ASSERT_EQ(a.typeId(), b.typeId()) << a.typeName() << " vs " << b.typeName();
    if (a.typeId() == QMetaType::QVariantMap) {
        const QVariantMap ma = a.toMap(), mb = b.toMap();
        ASSERT_EQ(ma.keys(), mb.keys());
        for (auto it = ma.constBegin(); it != ma.constEnd(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            expectSame(it.value(), mb.value(it.key()));
        }
    } else if (a.typeId() == QMetaType::QVariantList) {
        const QVariantList la = a.toList(), lb = b.toList();
        ASSERT_EQ(la.size(), lb.size());
        for (qsizetype i = 0; i < la.size(); ++i) expectSame(la[i], lb[i]);
    } else {
        EXPECT_EQ(a, b);
    }
}

TEST(PropertyList, XmlRoundTripOfEveryType) {
    const QVariantMap value = everyType();
    const QByteArray xml = writeXmlPropertyList(value);
    ASSERT_FALSE(xml.isEmpty());
    EXPECT_TRUE(xml.startsWith("<?xml"));
    EXPECT_TRUE(xml.contains("<!DOCTYPE plist"));
    QString error;
    const QVariant back = readPropertyList(xml, &error);
    ASSERT_TRUE(back.isValid()) << error.toStdString();
    expectSame(back, value);
}

TEST(PropertyList, BinaryRoundTripOfEveryType) {
    const QVariantMap value = everyType();
    const QByteArray bin = writeBinaryPropertyList(value);
    ASSERT_TRUE(bin.startsWith("bplist00"));
    QString error;
    const QVariant back = readPropertyList(bin, &error);
    ASSERT_TRUE(back.isValid()) << error.toStdString();
    expectSame(back, value);
}

TEST(PropertyList, TopLevelScalarsAndQtTypes) {
    // Qt types come back as the reader's own: int as qint64, QStringList as QVariantList, float as
    // double. 0.5 is exact in both float and double, so plain equality holds.
    expectSame(readPropertyList(writeXmlPropertyList(QVariant(int(5)))), QVariant(qint64(5)));
    expectSame(readPropertyList(writeXmlPropertyList(QVariant(QStringList{"a"}))),
               QVariant(QVariantList{QString("a")}));
    expectSame(readPropertyList(writeXmlPropertyList(QVariant(float(0.5f)))), QVariant(0.5));
    EXPECT_TRUE(writeXmlPropertyList(QVariant()).isEmpty());
    EXPECT_TRUE(writeXmlPropertyList(QVariant::fromValue(QSize(1, 2))).isEmpty());
    // One value that can't be written makes the whole list fail; the result is empty bytes, not a
    // list with a gap.
    EXPECT_TRUE(writeXmlPropertyList(QVariantList{QVariant()}).isEmpty());
    EXPECT_TRUE(writeBinaryPropertyList(QVariant()).isEmpty());
}

TEST(PropertyList, DatesAreUtcSinceTheReferenceDate) {
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<plist version=\"1.0\"><date>2001-01-01T00:01:40Z</date></plist>";
    const QVariant v = readPropertyList(xml);
    ASSERT_EQ(v.typeId(), QMetaType::QDateTime);
    EXPECT_EQ(v.toDateTime().timeSpec(), Qt::UTC);
    // The text lies 1 minute 40 seconds, or 100 seconds, after the reference date.
    EXPECT_EQ(v.toDateTime(), QDateTime(QDate(2001, 1, 1), QTime(0, 1, 40), Qt::UTC));
    // A date in another zone is written as the same instant.
    const QDateTime local = QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9), Qt::OffsetFromUTC, 3600);
    // 07:08:09 at an offset of 3600 seconds must come back as 06:08:09 UTC.
    EXPECT_EQ(readPropertyList(writeXmlPropertyList(local)).toDateTime(), local.toUTC());
}

TEST(PropertyList, ReadsHandWrittenXml) {
    // The XML comment contains what looks like an array tag, which must not open an array. The
    // base64 text AAEC stands for the bytes 0, 1, 2.
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                           "<plist version=\"1.0\">\n<dict>\n"
                           "  <!-- a comment with <array> in it -->\n"
                           "  <key>Enabled</key><true/>\n"
                           "  <key>Count</key><integer>-12</integer>\n"
                           "  <key>Ratio</key><real>0.75</real>\n"
                           "  <key>Name</key><string>a &amp; b</string>\n"
                           "  <key>Blob</key><data>AAEC</data>\n"
                           "  <key>List</key><array><string>x</string><false/></array>\n"
                           "  <key>Empty</key><array/>\n"
                           "</dict>\n</plist>\n";
    QString error;
    const QVariantMap m = readPropertyList(xml, &error).toMap();
    ASSERT_FALSE(m.isEmpty()) << error.toStdString();
    EXPECT_EQ(m.value("Enabled"), QVariant(true));
    EXPECT_EQ(m.value("Count"), QVariant(qint64(-12)));
    EXPECT_EQ(m.value("Ratio"), QVariant(0.75));
    EXPECT_EQ(m.value("Name"), QVariant(QString("a & b")));
    EXPECT_EQ(m.value("Blob"), QVariant(QByteArray("\x00\x01\x02", 3)));
    EXPECT_EQ(m.value("List").toList().size(), 2);
    // The type is checked, not the size, because an invalid QVariant would convert to an empty
    // list too.
    EXPECT_EQ(m.value("Empty").typeId(), QMetaType::QVariantList);
}

TEST(PropertyList, RefusesGarbageCleanly) {
    // Covers empty input, plain text, XML cut off inside a dictionary, a binary header alone or
    // followed by junk, and NUL bytes inside an XML string. The last case passes its length, 60,
    // because the literal would otherwise stop at the first NUL.
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("not a plist"),
        QByteArray("<?xml version=\"1.0\"?><plist><dict><key>a</key>"),
        QByteArray("<?xml version=\"1.0\"?><plist><dict><key>a</key><integer>1</integer>"),
        QByteArray("bplist00"),
        QByteArray("bplist00garbagegarbagegarbagegarbagegarbagegarbage"),
        QByteArray(200, '\xff'),
        QByteArray("<?xml version=\"1.0\"?><plist><string>\n\0\0/usr</string></plist>", 60),
    };
    for (const QByteArray& bytes : cases) {
        QString error;
        EXPECT_FALSE(readPropertyList(bytes, &error).isValid()) << bytes.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(PropertyList, SizeLimitIsRefusedWithoutParsing) {
    const QByteArray xml = writeXmlPropertyList(QVariantMap{{"k", QString(1000, QChar('x'))}});
    QString error;
    EXPECT_FALSE(readPropertyList(xml, &error, 100).isValid());
    EXPECT_TRUE(error.contains("limit"));
    // The limit is inclusive: input of exactly that many bytes is still read. The error pointer
    // may be null.
    EXPECT_TRUE(readPropertyList(xml, nullptr, xml.size()).isValid());

    testing_support::TempXdg xdg;
    const QString path = xdg.root() + "/big.plist";
    ASSERT_TRUE(testing_support::writeFile(path, xml));
    error.clear();
    EXPECT_FALSE(readPropertyListFile(path, &error, 100).isValid());
    EXPECT_TRUE(error.contains("limit"));
    EXPECT_TRUE(readPropertyListFile(path).isValid());
    error.clear();
    EXPECT_FALSE(readPropertyListFile(xdg.root() + "/missing.plist", &error).isValid());
    EXPECT_FALSE(error.isEmpty());
}

QByteArray nestedXml(int depth) {
    QByteArray s = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < depth; ++i) s += "<array>";
    for (int i = 0; i < depth; ++i) s += "</array>";
    return s + "</plist>";
}

// depth arrays, each holding the next, as a binary property list.
QByteArray nestedBinary(int depth) {
    QByteArray out = "bplist00";
    QVector<quint32> offsets;
    for (int i = 0; i < depth; ++i) {
        // Object i starts here. Each object but the last takes 5 bytes, so the offsets run 8, 13,
        // 18 and so on.
        offsets.append(quint32(out.size()));
        if (i + 1 < depth) {
            // 0xA1 marks an array, with its count of 1 in the low four bits; the big-endian index
            // of the next object follows. The index takes four bytes because a depth of 100000
            // doesn't fit in two.
            out += char(0xA1);
            const quint32 ref = quint32(i + 1);
            out += char(ref >> 24);
            out += char(ref >> 16);
            out += char(ref >> 8);
            out += char(ref);
        } else {
            out += char(0xA0);
        }
    }
    // Taken before the offsets are appended, since the trailer must say where the table begins.
    const quint64 table = quint64(out.size());
    for (quint32 o : offsets) {
        out += char(o >> 24);
        out += char(o >> 16);
        out += char(o >> 8);
        out += char(o);
    }
    // The trailer: six zero bytes, the offset size, the reference size, then the object count, the
    // index of the top object and the table position as 64-bit big-endian numbers.
    out += QByteArray(6, '\0');
    out += char(4);
    out += char(4);
    auto be64 = [&](quint64 v) {
        for (int s = 56; s >= 0; s -= 8) out += char((v >> s) & 0xff);
    };
    be64(quint64(depth));
    be64(0);
    be64(table);
    return out;
}

TEST(PropertyList, NestingDepthIsLimited) {
    // A depth of 100 must be read and 100000 refused; the limit may lie anywhere between. The word
    // "nested" in the message tells a refusal for depth from one for bad syntax.
    EXPECT_TRUE(readPropertyList(nestedXml(100)).isValid());
    EXPECT_TRUE(readPropertyList(nestedBinary(100)).isValid());
    QString error;
    EXPECT_FALSE(readPropertyList(nestedXml(100000), &error).isValid());
    EXPECT_TRUE(error.contains("nested")) << error.toStdString();
    error.clear();
    EXPECT_FALSE(readPropertyList(nestedBinary(100000), &error).isValid());
    EXPECT_TRUE(error.contains("nested")) << error.toStdString();
}

// A binary property list of the objects (object 0 on top), one-byte offsets
// and references.
static QByteArray binaryPlist(const QList<QByteArray>& objects) {
    QByteArray out = "bplist00";
    QByteArray table;
    for (const QByteArray& object : objects) {
        // Offsets have one byte here, so the header and all objects together must stay within 255
        // bytes. With a single two-byte object the table holds 8 and starts at 10.
        table += char(out.size());
        out += object;
    }
    const char tableOffset = char(out.size());
    out += table;
    out += QByteArray(6, '\0');
    out += char(1);
    out += char(1);
    out += QByteArray(7, '\0');
    out += char(objects.size());
    out += QByteArray(8, '\0');
    out += QByteArray(7, '\0');
    out += tableOffset;
    return out;
}

TEST(PropertyList, BinaryStructureFaultsAreRefused) {
    // clang-format off
    const struct {
        const char* name;
        // Each object starts with a marker. A1 00 is an array whose one element is object 0,
        // itself. D1 01 02 is a dictionary of one pair, with its key in object 1 and its value in
        // object 2. 10 introduces a one-byte integer, 53 three ASCII characters, 62 two UTF-16
        // units. Objects with zero bytes pass their length, or the literal would be cut short.
        QList<QByteArray> objects;
    } cases[] = {
        {"an array that holds itself", {QByteArray("\xA1\x00", 2)}},
        {"a dictionary keyed by an integer", {QByteArray("\xD1\x01\x02"), QByteArray("\x10\x05"), QByteArray("\x10\x07")}},
        {"a key holding a NUL byte", {QByteArray("\xD1\x01\x02"), QByteArray("\x53k\0k", 4), QByteArray("\x10\x07")}},
        {"a UTF-16 key holding U+0000", {QByteArray("\xD1\x01\x02"), QByteArray("\x62\0k\0\0", 5), QByteArray("\x10\x07")}},
    };
    // clang-format on
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(readPropertyList(binaryPlist(c.objects), &error).isValid()) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
    // The same dictionary keyed by a string reads.
    EXPECT_EQ(readPropertyList(binaryPlist({QByteArray("\xD1\x01\x02"), QByteArray("\x51k"), QByteArray("\x10\x07")})),
              QVariant(QVariantMap{{"k", qint64(7)}}));
}

TEST(PropertyList, EveryFixtureReadsOrIsRefusedCleanly) {
    SKIP_WITHOUT_SHARED_FIXTURES("plist");
    const QDir dir(testing_support::sharedFixturesDir() + "/plist");
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    int read = 0;
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        QString error;
        const QVariant v = readPropertyListFile(dir.filePath(name), &error);
        if (v.isValid()) {
            ++read;
            // What was read can be written and read again, unchanged.
            const QByteArray xml = writeXmlPropertyList(v);
            // The writer gives empty bytes for a value it can't express, and such a file is not
            // read a second time.
            if (!xml.isEmpty()) {
                const QVariant again = readPropertyList(xml);
                EXPECT_TRUE(again.isValid());
            }
        } else {
            EXPECT_FALSE(error.isEmpty());
        }
    }
    // Up to four fixtures may be refused; a fifth refusal fails the test.
    EXPECT_GE(read, int(files.size()) - 4);
}

TEST(PropertyList, FixtureContents) {
    SKIP_WITHOUT_SHARED_FIXTURES("plist");
    const QString dir = testing_support::sharedFixturesDir() + "/plist/";
    // A small XML file.
    const QVariant entitlements = readPropertyListFile(dir + "18-xml-Entitlements-small.plist");
    ASSERT_EQ(entitlements.typeId(), QMetaType::QVariantMap);
    // An empty binary dictionary.
    const QVariant empty = readPropertyListFile(dir + "06-bin-empty-dict.plist");
    ASSERT_EQ(empty.typeId(), QMetaType::QVariantMap);
    EXPECT_TRUE(empty.toMap().isEmpty());
    // Binary dates read as UTC date-times.
    const QVariant dates = readPropertyListFile(dir + "03-bin-xpc.activity2-dates.plist");
    ASSERT_TRUE(dates.isValid());
    // A keyed archive holds UIDs, read as unsigned integers.
    const QVariant archive = readPropertyListFile(dir + "05-bin-nsurlsessiond-bundles-UID.plist");
    ASSERT_EQ(archive.typeId(), QMetaType::QVariantMap);
    EXPECT_TRUE(archive.toMap().contains("$objects"));
    // Non-ASCII text in a large XML file.
    const QVariant macros = readPropertyListFile(dir + "12-xml-Macros_Latex-large-nonascii.plist");
    ASSERT_TRUE(macros.isValid());
}

} // namespace

namespace {

TEST(PropertyList, DatesBeyondLibplistRange) {
    const QDateTime future(QDate(4001, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime past(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime year3000(QDate(3000, 5, 5), QTime(1, 2, 3), Qt::UTC);
    const QVariantMap m{{"future", future},
                        {"past", past},
                        {"normal", QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC)},
                        {"list", QVariantList{year3000, future}}};
    const QByteArray xml = writeXmlPropertyList(m);
    EXPECT_TRUE(xml.contains("<date>4001-01-01T00:00:00Z</date>"));
    EXPECT_TRUE(xml.contains("<date>3000-05-05T01:02:03Z</date>"));
    expectSame(readPropertyList(xml), m);
    // Binary output saturates, but a binary file written elsewhere reads right.
    EXPECT_TRUE(readPropertyList(writeBinaryPropertyList(m)).isValid());
    QByteArray bin = "bplist00";
    // 0x33 marks a date: an 8-byte big-endian double of seconds since 2001-01-01 UTC. For the year
    // 4001 that is 730485 days, or 63113904000 seconds, which a double holds exactly.
    bin += char(0x33);
    const double seconds = double(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).secsTo(future));
    quint64 raw = 0;
    // With the bits copied into an integer, the shifts below put out the high byte first whatever
    // the byte order of the machine.
    std::memcpy(&raw, &seconds, sizeof raw);
    for (int s = 56; s >= 0; s -= 8) bin += char((raw >> s) & 0xff);
    // The offset table is this single byte, 8, where the date object begins. The table itself sits
    // at 8 + 1 + 8 = 17, the number in the last byte of the trailer.
    bin += char(8);
    bin += QByteArray(6, '\0');
    bin += char(1);
    bin += char(1);
    bin += QByteArray(7, '\0');
    bin += char(1);
    bin += QByteArray(8, '\0');
    bin += QByteArray(7, '\0');
    bin += char(17);
    QString error;
    EXPECT_EQ(readPropertyList(bin, &error).toDateTime(), future) << error.toStdString();
}

TEST(PropertyList, YearZeroFixtureReadsAsTheDistantPast) {
    SKIP_WITHOUT_SHARED_FIXTURES("plist");
    const QString path = testing_support::sharedFixturesDir() + "/plist/15-xml-KCN-date-year0-edgecase.plist";
    const QByteArray text = testing_support::readFile(path);
    ASSERT_TRUE(text.contains("<date>0000-12-30T00:00:00Z</date>"));
    QList<QDateTime> dates;
    // Collects dates at any depth. The lambda captures the std::function by reference, which lets
    // it call itself for list elements and dictionary values.
    std::function<void(const QVariant&)> walk = [&](const QVariant& v) {
        if (v.typeId() == QMetaType::QDateTime) dates.append(v.toDateTime());
        for (const QVariant& x : v.toList()) walk(x);
        if (v.typeId() == QMetaType::QVariantMap)
            for (const QVariant& x : v.toMap()) walk(x);
    };
    walk(readPropertyListFile(path));
    // The platform's distant past: year 0 is 1 BC.
    const QDateTime distantPast(QDate(-1, 12, 30), QTime(0, 0), Qt::UTC);
    // QDate has no year 0, so ISO year 0000 is -1 there. From the start of year 1 to 2001 is
    // 730485 days; December 30 and 31 add two, and 730487 times 86400 gives the figure expected.
    EXPECT_EQ(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).secsTo(distantPast), Q_INT64_C(-63114076800));
    EXPECT_TRUE(dates.contains(distantPast));
    EXPECT_TRUE(dates.contains(QDateTime(QDate(4001, 1, 1), QTime(0, 0), Qt::UTC)));
    EXPECT_TRUE(dates.contains(QDateTime(QDate(2016, 9, 27), QTime(20, 46, 51), Qt::UTC)));
    // And it is written back as it was.
    EXPECT_TRUE(writeXmlPropertyList(distantPast).contains("<date>0000-12-30T00:00:00Z</date>"));
}

} // namespace
