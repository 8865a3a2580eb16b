#pragma once
// NSKeyedArchiver: writes keyed archives (framework/KeyedArchive.h).
#include "framework/KeyedArchive.h"
#include "framework/VeskExport.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <memory>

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
