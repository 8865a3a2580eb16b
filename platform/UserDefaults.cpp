/*
 * Keeps named settings in an in-memory map and mirrors it to one property-list file. A write
 * passes through normalized(), is dropped if sameValue() finds no change, then enters values_,
 * goes to save() and is announced by valueChanged. Reads touch only the map and switch on the
 * stored type, so they rely on normalized() having reduced values to a few types, both at load and
 * at each write. needsSave_, heldSave_, saveHolds_ and loadFailed_ decide whether a write happens
 * now, waits for a hold to end, or must first move an unreadable file out of the way.
 */
#include "platform/UserDefaults.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStringList>

#include <cmath>
#include <limits>
#include <memory>

namespace platform {
namespace {

// The holder is a function-local static, so it exists from its first use whatever the order of
// static initialization, and resetting the pointer is enough to make the next access build a new
// store.
std::unique_ptr<UserDefaults>& standardInstance() {
    static std::unique_ptr<UserDefaults> instance;
    return instance;
}

// Brings a value to the forms the store keeps (bool, qint64, quint64 beyond
// qint64, double, QString, QByteArray, QDateTime in UTC, QVariantList,
// QVariantMap); answers an invalid QVariant for a value with no property-list form.
QVariant normalized(const QVariant& v) {
    // Switching on the exact type id means there is no fallback conversion: a type not listed here
    // is refused, not turned into text.
    switch (v.typeId()) {
    case QMetaType::Bool: return QVariant(v.toBool());
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar: return QVariant(qint64(v.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar: {
        // Unsigned values that fit become qint64, so 5u and 5 are stored alike and sameValue()
        // sees no change between them. Only values above 9223372036854775807 stay quint64.
        const quint64 u = v.toULongLong();
        if (u > quint64(std::numeric_limits<qint64>::max())) return QVariant(u);
        return QVariant(qint64(u));
    }
    case QMetaType::Double:
    case QMetaType::Float: return QVariant(v.toDouble());
    case QMetaType::QString: return QVariant(v.toString());
    case QMetaType::QByteArray: return QVariant(v.toByteArray());
    case QMetaType::QDateTime: {
        const QDateTime d = v.toDateTime();
        // Converting to UTC gives one stored form for the same instant set from different time
        // zones. An invalid date has no stored form.
        return d.isValid() ? QVariant(d.toUTC()) : QVariant();
    }
    // A QStringList is stored as a QVariantList of strings, which is why arrayForKey() and
    // stringArrayForKey() test for that one type only.
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QVariantList out;
        const QVariantList in = v.toList();
        out.reserve(in.size());
        for (const QVariant& item : in) {
            QVariant n = normalized(item);
            // One item that cannot be stored rejects the whole list, at any depth, so a caller
            // never gets a silently shortened one. Maps below follow the same rule.
            if (!n.isValid()) return {};
            out.append(std::move(n));
        }
        return QVariant(out);
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QVariantMap out;
        // A hash becomes a QVariantMap here, whose sorted keys sameValue() depends on.
        const QVariantMap in = v.toMap();
        for (auto it = in.constBegin(); it != in.constEnd(); ++it) {
            QVariant n = normalized(it.value());
            if (!n.isValid()) return {};
            out.insert(it.key(), std::move(n));
        }
        return QVariant(out);
    }
    default: return {};
    }
}

// Equality that tells types apart (YES is not 1, 1 is not 1.0), as a change
// of type is a change of value.
bool sameValue(const QVariant& a, const QVariant& b) {
    // Comes before any value comparison because QVariant's own == may convert between numeric
    // types and would then call 1 and 1.0 equal.
    if (a.typeId() != b.typeId()) return false;
    switch (a.typeId()) {
    case QMetaType::QVariantList: {
        const QVariantList la = a.toList(), lb = b.toList();
        if (la.size() != lb.size()) return false;
        for (qsizetype i = 0; i < la.size(); ++i)
            if (!sameValue(la[i], lb[i])) return false;
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap ma = a.toMap(), mb = b.toMap();
        if (ma.size() != mb.size()) return false;
        // Both maps iterate in key order, so walking them in step pairs equal keys. The size check
        // above keeps ib from running past its end.
        for (auto ia = ma.constBegin(), ib = mb.constBegin(); ia != ma.constEnd(); ++ia, ++ib)
            if (ia.key() != ib.key() || !sameValue(ia.value(), ib.value())) return false;
        return true;
    }
    case QMetaType::Double: {
        const double x = a.toDouble(), y = b.toDouble();
        // NaN differs from itself under ==, so without the second test setting NaN again would
        // save and signal each time.
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    default: return a == b;
    }
}

// The leading decimal integer of a text, as the platform's integerValue reads
// it: leading white space, an optional sign, digits; anything after is ignored;
// no digits give 0; overflow saturates.
qint64 leadingInteger(const QString& s) {
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n && s[i].isSpace()) ++i;
    bool negative = false;
    if (i < n && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
    quint64 value = 0;
    bool overflow = false;
    // The negative range reaches one further than the positive one, so the magnitude
    // 9223372036854775808 is accepted only after a minus sign.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    for (; i < n && s[i] >= u'0' && s[i] <= u'9'; ++i) {
        const unsigned digit = unsigned(s[i].unicode() - u'0');
        // Tests before multiplying, so value never wraps. With the positive limit and value
        // 922337203685477580, digit 7 gives (limit - 7) / 10 = 922337203685477580 and fits, while
        // digit 8 gives 922337203685477579 and overflows.
        if (value > (limit - digit) / 10) overflow = true;
        else value = value * 10 + digit;
    }
    if (overflow) return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    // Negating in unsigned arithmetic lets the magnitude 9223372036854775808 become the lowest
    // qint64 without signed overflow.
    return negative ? qint64(0 - value) : qint64(value);
}

// The leading decimal number of a text (doubleValue): white space, sign,
// digits, fraction, exponent; anything after is ignored; none gives 0.
double leadingDouble(const QString& s) {
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n && s[i].isSpace()) ++i;
    const qsizetype start = i;
    auto digit = [&](qsizetype k) { return k < n && s[k] >= u'0' && s[k] <= u'9'; };
    if (i < n && (s[i] == u'+' || s[i] == u'-')) ++i;
    // Set by a digit on either side of the point, so ".5" and "5." count as numbers but "." and
    // "-" give 0.
    bool any = false;
    while (digit(i)) {
        ++i;
        any = true;
    }
    if (i < n && s[i] == u'.') {
        ++i;
        while (digit(i)) {
            ++i;
            any = true;
        }
    }
    if (!any) return 0.0;
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        // The exponent is scanned with a separate index and taken only if it has digits: "2e3x"
        // reads as 2000, while "2ex" stops before the e and reads as 2.
        qsizetype k = i + 1;
        if (k < n && (s[k] == u'+' || s[k] == u'-')) ++k;
        if (digit(k)) {
            while (digit(k)) ++k;
            i = k;
        }
    }
    bool ok = false;
    const double v = s.mid(start, i - start).toLatin1().toDouble(&ok);
    return ok ? v : 0.0;
}

// Saturating conversion: casting a double outside the qint64 range is undefined in C++, so the
// limits are tested first. NaN needs its own test because it fails both comparisons. The upper
// constant rounds to 2^63 as a double, hence >= and not >.
qint64 doubleToInteger(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775807.0) return std::numeric_limits<qint64>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<qint64>::min();
    return qint64(d); // truncates toward zero
}

} // namespace

// The reference stays valid only until resetStandardUserDefaults() destroys the instance, so
// callers should not keep it across a reset.
UserDefaults& UserDefaults::standardUserDefaults() {
    std::unique_ptr<UserDefaults>& instance = standardInstance();
    if (!instance) instance = std::make_unique<UserDefaults>(configFolder() + QStringLiteral("/Quiver.plist"));
    return *instance;
}

// Destroying the store writes nothing: a change whose save failed or is still held is lost unless
// synchronize() succeeded first.
void UserDefaults::resetStandardUserDefaults() { standardInstance().reset(); }

UserDefaults::UserDefaults(const QString& filePath, QObject* parent) : QObject(parent), filePath_(filePath) { load(); }

UserDefaults::~UserDefaults() = default;

// Fills values_ from the file, all or nothing, and emits no signals. A missing file is not a
// failure: the store starts empty and needsSave_ stays true, so synchronize() will create the
// file.
void UserDefaults::load() {
    values_.clear();
    loadFailed_ = false;
    if (!QFileInfo::exists(filePath_)) return;
    QString error;
    const QVariant root = readPropertyListFile(filePath_, &error);
    if (root.typeId() == QMetaType::QVariantMap) {
        // File contents go through the same reduction as writes, so later reads and comparisons
        // meet only the stored types.
        const QVariant n = normalized(root);
        if (n.isValid()) {
            values_ = n.toMap();
            needsSave_ = false;
            return;
        }
        error = QStringLiteral("it holds values of no known type");
    } else if (root.isValid()) {
        error = QStringLiteral("its top level is not a dictionary");
    }
    // The bad file is left untouched here. The flag makes writeNow() move it aside before anything
    // replaces it.
    loadFailed_ = true;
    logLine(QStringLiteral("** Settings file %1 is unreadable (%2); starting with empty settings, the file is kept "
                           "aside as %1.unreadable-<time> at the first change ***")
                .arg(filePath_, error));
}

QVariant UserDefaults::objectForKey(const QString& key) const { return values_.value(key); }

// Text counts as true when it is "yes" or "true" in any case, or starts with a nonzero number:
// "0.5" is true, "no" and "0" are false.
bool UserDefaults::boolForKey(const QString& key) const {
    const QVariant v = values_.value(key);
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::LongLong: return v.toLongLong() != 0;
    case QMetaType::ULongLong: return v.toULongLong() != 0;
    case QMetaType::Double: return v.toDouble() != 0.0;
    case QMetaType::QString: {
        const QString s = v.toString().trimmed();
        if (s.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0 ||
            s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        return leadingDouble(s) != 0.0;
    }
    default: return false;
    }
}

qint64 UserDefaults::integerForKey(const QString& key) const {
    const QVariant v = values_.value(key);
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? 1 : 0;
    case QMetaType::LongLong: return v.toLongLong();
    case QMetaType::ULongLong: return qint64(v.toULongLong());
    case QMetaType::Double: return doubleToInteger(v.toDouble());
    case QMetaType::QString: return leadingInteger(v.toString());
    default: return 0;
    }
}

double UserDefaults::doubleForKey(const QString& key) const {
    const QVariant v = values_.value(key);
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? 1.0 : 0.0;
    case QMetaType::LongLong: return double(v.toLongLong());
    case QMetaType::ULongLong: return double(v.toULongLong());
    case QMetaType::Double: return v.toDouble();
    case QMetaType::QString: return leadingDouble(v.toString());
    default: return 0.0;
    }
}

QString UserDefaults::stringForKey(const QString& key) const {
    const QVariant v = values_.value(key);
    switch (v.typeId()) {
    case QMetaType::QString: return v.toString();
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::LongLong: return QString::number(v.toLongLong());
    case QMetaType::ULongLong: return QString::number(v.toULongLong());
    // Uses the fewest digits that still read back as the same double, so 0.1 gives "0.1".
    case QMetaType::Double: return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    default: return QString();
    }
}

QByteArray UserDefaults::dataForKey(const QString& key) const {
    const QVariant v = values_.value(key);
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

QVariantList UserDefaults::arrayForKey(const QString& key) const {
    const QVariant v = values_.value(key);
    return v.typeId() == QMetaType::QVariantList ? v.toList() : QVariantList();
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const {
    const QVariant v = values_.value(key);
    return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

QStringList UserDefaults::stringArrayForKey(const QString& key) const {
    const QVariant v = values_.value(key);
    if (v.typeId() != QMetaType::QVariantList) return {};
    QStringList out;
    for (const QVariant& item : v.toList()) {
        // A mixed list answers empty as a whole, not just its strings.
        if (item.typeId() != QMetaType::QString) return {};
        out.append(item.toString());
    }
    return out;
}

// The value is saved before the signal, so a slot that reads the store or the file finds the new
// state, except while a hold delays the write. A failed save does not undo the change: it stays in
// memory, is still announced, and needsSave_ lets a later save retry it.
void UserDefaults::setObject(const QVariant& value, const QString& key) {
    if (!value.isValid()) {
        removeObject(key);
        return;
    }
    const QVariant n = normalized(value);
    if (!n.isValid()) {
        logLine(QStringLiteral("** Setting %1: a value of type %2 cannot be stored in the settings ***")
                    .arg(key, QString::fromLatin1(value.typeName())));
        return;
    }
    auto it = values_.constFind(key);
    if (it != values_.constEnd() && sameValue(it.value(), n)) return;
    values_.insert(key, n);
    save();
    emit valueChanged(key);
}

void UserDefaults::removeObject(const QString& key) {
    // Removing an absent key neither saves nor signals.
    if (!values_.remove(key)) return;
    save();
    emit valueChanged(key);
}

bool UserDefaults::synchronize() {
    // Nothing changed since the last good save: the file is left as it is.
    if (!needsSave_ && QFileInfo::exists(filePath_)) return true;
    return writeNow(); // also while saves are held
}

bool UserDefaults::keepUnreadableFileAside() {
    if (!loadFailed_) return true;
    // exists() follows links and answers false for a dangling one, so the link test is needed to
    // tell "nothing there" from a broken link that must still be moved.
    if (!QFileInfo::exists(filePath_) && !QFileInfo(filePath_).isSymLink()) {
        loadFailed_ = false;
        return true;
    }
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = filePath_ + QStringLiteral(".unreadable-") + stamp;
    // The stamp has a resolution of one second, so a taken name gets a suffix, starting with "-2",
    // and an earlier kept file is not overwritten.
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = filePath_ + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(filePath_, aside)) {
        logLine(
            QStringLiteral(
                "** Writing error: cannot keep the unreadable settings file %1 aside as %2; settings are not saved ***")
                .arg(filePath_, aside));
        // loadFailed_ stays set, so writeNow() gives up and each later save tries the rename again
        // before replacing the file.
        return false;
    }
    loadFailed_ = false;
    return true;
}

// Holds nest by counting, and each one adds exactly one to saveHolds_.
UserDefaults::SaveHold::SaveHold(UserDefaults& defaults) : defaults_(&defaults) { ++defaults.saveHolds_; }

UserDefaults::SaveHold::~SaveHold() {
    // The order of the tests matters: a store destroyed before the hold is skipped, then the count
    // drops, and only the last hold with a waiting save goes on to write.
    if (!defaults_ || --defaults_->saveHolds_ > 0 || !defaults_->heldSave_) return;
    defaults_->heldSave_ = false;
    defaults_->save();
}

// While a hold lives, true means the save was accepted, not that the file was written.
bool UserDefaults::save() {
    needsSave_ = true;
    if (saveHolds_ > 0) {
        heldSave_ = true;
        return true;
    }
    return writeNow();
}

bool UserDefaults::writeNow() {
    needsSave_ = true;
    // This write covers everything in values_, so a waiting save is no longer needed. When
    // synchronize() writes during a hold, the hold's end then writes again only if something
    // changed since.
    heldSave_ = false;
    const QFileInfo info(filePath_);
    if (!ensureFolder(info.absolutePath())) {
        logLine(QStringLiteral("** Writing error: cannot create the settings folder %1 ***").arg(info.absolutePath()));
        return false;
    }
    // Must come before the new file is committed, which would otherwise replace the unreadable one
    // and lose its contents.
    if (!keepUnreadableFileAside()) return false;
    const QByteArray xml = writeXmlPropertyList(QVariant(values_));
    if (xml.isEmpty()) {
        logLine(QStringLiteral("** Writing error: the settings have no property-list form ***"));
        return false;
    }
    // QSaveFile writes to a temporary file and renames it over the target in commit(), so a
    // failure before that leaves the old settings intact.
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly)) {
        logLine(QStringLiteral("** Writing error: cannot write %1: %2 ***").arg(filePath_, file.errorString()));
        return false;
    }
    // Restricts the temporary file before any settings are written into it.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(xml) != xml.size() || !file.commit()) {
        logLine(QStringLiteral("** Writing error: cannot write %1: %2 ***").arg(filePath_, file.errorString()));
        file.cancelWriting();
        return false;
    }
    // The save file takes the old file's mode; settings are private to the user.
    QFile::setPermissions(filePath_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Reached only after a successful commit. Every earlier return leaves needsSave_ true, so
    // synchronize() tries again.
    needsSave_ = false;
    return true;
}

} // namespace platform
