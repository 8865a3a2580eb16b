#pragma once
// NSKeyedUnarchiver: reads keyed archives (framework/KeyedArchive.h),
// defensively and within limits.
#include "framework/KeyedArchive.h"
#include "framework/VeskExport.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

struct KeyedArchiveLimits {
    qsizetype maxBytes = 16 * 1024 * 1024;
    int maxDepth = 64;
    int maxObjects = 1 << 20;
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
