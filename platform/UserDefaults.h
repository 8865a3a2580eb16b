#pragma once
// The user's settings: typed values kept as QVariant (bool, qint64, double,
// QString, QByteArray, QVariantList, QVariantMap, QDateTime), persisted
// atomically as an XML property list under $XDG_CONFIG_HOME/Quiver/.
// An absent key is distinct from NO or 0: objectForKey() answers an invalid
// QVariant. Typed reads convert as the original platform does: an integer or a
// numeric string read as a bool, a numeric string read as a number, a bool read
// as an integer.
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QString>
#include <QByteArray>
#include <QVariantList>
#include <QVariantMap>
#include <QStringList>

namespace platform {

class UserDefaults : public QObject {
    Q_OBJECT
public:
    // The standard defaults of the process, stored in
    // $XDG_CONFIG_HOME/Quiver/Quiver.plist. Loaded at first use.
    static UserDefaults& standardUserDefaults();
    // Drops the standard instance so the next use reloads from disk (tests).
    static void resetStandardUserDefaults();

    // A store backed by the given file (created at the first write).
    explicit UserDefaults(const QString& filePath, QObject* parent = nullptr);
    ~UserDefaults() override;

    QString filePath() const { return filePath_; }

    bool hasKey(const QString& key) const { return values_.contains(key); }
    QVariant objectForKey(const QString& key) const; // invalid when absent
    bool boolForKey(const QString& key) const;       // absent: false
    qint64 integerForKey(const QString& key) const;  // absent: 0
    double doubleForKey(const QString& key) const;   // absent: 0.0
    double floatForKey(const QString& key) const { return doubleForKey(key); }
    QString stringForKey(const QString& key) const;  // null when absent or not a string/number
    QByteArray dataForKey(const QString& key) const; // null when absent or not data
    QVariantList arrayForKey(const QString& key) const;
    QVariantMap dictionaryForKey(const QString& key) const;
    QStringList stringArrayForKey(const QString& key) const;
    QStringList allKeys() const { return values_.keys(); }

    // Writes are kept in memory and saved at once (atomically). An invalid
    // QVariant removes the key.
    void setObject(const QVariant& value, const QString& key);
    void setBool(bool value, const QString& key) { setObject(QVariant(value), key); }
    void setInteger(qint64 value, const QString& key) { setObject(QVariant(value), key); }
    void setDouble(double value, const QString& key) { setObject(QVariant(value), key); }
    void setFloat(double value, const QString& key) { setObject(QVariant(value), key); }
    void removeObject(const QString& key);

    // Saves now; answers false when the file could not be written.
    bool synchronize();

    // While a hold lives, writes change the values at once but reach the
    // file only when the last hold ends (one save, when anything changed):
    // a gesture that sets a value at every step writes the file once.
    class SaveHold {
    public:
        explicit SaveHold(UserDefaults& defaults);
        ~SaveHold();
        SaveHold(const SaveHold&) = delete;
        SaveHold& operator=(const SaveHold&) = delete;

    private:
        QPointer<UserDefaults> defaults_;
    };

signals:
    void valueChanged(const QString& key);

private:
    void load();
    // Saves, or leaves the save to the end of the holds.
    bool save();
    bool writeNow();
    // Renames a settings file that could not be read before it is replaced.
    bool keepUnreadableFileAside();
    QString filePath_;
    QVariantMap values_;
    bool loadFailed_ = false;
    bool needsSave_ = true; // until a save succeeds
    int saveHolds_ = 0;
    bool heldSave_ = false; // a save waits for the last hold to end
};

} // namespace platform
