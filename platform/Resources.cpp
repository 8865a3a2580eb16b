/*
 * Finds resource files under one root folder and looks up localized texts in .strings tables.
 * localizedString goes through localizedStringInFolder to loadTable, which finds a file with
 * tablePath, parses it with parseStringsFile and caches the outcome, a missing or broken table
 * included. A file added or changed later is therefore not seen until clearLocalizedStringCache is
 * called. The cache is shared between threads, and cacheMutex has to be held for as long as a
 * table from it is in use.
 */
#include "platform/Resources.h"

#include "platform/Log.h"
#include "platform/PropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

namespace platform {
namespace {

// Where a table may stand in a resources folder, in the order looked at.
const char* const kLocalizationFolders[] = {"en.lproj", "Base.lproj", "English.lproj", ""};

// applicationDirPath needs the application object; before there is one, the folder comes from the
// /proc link to the running binary.
QString executableFolder() {
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

struct Table {
    // Tells a folder without the table (lookups answer a null string) from a table that is there
    // but could not be read (lookups answer the key).
    bool exists = false;
    QHash<QString, QString> strings;
};

QMutex& cacheMutex() {
    static QMutex m;
    return m;
}
QHash<QString, Table>& cache() {
    static QHash<QString, Table> c;
    return c;
}

QString tablePath(const QString& folder, const QString& table) {
    const QString file = table + QStringLiteral(".strings");
    for (const char* sub : kLocalizationFolders) {
        const QString path = *sub ? folder + QLatin1Char('/') + QLatin1String(sub) + QLatin1Char('/') + file
                                  : folder + QLatin1Char('/') + file;
        if (QFileInfo(path).isFile()) return path;
    }
    return {};
}

// The table of a folder, read once.
const Table& loadTable(const QString& folder, const QString& table) {
    // The NUL keeps the two parts apart: without it, folder /a with table bc and folder /ab with
    // table c would both give /abc.
    const QString cacheKey = folder + QChar(0) + table;
    auto it = cache().constFind(cacheKey);
    if (it != cache().constEnd()) return it.value();
    Table t;
    const QString path = tablePath(folder, table);
    if (!path.isEmpty()) {
        t.exists = true;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxPropertyListBytes) {
            logLine(QStringLiteral("** Cannot read the string table %1 ***").arg(path));
        } else if (!parseStringsFile(f.readAll(), &t.strings)) {
            logLine(
                QStringLiteral("** The string table %1 has a syntax error; its strings are not used ***").arg(path));
            t.strings.clear();
        }
    }
    return cache().insert(cacheKey, std::move(t)).value();
}

} // namespace

QString resourcesPath() {
    const QString env = qEnvironmentVariable("QUIVER_RESOURCES");
    if (!env.isEmpty()) return QDir::cleanPath(QDir(env).absolutePath());
    return QDir::cleanPath(executableFolder() + QStringLiteral("/../share/quiver"));
}

QString pathForResource(const QString& name, const QString& extension) {
    if (name.isEmpty()) return {};
    QString file = name;
    if (!extension.isEmpty()) file += extension.startsWith(QLatin1Char('.')) ? extension : QLatin1Char('.') + extension;
    const QString root = resourcesPath();
    for (const char* sub : kLocalizationFolders) {
        const QString path = *sub ? root + QLatin1Char('/') + QLatin1String(sub) + QLatin1Char('/') + file
                                  : root + QLatin1Char('/') + file;
        // Directories count too, unlike in tablePath, which wants a regular file.
        if (QFileInfo::exists(path)) return path;
    }
    return {};
}

bool parseStringsFile(const QByteArray& bytes, QHash<QString, QString>* out) {
    QVariant parsed;
    QString error;
    QByteArray start = bytes.left(64);
    // The BOM is taken off this copy, which serves to detect the format; the parsers get the bytes
    // whole.
    if (start.startsWith("\xEF\xBB\xBF")) start.remove(0, 3);
    if (start.startsWith("bplist") || start.trimmed().startsWith("<?xml") || start.trimmed().startsWith("<plist")) {
        parsed = readPropertyList(bytes, &error);
    } else {
        if (bytes.size() > kMaxPropertyListBytes) return false;
        parsed = readOldStylePropertyList(decodePropertyListText(bytes), &error, /*stringsFile*/ true);
    }
    // Fails on a parse error (invalid variant) and on a root that is not a dictionary. Until this
    // check has passed, out is left as it was.
    if (parsed.typeId() != QMetaType::QVariantMap) return false;
    if (out) {
        out->clear();
        // Values that are not strings are dropped without failing the table.
        const QVariantMap map = parsed.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            if (it.value().typeId() == QMetaType::QString) out->insert(it.key(), it.value().toString());
    }
    return true;
}

QString localizedString(const QString& key, const QString& table) {
    const QString found = localizedStringInFolder(resourcesPath(), key,
                                                  table.isEmpty() ? QStringLiteral("Localizable") : table);
    return found.isNull() ? key : found;
}

QString localizedStringInFolder(const QString& folder, const QString& key, const QString& table) {
    // Held past loadTable because t refers into the hash, where an insert or clear from another
    // thread could invalidate it.
    QMutexLocker lock(&cacheMutex());
    // Cleaned so that /a/b/ and /a//b share one cache entry.
    const Table& t = loadTable(QDir::cleanPath(folder), table);
    if (!t.exists) return QString();
    auto it = t.strings.constFind(key);
    return it != t.strings.constEnd() ? it.value() : key;
}

void clearLocalizedStringCache() {
    QMutexLocker lock(&cacheMutex());
    cache().clear();
}

} // namespace platform
