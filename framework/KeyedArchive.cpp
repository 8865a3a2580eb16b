/*
 * Converts a tree of QVariants into a binary property list of numbered objects and back. Writing
 * starts in archivedDataWithRootObject: encode recurses through the value, appends nodes to one
 * $objects array and lets attachment cells store their own fields through the archiver's encode
 * methods. Reading starts in unarchiveObjectWithData, which checks the outer dictionary before
 * decode follows UIDs from the root and decodeObject rebuilds the class instances. Both directions
 * rely on entry 0 being "$null", so that UID 0 means nil. One error ends the whole run, and no
 * partial result is returned.
 */
#include "framework/KeyedArchive.h"

#include "framework/KXCheckboxAttachmentCell.h"
#include "platform/PropertyList.h"

#include <QHash>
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

bool isCell(const QVariant& v) { return v.metaType() == QMetaType::fromType<std::shared_ptr<KXAttachmentCell>>(); }

// Lists the class and its ancestors up to NSObject. A name without its own branch, such as NSNull,
// gets just itself and NSObject, so a class with another ancestor in between needs a branch.
QStringList classChain(const QString& name) {
    if (name == QLatin1String("NSMutableDictionary")) return {name, QStringLiteral("NSDictionary"), QStringLiteral("NSObject")};
    if (name == QLatin1String("NSArray")) return {name, QStringLiteral("NSObject")};
    if (name == QLatin1String("KXCheckboxAttachmentCell"))
        return {name, QStringLiteral("KXAttachmentCell"), QStringLiteral("NSObject")};
    return {name, QStringLiteral("NSObject")};
}

} // namespace

// ---- writing ----

struct NSKeyedArchiver::Impl {
    plist_t objects = nullptr;           // the $objects array being built
    QHash<QString, quint64> strings;     // equal strings are stored once
    QHash<QString, quint64> classes;     // class dictionaries by name
    plist_t fields = nullptr;            // the object whose fields are being encoded
    // Once set it stays set: encode then answers 0 and archivedDataWithRootObject discards what
    // was built.
    bool failed = false;
    int depth = 0;

    // The array owns the node from here on, and the answer is its index, which serves as its UID.
    // With "$null" at 0, the first value gets 1.
    quint64 append(plist_t node) {
        plist_array_append_item(objects, node);
        return plist_array_get_size(objects) - 1;
    }
    quint64 classRef(const QString& name) {
        if (auto it = classes.constFind(name); it != classes.constEnd()) return *it;
        plist_t c = plist_new_dict();
        plist_dict_set_item(c, "$classname", plist_new_string(name.toUtf8().constData()));
        plist_t chain = plist_new_array();
        for (const QString& s : classChain(name)) plist_array_append_item(chain, plist_new_string(s.toUtf8().constData()));
        plist_dict_set_item(c, "$classes", chain);
        const quint64 ref = append(c);
        classes.insert(name, ref);
        return ref;
    }

    // The UID of a value's object (0, "$null", for no value).
    quint64 encode(const QVariant& v, NSKeyedArchiver* self) {
        // After a failure further calls return at once, but the loops that made them still run to
        // their end and attach their arrays, so that freeing $objects later reaches those nodes
        // too.
        if (failed || !v.isValid()) return 0;
        // Bounds the recursion: 256 nested values are accepted and the 257th fails the archive.
        // Depth stays raised on this return, which no longer matters once failed is set.
        if (++depth > 256) {
            failed = true;
            return 0;
        }
        quint64 ref = 0;
        switch (v.metaType().id()) {
        case QMetaType::QString: {
            const QString s = v.toString();
            if (auto it = strings.constFind(s); it != strings.constEnd()) {
                ref = *it;
                break;
            }
            ref = append(plist_new_string(s.toUtf8().constData()));
            strings.insert(s, ref);
            break;
        }
        case QMetaType::Bool: ref = append(plist_new_bool(v.toBool())); break;
        case QMetaType::Int: case QMetaType::LongLong: case QMetaType::Short: case QMetaType::Char:
            ref = append(plist_new_uint(quint64(v.toLongLong()))); break;
        case QMetaType::UInt: case QMetaType::ULongLong: ref = append(plist_new_uint(v.toULongLong())); break;
        case QMetaType::Float: case QMetaType::Double: ref = append(plist_new_real(v.toDouble())); break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            ref = append(plist_new_data(b.constData(), quint64(b.size())));
            break;
        }
        // NSNull is an object with an entry of its own, while an invalid QVariant is only UID 0.
        // The reader accepts the first inside arrays and maps and refuses the second.
        case QMetaType::Nullptr: {
            plist_t o = plist_new_dict();
            ref = append(o);
            plist_dict_set_item(o, "$class", plist_new_uid(classRef(QStringLiteral("NSNull"))));
            break;
        }
        case QMetaType::QVariantList: {
            plist_t o = plist_new_dict();
            // The dictionary is appended while still empty, so it takes its UID before its items
            // take theirs. For a root list of "a" and "a", the list is 1, the string 2, the
            // repeated string 2 again and the NSArray class 3; NS.objects then holds 2 and 2.
            ref = append(o);
            plist_t values = plist_new_array();
            for (const QVariant& item : v.toList()) plist_array_append_item(values, plist_new_uid(encode(item, self)));
            plist_dict_set_item(o, "NS.objects", values);
            plist_dict_set_item(o, "$class", plist_new_uid(classRef(QStringLiteral("NSArray"))));
            break;
        }
        case QMetaType::QVariantMap: {
            plist_t o = plist_new_dict();
            ref = append(o);
            plist_t keys = plist_new_array();
            plist_t values = plist_new_array();
            const QVariantMap m = v.toMap();
            // Keys and values go into two arrays paired by position, in the map's sorted key
            // order. For a root map with "k" set to true, the map is 1, "k" is 2, true is 3 and
            // the class is 4.
            for (auto it = m.cbegin(); it != m.cend(); ++it) {
                plist_array_append_item(keys, plist_new_uid(encode(it.key(), self)));
                plist_array_append_item(values, plist_new_uid(encode(it.value(), self)));
            }
            plist_dict_set_item(o, "NS.keys", keys);
            plist_dict_set_item(o, "NS.objects", values);
            plist_dict_set_item(o, "$class", plist_new_uid(classRef(QStringLiteral("NSMutableDictionary"))));
            break;
        }
        default:
            if (isCell(v)) {
                const auto cell = v.value<std::shared_ptr<KXAttachmentCell>>();
                // A null cell pointer leaves ref at 0 and is written as nil.
                if (!cell) break;
                plist_t o = plist_new_dict();
                ref = append(o);
                // The cell's encode calls write into whatever fields points to. A cell can reach
                // this code again through encodeObject, so the outer dictionary has to be put back
                // afterwards.
                plist_t saved = fields;
                fields = o;
                cell->encodeWithCoder(*self);
                fields = saved;
                plist_dict_set_item(o, "$class", plist_new_uid(classRef(cell->className())));
            } else {
                // A type with no case above that is not a cell either, such as a QDate, fails the
                // whole archive.
                failed = true;
            }
        }
        --depth;
        return ref;
    }
    // Takes over the node in both cases: it is stored in the object being encoded, or freed when
    // there is none. A field written outside a cell's encodeWithCoder is therefore dropped.
    void setField(const QString& key, plist_t node) {
        if (!fields) {
            plist_free(node);
            return;
        }
        plist_dict_set_item(fields, key.toUtf8().constData(), node);
    }
};

NSKeyedArchiver::NSKeyedArchiver() : d_(std::make_unique<Impl>()) {}
NSKeyedArchiver::~NSKeyedArchiver() = default;

void NSKeyedArchiver::encodeFloat(float value, const QString& key) { d_->setField(key, plist_new_real(double(value))); }
void NSKeyedArchiver::encodeDouble(double value, const QString& key) { d_->setField(key, plist_new_real(value)); }
void NSKeyedArchiver::encodeBool(bool value, const QString& key) { d_->setField(key, plist_new_bool(value)); }
void NSKeyedArchiver::encodeInt32(qint32 value, const QString& key) {
    d_->setField(key, plist_new_uint(quint64(qint64(value))));
}
void NSKeyedArchiver::encodeBytes(const QByteArray& bytes, const QString& key) {
    d_->setField(key, plist_new_data(bytes.constData(), quint64(bytes.size())));
}
// The value becomes an entry in $objects and only its UID is stored under the key. Fields must be
// the caller's dictionary again before setField runs, or the reference would land in a nested
// object.
void NSKeyedArchiver::encodeObject(const QVariant& value, const QString& key) {
    plist_t saved = d_->fields;
    const quint64 ref = d_->encode(value, this);
    d_->fields = saved;
    d_->setField(key, plist_new_uid(ref));
}

QByteArray NSKeyedArchiver::archivedDataWithRootObject(const QVariant& root) {
    NSKeyedArchiver archiver;
    Impl& d = *archiver.d_;
    d.objects = plist_new_array();
    // This has to be the first item, because encode answers 0 for nil and the reader refuses an
    // archive that starts with anything else.
    plist_array_append_item(d.objects, plist_new_string("$null"));
    const quint64 rootRef = d.encode(root, &archiver);
    // The array has no parent yet, so freeing it releases the nodes built so far. The caller gets
    // an empty QByteArray.
    if (d.failed) {
        plist_free(d.objects);
        return {};
    }
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(rootRef));
    plist_t archive = plist_new_dict();
    plist_dict_set_item(archive, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_dict_set_item(archive, "$version", plist_new_uint(100000));
    plist_dict_set_item(archive, "$top", top);
    // From here the array belongs to archive, and the single plist_free below releases it with the
    // rest; freeing it separately would free it twice.
    plist_dict_set_item(archive, "$objects", d.objects);
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(archive, &bytes, &length);
    QByteArray out(bytes, qsizetype(length));
    plist_to_bin_free(bytes);
    plist_free(archive);
    return out;
}

// ---- reading ----

struct NSKeyedUnarchiver::Impl {
    QVariantList objects;
    KeyedArchiveLimits limits;
    QSet<quint64> inProgress;
    int decoded = 0;
    QString error;

    // Keeps the first reason, the one closest to the cause, and returns false so that callers can
    // fail and return in one statement.
    bool fail(const QString& why) {
        if (error.isEmpty()) error = why;
        return false;
    }
    // A UID: binary archives have a UID type; XML ones spell it { "CF$UID": n }.
    static bool isUid(const QVariant& v) {
        // An unsigned integer counts as a UID and a signed one does not. The switch in decode and
        // isNumber keep to the same split and take LongLong as the plain integer type.
        if (v.metaType().id() == QMetaType::ULongLong) return true;
        if (v.metaType().id() != QMetaType::QVariantMap) return false;
        const QVariantMap m = v.toMap();
        const QVariant n = m.value(QStringLiteral("CF$UID"));
        return m.size() == 1 && n.metaType().id() == QMetaType::LongLong && n.toLongLong() >= 0;
    }
    static quint64 uidValue(const QVariant& v) {
        if (v.metaType().id() == QMetaType::ULongLong) return v.toULongLong();
        return quint64(v.toMap().value(QStringLiteral("CF$UID")).toLongLong());
    }

    // A $class that is missing, no UID or out of range gives an empty name, which matches none of
    // the names compared in decodeObject. The $classes list is not consulted, so an ancestor's
    // name does not get an object accepted.
    QString className(const QVariantMap& object) {
        const QVariant c = object.value(kClass);
        if (!isUid(c) || uidValue(c) >= quint64(objects.size())) return {};
        const QVariantMap cls = objects.at(qsizetype(uidValue(c))).toMap();
        return cls.value(kClassName).toString();
    }

    // Decodes the object at a UID; false refuses the whole archive.
    bool decode(const QVariant& uid, int depth, QVariant* out) {
        if (!isUid(uid)) return fail(QStringLiteral("a reference is not a UID"));
        const quint64 ref = uidValue(uid);
        if (ref >= quint64(objects.size())) return fail(QStringLiteral("a reference points outside the archive"));
        if (depth > limits.maxDepth) return fail(QStringLiteral("the archive is nested too deeply"));
        // Visits are counted, not distinct objects, because shared references multiply. Ten arrays
        // that each name the next one ten times, the last naming a string, fill about a dozen
        // entries but would lead to ten billion visits to that string.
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
        case QMetaType::QByteArray:
            *out = o;
            return true;
        case QMetaType::QVariantMap:
            break;
        default:
            return fail(QStringLiteral("an object of an unexpected kind"));
        }
        // Only objects still being decoded are in the set. A list may name the same map twice,
        // since the map is removed after the first visit, but a map reached from inside itself is
        // refused.
        if (inProgress.contains(ref)) return fail(QStringLiteral("the archive refers to itself"));
        inProgress.insert(ref);
        const bool ok = decodeObject(o.toMap(), depth, out);
        inProgress.remove(ref);
        return ok;
    }

    bool decodeObject(const QVariantMap& object, int depth, QVariant* out) {
        const QString name = className(object);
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
            if (values.metaType().id() != QMetaType::QVariantList) return fail(QStringLiteral("an array without objects"));
            QVariantList list;
            for (const QVariant& item : values.toList()) {
                QVariant v;
                if (!decode(item, depth + 1, &v)) return false;
                // UID 0 decodes successfully to an invalid QVariant, so nil has to be caught here;
                // a decoded NSNull is valid and passes.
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
            // Besides leaving a key without a partner, fewer values than keys would make v.at(i)
            // run past the end.
            if (k.size() != v.size()) return fail(QStringLiteral("a dictionary's keys and objects differ in number"));
            QVariantMap map;
            for (qsizetype i = 0; i < k.size(); ++i) {
                QVariant key, value;
                if (!decode(k.at(i), depth + 1, &key) || !decode(v.at(i), depth + 1, &value)) return false;
                if (key.metaType().id() != QMetaType::QString) return fail(QStringLiteral("a dictionary key is not a string"));
                if (!value.isValid()) return fail(QStringLiteral("a dictionary holds nil"));
                map.insert(key.toString(), value);
            }
            *out = map;
            return true;
        }
        // Names not handled above are accepted only if cellOfClass answers a cell for them. The
        // cell then reads its fields from a coder made from this object's dictionary.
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
    // An invalid QVariant is the sign of failure, and the reason is stored only if the caller
    // passed a place for it. On success that string is left as it was.
    auto refuse = [&](const QString& why) {
        if (error) *error = why;
        return QVariant();
    };
    if (data.isEmpty()) return refuse(QStringLiteral("no data"));
    if (data.size() > limits.maxBytes) return refuse(QStringLiteral("the archive is too large"));
    QString plistError;
    const QVariant plist = platform::readPropertyList(data, &plistError, limits.maxBytes);
    if (!plist.isValid()) return refuse(plistError.isEmpty() ? QStringLiteral("not a property list") : plistError);
    const QVariantMap archive = plist.toMap();
    if (plist.metaType().id() != QMetaType::QVariantMap ||
        archive.value(kArchiver).toString() != QLatin1String("NSKeyedArchiver"))
        return refuse(QStringLiteral("not a keyed archive"));
    const QVariant version = archive.value(kVersion);
    if (version.toLongLong() != 100000 && version.toULongLong() != 100000)
        return refuse(QStringLiteral("an archive of an unknown version"));
    const QVariant objects = archive.value(kObjects);
    const QVariant top = archive.value(kTop);
    if (objects.metaType().id() != QMetaType::QVariantList || top.metaType().id() != QMetaType::QVariantMap)
        return refuse(QStringLiteral("an archive without objects or top"));
    Impl d;
    d.objects = objects.toList();
    d.limits = limits;
    if (d.objects.size() > limits.maxObjects) return refuse(QStringLiteral("the archive holds too many objects"));
    // For UID 0 decode answers nil without looking at the entry, so the entry is checked once
    // here.
    if (d.objects.isEmpty() || d.objects.first().toString() != QLatin1String("$null"))
        return refuse(QStringLiteral("the archive's first object is not $null"));
    QVariant root;
    if (!d.decode(top.toMap().value(QStringLiteral("root")), 0, &root)) return refuse(d.error);
    // A nil root has to be refused, since the caller could not tell it from a failure.
    if (!root.isValid()) return refuse(QStringLiteral("the archive's root is nil"));
    return root;
}

bool NSKeyedUnarchiver::containsValueForKey(const QString& key) const { return fields_.contains(key); }

namespace {
// ULongLong is left out because it marks a UID here, so a field holding a reference does not read
// as a number.
bool isNumber(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::Bool: case QMetaType::LongLong: case QMetaType::Double: return true;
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
    return isNumber(v) ? v.toDouble() != 0 : false;
}
qint32 NSKeyedUnarchiver::decodeInt32(const QString& key) const {
    const QVariant v = fields_.value(key);
    if (!isNumber(v)) return 0;
    const qint64 n = v.toLongLong();
    // A number outside the 32-bit range gives 0 and is not clamped: 2147483648 reads as 0,
    // 2147483647 as itself.
    return n < INT32_MIN || n > INT32_MAX ? 0 : qint32(n);
}
QByteArray NSKeyedUnarchiver::decodeBytes(const QString& key) const {
    const QVariant v = fields_.value(key);
    return v.metaType().id() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}
