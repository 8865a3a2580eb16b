/*
 * Flattens a QVariant tree into the $objects array of a keyed archive and serialises it with
 * libplist. archivedDataWithRootObject sets up the array, and encode appends the values depth
 * first and answers their UIDs. For an attachment cell, encode points the shared fields member at
 * the cell's dictionary and calls the cell, which writes back through the public encode methods;
 * these have a target only during that call. Failure is recorded in one flag and looked at once,
 * at the end.
 */
#include "framework/NSKeyedArchiver.h"

#include "framework/KXCheckboxAttachmentCell.h"

#include <QHash>
#include <plist/plist.h>

namespace {

// The id of this pointer type is assigned when it is registered at run time, so encode tests for
// it in the default branch and not with a case label.
bool isCell(const QVariant& v) { return v.metaType() == QMetaType::fromType<std::shared_ptr<KXAttachmentCell>>(); }

QStringList classChain(const QString& name) {
    if (name == QLatin1String("NSMutableDictionary"))
        return {name, QStringLiteral("NSDictionary"), QStringLiteral("NSObject")};
    if (name == QLatin1String("NSArray")) return {name, QStringLiteral("NSObject")};
    if (name == QLatin1String("KXCheckboxAttachmentCell"))
        return {name, QStringLiteral("KXAttachmentCell"), QStringLiteral("NSObject")};
    return {name, QStringLiteral("NSObject")};
}

} // namespace

struct NSKeyedArchiver::Impl {
    plist_t objects = nullptr;       // the $objects array being built
    QHash<QString, quint64> strings; // equal strings are stored once
    QHash<QString, quint64> classes; // class dictionaries by name
    plist_t fields = nullptr;        // the object whose fields are being encoded
    bool failed = false;
    // Counts the encode calls in progress, including those a cell makes through encodeObject, so
    // nested cells fall under the same bound as nested lists.
    int depth = 0;

    quint64 append(plist_t node) {
        plist_array_append_item(objects, node);
        return plist_array_get_size(objects) - 1;
    }
    // Appends a class dictionary on the first request for a name and answers the remembered UID
    // afterwards, so two arrays in one archive share one NSArray entry.
    quint64 classRef(const QString& name) {
        if (auto it = classes.constFind(name); it != classes.constEnd()) return *it;
        plist_t c = plist_new_dict();
        plist_dict_set_item(c, "$classname", plist_new_string(name.toUtf8().constData()));
        plist_t chain = plist_new_array();
        for (const QString& s : classChain(name))
            plist_array_append_item(chain, plist_new_string(s.toUtf8().constData()));
        plist_dict_set_item(c, "$classes", chain);
        const quint64 ref = append(c);
        classes.insert(name, ref);
        return ref;
    }

    // The UID of a value's object (0, "$null", for no value).
    quint64 encode(const QVariant& v, NSKeyedArchiver* self) {
        if (failed || !v.isValid()) return 0;
        // The root value is at level 1, so a scalar inside 255 nested lists still fits at level
        // 256 and one more list around it fails the archive.
        if (++depth > 256) {
            failed = true;
            return 0;
        }
        quint64 ref = 0;
        switch (v.metaType().id()) {
        case QMetaType::QString: {
            const QString s = v.toString();
            // The same key used in two maps refers to one entry. Numbers and byte arrays are not
            // looked up this way and get a new entry for each occurrence.
            if (auto it = strings.constFind(s); it != strings.constEnd()) {
                ref = *it;
                break;
            }
            ref = append(plist_new_string(s.toUtf8().constData()));
            strings.insert(s, ref);
            break;
        }
        case QMetaType::Bool: ref = append(plist_new_bool(v.toBool())); break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::Char: ref = append(plist_new_uint(quint64(v.toLongLong()))); break;
        case QMetaType::UInt:
        case QMetaType::ULongLong: ref = append(plist_new_uint(v.toULongLong())); break;
        case QMetaType::Float:
        case QMetaType::Double: ref = append(plist_new_real(v.toDouble())); break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            ref = append(plist_new_data(b.constData(), quint64(b.size())));
            break;
        }
        case QMetaType::Nullptr: {
            plist_t o = plist_new_dict();
            // Appending first fixes the map's or list's UID before its children are numbered. The
            // node can still be filled through o afterwards, since the array holds the same node
            // and not a copy.
            ref = append(o);
            plist_dict_set_item(o, "$class", plist_new_uid(classRef(QStringLiteral("NSNull"))));
            break;
        }
        case QMetaType::QVariantList: {
            plist_t o = plist_new_dict();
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
                if (!cell) break;
                plist_t o = plist_new_dict();
                ref = append(o);
                plist_t saved = fields;
                fields = o;
                cell->encodeWithCoder(*self);
                fields = saved;
                // Set after the cell has written its fields, so that this value replaces one the
                // cell may have stored under "$class".
                plist_dict_set_item(o, "$class", plist_new_uid(classRef(cell->className())));
            } else {
                failed = true;
            }
        }
        --depth;
        return ref;
    }
    void setField(const QString& key, plist_t node) {
        // No object is being encoded, so there is nowhere to put the field; the node was handed
        // over to this method and has to be freed here.
        if (!fields) {
            plist_free(node);
            return;
        }
        plist_dict_set_item(fields, key.toUtf8().constData(), node);
    }
};

NSKeyedArchiver::NSKeyedArchiver() : d_(std::make_unique<Impl>()) {}
NSKeyedArchiver::~NSKeyedArchiver() = default;

// Numbers, flags and bytes are stored directly in the cell's dictionary and add nothing to
// $objects, unlike encodeObject, which stores a UID.
void NSKeyedArchiver::encodeFloat(float value, const QString& key) { d_->setField(key, plist_new_real(double(value))); }
void NSKeyedArchiver::encodeDouble(double value, const QString& key) { d_->setField(key, plist_new_real(value)); }
void NSKeyedArchiver::encodeBool(bool value, const QString& key) { d_->setField(key, plist_new_bool(value)); }
void NSKeyedArchiver::encodeInt32(qint32 value, const QString& key) {
    d_->setField(key, plist_new_uint(quint64(qint64(value))));
}
void NSKeyedArchiver::encodeBytes(const QByteArray& bytes, const QString& key) {
    d_->setField(key, plist_new_data(bytes.constData(), quint64(bytes.size())));
}
// Encodes the value before touching the field, because the field needs its UID. An invalid value
// or null cell gives UID 0 under the key, so the key is present even for nil.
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
    plist_array_append_item(d.objects, plist_new_string("$null"));
    const quint64 rootRef = d.encode(root, &archiver);
    // The flag is tested only here, after the recursion has unwound and its containers are
    // attached to the array, so one plist_free releases them all.
    if (d.failed) {
        plist_free(d.objects);
        return {};
    }
    plist_t top = plist_new_dict();
    // An invalid root does not count as a failure and is written as UID 0, which the archive's
    // format uses for nil.
    plist_dict_set_item(top, "root", plist_new_uid(rootRef));
    plist_t archive = plist_new_dict();
    plist_dict_set_item(archive, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_dict_set_item(archive, "$version", plist_new_uint(100000));
    plist_dict_set_item(archive, "$top", top);
    plist_dict_set_item(archive, "$objects", d.objects);
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(archive, &bytes, &length);
    // Copies the bytes, because the buffer belongs to libplist and is released right after.
    QByteArray out(bytes, qsizetype(length));
    plist_to_bin_free(bytes);
    plist_free(archive);
    return out;
}
