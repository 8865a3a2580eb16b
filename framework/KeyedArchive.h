#pragma once
// Keyed archives in the platform's format: a binary property list
// { "$archiver": "NSKeyedArchiver", "$version": 100000, "$top": { "root": UID },
//   "$objects": [ "$null", ... ] } whose objects refer to each other by UID;
// dictionaries keep "NS.keys"/"NS.objects", arrays "NS.objects", and objects
// of a class name it under "$class" ({ "$classname", "$classes" }).
//
// Values are QVariants: QVariantMap (NSDictionary, string keys), QVariantList
// (NSArray), QString, numbers (bool, integers, double), QByteArray (NSData),
// std::nullptr_t (NSNull) and std::shared_ptr<KXAttachmentCell> (the kit's
// attachment cells, archived by their own coding).
//
// Reading is defensive: only the classes above are accepted, and the input
// size, the nesting depth and the number of objects are limited; references
// out of range, cycles and values of the wrong kind refuse the whole archive.
#include "framework/VeskExport.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <memory>

class KXAttachmentCell;
Q_DECLARE_METATYPE(std::shared_ptr<KXAttachmentCell>)

struct KeyedArchiveLimits {
    qsizetype maxBytes = 16 * 1024 * 1024;
    int maxDepth = 64;
    int maxObjects = 1 << 20;
};

class VESK_EXPORT NSKeyedArchiver {
public:
    NSKeyedArchiver();
    ~NSKeyedArchiver();
    NSKeyedArchiver(const NSKeyedArchiver&) = delete;
    NSKeyedArchiver& operator=(const NSKeyedArchiver&) = delete;

    // The archive of one value; empty when a value has no archived form.
    static QByteArray archivedDataWithRootObject(const QVariant& root);

    // Field writers for objects that code themselves.
    void encodeFloat(float value, const QString& key);
    void encodeDouble(double value, const QString& key);
    void encodeBool(bool value, const QString& key);
    void encodeInt32(qint32 value, const QString& key);
    void encodeBytes(const QByteArray& bytes, const QString& key);
    void encodeObject(const QVariant& value, const QString& key);

    struct Impl;

private:
    std::unique_ptr<Impl> d_;
};

class VESK_EXPORT NSKeyedUnarchiver {
public:
    // The root value, or an invalid QVariant (with *error set) for anything
    // that is not a well-formed archive within the limits.
    static QVariant unarchiveObjectWithData(const QByteArray& data, QString* error = nullptr,
                                            const KeyedArchiveLimits& limits = {});

    // Field readers for objects that code themselves: a missing or mistyped
    // field reads as 0, NO or empty.
    bool containsValueForKey(const QString& key) const;
    float decodeFloat(const QString& key) const;
    double decodeDouble(const QString& key) const;
    bool decodeBool(const QString& key) const;
    qint32 decodeInt32(const QString& key) const;
    QByteArray decodeBytes(const QString& key) const;

    struct Impl;
    explicit NSKeyedUnarchiver(const QVariantMap& fields) : fields_(fields) {}

private:
    QVariantMap fields_;
};
