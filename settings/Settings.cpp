/*
 * Typed reads and writes of settings over one shared defaults store, guided by the table row that
 * rowFor() finds for a key. A read answers the row's fallback while the store lacks the key;
 * numeric reads also bring a stored value outside the row's range back into line. Keys without a
 * row still work, but unchecked. installDefaults() fills in keys the store lacks, so it has to run
 * before the reads that should see the list's values instead of the table's fallbacks.
 */
#include "settings/Settings.h"

#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/Resources.h"
#include "platform/UserDefaults.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace settings {

namespace {

// One finite bound is enough, so a row can limit just one side; infinite bounds on both sides mean
// no range.
bool hasRange(const SettingKey& row) { return std::isfinite(row.minimum) || std::isfinite(row.maximum); }

double inRange(const SettingKey& row, double value) {
    // std::clamp would pass NaN through, so NaN becomes the value nearest zero within the range: 5
    // for 5..10, 0 for -1..1.
    if (std::isnan(value)) return std::max(row.minimum, std::min(0.0, row.maximum));
    return std::clamp(value, row.minimum, row.maximum);
}

} // namespace

platform::UserDefaults& store() { return platform::UserDefaults::standardUserDefaults(); }

const SettingKey* rowFor(const QString& key) {
    for (const SettingKey& row : kSettingsTable) {
        const QString name = QString::fromLatin1(row.name);
        const qsizetype pattern = name.indexOf(QLatin1Char('%'));
        // A '%' makes the row a prefix pattern: "Item%d" would match "Item7", and the text after
        // the '%' is not compared. The first match wins, so row order matters.
        if (pattern < 0 ? key == name : key.startsWith(name.left(pattern))) return &row;
    }
    return nullptr;
}

bool boolValue(const QString& key) {
    const SettingKey* row = rowFor(key);
    if (!store().hasKey(key)) return row && QByteArray(row->fallback).toLongLong() != 0;
    if (row && row->type == SettingType::BoolAsInteger) return store().integerForKey(key) != 0;
    return store().boolForKey(key);
}

qint64 integerValue(const QString& key) {
    const SettingKey* row = rowFor(key);
    if (!store().hasKey(key)) return row ? QByteArray(row->fallback).toLongLong() : 0;
    const qint64 value = store().integerForKey(key);
    if (!row || !hasRange(*row) || (double(value) >= row->minimum && double(value) <= row->maximum)) return value;
    // A non-empty outOfRange replaces the bad value and is stored, so this read can write.
    // Otherwise the value is clamped for the caller and the stored one stays.
    if (*row->outOfRange) {
        const qint64 reset = QByteArray(row->outOfRange).toLongLong();
        store().setInteger(reset, key);
        return reset;
    }
    return qint64(inRange(*row, double(value)));
}

double floatValue(const QString& key) {
    const SettingKey* row = rowFor(key);
    if (!store().hasKey(key)) return row ? QByteArray(row->fallback).toDouble() : 0.0;
    const double value = store().doubleForKey(key);
    if (!row || !hasRange(*row) || (value >= row->minimum && value <= row->maximum)) return value;
    if (*row->outOfRange) {
        const double reset = QByteArray(row->outOfRange).toDouble();
        store().setFloat(reset, key);
        return reset;
    }
    return inRange(*row, value);
}

QString stringValue(const QString& key) {
    if (!store().hasKey(key)) {
        const SettingKey* row = rowFor(key);
        return row && *row->fallback ? QString::fromUtf8(row->fallback) : QString();
    }
    return store().stringForKey(key);
}

QByteArray dataValue(const QString& key) { return store().dataForKey(key); }

void setInteger(const QString& key, qint64 value) {
    const SettingKey* row = rowFor(key);
    // Writes clamp and ignore outOfRange: with range 1..10 and outOfRange "5", setting 20 stores
    // 10, while reading an already stored 20 gives 5.
    if (row && hasRange(*row)) value = qint64(inRange(*row, double(value)));
    store().setInteger(value, key);
}

void setFloat(const QString& key, double value) {
    const SettingKey* row = rowFor(key);
    if (row && hasRange(*row)) value = inRange(*row, value);
    store().setFloat(value, key);
}

int installDefaults() {
    const QString path = platform::pathForResource(QStringLiteral("UserDefaults-QVR"), QStringLiteral("plist"));
    if (path.isEmpty()) return 0;
    return installDefaultsFrom(path);
}

int installDefaultsFrom(const QString& listPath) {
    if (!QFileInfo::exists(listPath)) return 0;
    // An unreadable list installs nothing, and says so once: every reader then
    // runs on its own fallback.
    QString error;
    const QVariant list = platform::readPropertyListFile(listPath, &error);
    if (list.typeId() != QMetaType::QVariantMap) {
        platform::logLine(QStringLiteral("** unreadable defaults list %1 (%2) **")
                              .arg(listPath, error.isEmpty() ? QStringLiteral("not a dictionary") : error));
        return 0;
    }
    platform::UserDefaults& defaults = store();
    const QVariantMap values = list.toMap();
    int written = 0;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Values already in the store win over the list, so a repeated run leaves them alone and
        // counts only new keys.
        if (defaults.hasKey(it.key())) continue;
        defaults.setObject(it.value(), it.key());
        ++written;
    }
    defaults.synchronize();
    return written;
}

} // namespace settings
