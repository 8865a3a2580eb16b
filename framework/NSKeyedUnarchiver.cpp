/*
 * Rebuilds QVariants from a keyed archive and refuses the whole input at the first thing it does
 * not accept. unarchiveObjectWithData checks size, format, version and layout, then hands the
 * root's UID to decode. decode applies the limits and the cycle check to a reference, and
 * decodeObject turns a class instance into its value, calling decode again for array items, keys
 * and values. An instance of this class itself is a coder over one object's fields, from which an
 * attachment cell reads by key through the decode methods at the end.
 */
#include "framework/NSKeyedUnarchiver.h"

#include "framework/KXCheckboxAttachmentCell.h"
#include "platform/PropertyList.h"

#include <QSet>
#include <plist/plist.h>

namespace {

const QString kArchiver = QStringLiteral("$archiver");
const QString kVersion = QStringLiteral("$version");
const QString kTop = QStringLiteral("$top");
const QString kObjects = QStringLiteral("$objects");
const QString kClass = QStringLiteral("$class");
const QString kClassName = QStringLiteral("$classname");
const QString kClasses = QStringLiteral("$classes");
const QString kKeys = QStringLiteral("NS.keys");
const QString kValues = QStringLiteral("NS.objects");

} // namespace

struct NSKeyedUnarchiver::Impl {
    // UIDs are indexes into this list. It stays unchanged while decoding, which keeps the
    // reference that decode takes into it valid.
    QVariantList objects;
    KeyedArchiveLimits limits;
    // The UIDs on the path from the root to the object being decoded.
    QSet<quint64> inProgress;
    int decoded = 0;
    QString error;

    bool fail(const QString& why) {
        if (error.isEmpty()) error = why;
        return false;
    }
    // A UID: binary archives have a UID type; XML ones spell it { "CF$UID": n }.
    static bool isUid(const QVariant& v) {
        if (v.metaType().id() == QMetaType::ULongLong) return true;
        if (v.metaType().id() != QMetaType::QVariantMap) return false;
        const QVariantMap m = v.toMap();
        const QVariant n = m.value(QStringLiteral("CF$UID"));
        // Exactly one entry is required: { "CF$UID": 5 } is a UID, while a map with a second key
        // or a negative number is not.
        return m.size() == 1 && n.metaType().id() == QMetaType::LongLong && n.toLongLong() >= 0;
    }
    // Needs a value that has passed isUid; otherwise a missing entry would read as 0, which means
    // nil.
    static quint64 uidValue(const QVariant& v) {
        if (v.metaType().id() == QMetaType::ULongLong) return v.toULongLong();
        return quint64(v.toMap().value(QStringLiteral("CF$UID")).toLongLong());
    }

    QString className(const QVariantMap& object) {
        const QVariant c = object.value(kClass);
        // The class reference is resolved directly and not through decode, so it does not count
        // towards the object or depth limits and needs its own range check.
        if (!isUid(c) || uidValue(c) >= quint64(objects.size())) return {};
        const QVariantMap cls = objects.at(qsizetype(uidValue(c))).toMap();
        return cls.value(kClassName).toString();
    }

    // Decodes the object at a UID; false refuses the whole archive.
    bool decode(const QVariant& uid, int depth, QVariant* out) {
        if (!isUid(uid)) return fail(QStringLiteral("a reference is not a UID"));
        const quint64 ref = uidValue(uid);
        // Must come before objects.at, which needs a valid index.
        if (ref >= quint64(objects.size())) return fail(QStringLiteral("a reference points outside the archive"));
        // The root has depth 0, so a maxDepth of 2 admits the root, its items and their items, and
        // refuses the level below.
        if (depth > limits.maxDepth) return fail(QStringLiteral("the archive is nested too deeply"));
        // An object named by several references is decoded and counted each time, and so is nil.
        // This bounds the work even when a few entries refer to each other many times over.
        if (++decoded > limits.maxObjects) return fail(QStringLiteral("the archive holds too many objects"));
        if (ref == 0) {
            *out = QVariant();
            return true;
        }
        const QVariant& o = objects.at(qsizetype(ref));
        switch (o.metaType().id()) {
        case QMetaType::QString:
        case QMetaType::Bool:
        case QMetaType::LongLong:
        case QMetaType::Double:
        case QMetaType::QByteArray: *out = o; return true;
        case QMetaType::QVariantMap: break;
        default: return fail(QStringLiteral("an object of an unexpected kind"));
        }
        if (inProgress.contains(ref)) return fail(QStringLiteral("the archive refers to itself"));
        // Entered before and removed after the object's contents are decoded, so two siblings may
        // share an object while a reference back to an enclosing one is caught.
        inProgress.insert(ref);
        const bool ok = decodeObject(o.toMap(), depth, out);
        inProgress.remove(ref);
        return ok;
    }

    bool decodeObject(const QVariantMap& object, int depth, QVariant* out) {
        const QString name = className(object);
        // Gives a valid QVariant holding nullptr, which keeps NSNull apart from nil, the invalid
        // QVariant.
        if (name == QLatin1String("NSNull")) {
            *out = QVariant::fromValue(nullptr);
            return true;
        }
        if (name == QLatin1String("NSString") || name == QLatin1String("NSMutableString")) {
            const QVariant s = object.value(QStringLiteral("NS.string"));
            if (s.metaType().id() != QMetaType::QString) return fail(QStringLiteral("a string without text"));
            *out = s;
            return true;
        }
        if (name == QLatin1String("NSData") || name == QLatin1String("NSMutableData")) {
            const QVariant b = object.value(QStringLiteral("NS.data"));
            if (b.metaType().id() != QMetaType::QByteArray) return fail(QStringLiteral("data without bytes"));
            *out = b;
            return true;
        }
        if (name == QLatin1String("NSArray") || name == QLatin1String("NSMutableArray")) {
            const QVariant values = object.value(kValues);
            if (values.metaType().id() != QMetaType::QVariantList)
                return fail(QStringLiteral("an array without objects"));
            QVariantList list;
            for (const QVariant& item : values.toList()) {
                QVariant v;
                if (!decode(item, depth + 1, &v)) return false;
                if (!v.isValid()) return fail(QStringLiteral("an array holds nil"));
                list.append(v);
            }
            *out = list;
            return true;
        }
        if (name == QLatin1String("NSDictionary") || name == QLatin1String("NSMutableDictionary")) {
            const QVariant keys = object.value(kKeys), values = object.value(kValues);
            if (keys.metaType().id() != QMetaType::QVariantList || values.metaType().id() != QMetaType::QVariantList)
                return fail(QStringLiteral("a dictionary without keys or objects"));
            const QVariantList k = keys.toList(), v = values.toList();
            if (k.size() != v.size()) return fail(QStringLiteral("a dictionary's keys and objects differ in number"));
            QVariantMap map;
            for (qsizetype i = 0; i < k.size(); ++i) {
                QVariant key, value;
                if (!decode(k.at(i), depth + 1, &key) || !decode(v.at(i), depth + 1, &value)) return false;
                if (key.metaType().id() != QMetaType::QString)
                    return fail(QStringLiteral("a dictionary key is not a string"));
                if (!value.isValid()) return fail(QStringLiteral("a dictionary holds nil"));
                // A key that occurs twice keeps the later value.
                map.insert(key.toString(), value);
            }
            *out = map;
            return true;
        }
        // A name that matches no branch and yields no cell ends in the refusal below. The coder is
        // given this object's dictionary, and a false answer from the cell refuses the whole
        // archive.
        if (auto cell = KXAttachmentCell::cellOfClass(name)) {
            NSKeyedUnarchiver coder(object);
            if (!cell->initWithCoder(coder)) return fail(QStringLiteral("an attachment cell without its UUID"));
            *out = QVariant::fromValue(cell);
            return true;
        }
        return fail(QStringLiteral("an object of class \"%1\" is not accepted").arg(name));
    }
};

QVariant NSKeyedUnarchiver::unarchiveObjectWithData(const QByteArray& data, QString* error,
                                                    const KeyedArchiveLimits& limits) {
    auto refuse = [&](const QString& why) {
        if (error) *error = why;
        return QVariant();
    };
    if (data.isEmpty()) return refuse(QStringLiteral("no data"));
    // Comes before parsing, so that an oversized input is turned away without being read.
    if (data.size() > limits.maxBytes) return refuse(QStringLiteral("the archive is too large"));
    QString plistError;
    const QVariant plist = platform::readPropertyList(data, &plistError, limits.maxBytes);
    if (!plist.isValid()) return refuse(plistError.isEmpty() ? QStringLiteral("not a property list") : plistError);
    const QVariantMap archive = plist.toMap();
    if (plist.metaType().id() != QMetaType::QVariantMap ||
        archive.value(kArchiver).toString() != QLatin1String("NSKeyedArchiver"))
        return refuse(QStringLiteral("not a keyed archive"));
    const QVariant version = archive.value(kVersion);
    // A missing version converts to 0 and is refused here as well.
    if (version.toLongLong() != 100000 && version.toULongLong() != 100000)
        return refuse(QStringLiteral("an archive of an unknown version"));
    const QVariant objects = archive.value(kObjects);
    const QVariant top = archive.value(kTop);
    if (objects.metaType().id() != QMetaType::QVariantList || top.metaType().id() != QMetaType::QVariantMap)
        return refuse(QStringLiteral("an archive without objects or top"));
    Impl d;
    d.objects = objects.toList();
    d.limits = limits;
    // Limits the entries stored in the archive; decode applies the same limit to the number of
    // visits.
    if (d.objects.size() > limits.maxObjects) return refuse(QStringLiteral("the archive holds too many objects"));
    if (d.objects.isEmpty() || d.objects.first().toString() != QLatin1String("$null"))
        return refuse(QStringLiteral("the archive's first object is not $null"));
    QVariant root;
    // Without a "root" entry the lookup gives an invalid QVariant, which decode refuses as not
    // being a UID.
    if (!d.decode(top.toMap().value(QStringLiteral("root")), 0, &root)) return refuse(d.error);
    if (!root.isValid()) return refuse(QStringLiteral("the archive's root is nil"));
    return root;
}

// The decode methods below answer zero, false or empty both for a missing field and for one of the
// wrong kind, so a caller that must know whether a field is there asks here.
bool NSKeyedUnarchiver::containsValueForKey(const QString& key) const { return fields_.contains(key); }

namespace {
bool isNumber(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::Double: return true;
    default: return false;
    }
}
} // namespace

float NSKeyedUnarchiver::decodeFloat(const QString& key) const {
    const QVariant v = fields_.value(key);
    return isNumber(v) ? float(v.toDouble()) : 0.0f;
}
double NSKeyedUnarchiver::decodeDouble(const QString& key) const {
    const QVariant v = fields_.value(key);
    return isNumber(v) ? v.toDouble() : 0.0;
}
bool NSKeyedUnarchiver::decodeBool(const QString& key) const {
    const QVariant v = fields_.value(key);
    // Every number but zero counts as true, so 1 and 0.5 both do.
    return isNumber(v) ? v.toDouble() != 0 : false;
}
qint32 NSKeyedUnarchiver::decodeInt32(const QString& key) const {
    const QVariant v = fields_.value(key);
    if (!isNumber(v)) return 0;
    const qint64 n = v.toLongLong();
    // A value that does not fit becomes 0, as if the field were missing: 3000000000 gives 0.
    return n < INT32_MIN || n > INT32_MAX ? 0 : qint32(n);
}
QByteArray NSKeyedUnarchiver::decodeBytes(const QString& key) const {
    const QVariant v = fields_.value(key);
    return v.metaType().id() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}
