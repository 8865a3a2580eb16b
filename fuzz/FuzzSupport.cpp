/*
 * Prepares a windowless Qt process for fuzzing and supplies input splitting, value comparison and
 * picture checks. LLVMFuzzerInitialize sets the environment before it creates the application,
 * because Qt picks its platform plugin while starting. A packaged input goes through splitFiles
 * into the map of packageFiles, and fileLoader then answers reads by name from that map.
 */
#include "FuzzSupport.h"

#include "platform/ImageDecode.h"
#include "platform/Log.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace fuzz_support {

// Unlike assert, this check stays active in builds that define NDEBUG.
void fuzzCheck(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

QList<FuzzFile> splitFiles(const QByteArray& data, const QString& firstName) {
    static const QByteArray separator("\n--- ");
    QList<FuzzFile> files;
    QString name = firstName;
    qsizetype start = 0;
    while (true) {
        const qsizetype at = data.indexOf(separator, start);
        if (at < 0) {
            files.append({name, data.mid(start)});
            return files;
        }
        files.append({name, data.mid(start, at - start)});
        const qsizetype nameStart = at + separator.size();
        qsizetype nameEnd = data.indexOf('\n', nameStart);
        if (nameEnd < 0) nameEnd = data.size();
        name = QString::fromUtf8(data.mid(nameStart, nameEnd - nameStart));
        // For "ab\n--- x\ncd" the separator is at 2, the name at 7 and its line break at 8, so the
        // next file starts at 9 and holds "cd". Without the clamp, a header that ends the input
        // would put start one past the end.
        start = std::min(nameEnd + 1, data.size());
    }
}

QMap<QString, QByteArray> packageFiles(const QByteArray& data) {
    QMap<QString, QByteArray> files;
    for (const FuzzFile& file : splitFiles(data, QStringLiteral("TXT.rtf")))
        if (!files.contains(file.name)) files.insert(file.name, file.bytes);
    return files;
}

std::function<std::optional<QByteArray>(const QString&)> fileLoader(const QMap<QString, QByteArray>& files) {
    // The map is captured by value, so the loader stays usable after the caller's map is gone. An
    // empty file gives an empty array, an unknown name nullopt.
    return [files](const QString& name) -> std::optional<QByteArray> {
        const auto it = files.constFind(name);
        if (it == files.constEnd()) return std::nullopt;
        return it.value();
    };
}

bool sameValue(const QVariant& a, const QVariant& b, bool ignoreDates) {
    const int ta = a.typeId(), tb = b.typeId();
    const auto isNumber = [](int t) {
        return t == QMetaType::LongLong || t == QMetaType::ULongLong || t == QMetaType::Int || t == QMetaType::UInt ||
               t == QMetaType::Double;
    };
    // Numbers are compared before the type check, so Int 5 equals Double 5.0. A bool is outside
    // this group and does not equal Int 1.
    if (isNumber(ta) && isNumber(tb)) {
        if (ta == QMetaType::Double || tb == QMetaType::Double) {
            const double x = a.toDouble(), y = b.toDouble();
            if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
            // The sign bit tells 0.0 from -0.0, which == takes as equal.
            return x == y && std::signbit(x) == std::signbit(y);
        }
        if (ta == QMetaType::ULongLong || tb == QMetaType::ULongLong)
            return a.toULongLong() == b.toULongLong() && (a.toLongLong() < 0) == (b.toLongLong() < 0);
        return a.toLongLong() == b.toLongLong();
    }
    if (ta != tb) return false;
    switch (ta) {
    case QMetaType::QVariantMap: {
        const QVariantMap ma = a.toMap(), mb = b.toMap();
        // With equal sizes, finding each key of one map in the other proves that the key sets
        // match.
        if (ma.size() != mb.size()) return false;
        for (auto it = ma.constBegin(); it != ma.constEnd(); ++it) {
            const auto other = mb.constFind(it.key());
            if (other == mb.constEnd() || !sameValue(it.value(), other.value(), ignoreDates)) return false;
        }
        return true;
    }
    case QMetaType::QVariantList: {
        const QVariantList la = a.toList(), lb = b.toList();
        if (la.size() != lb.size()) return false;
        for (qsizetype i = 0; i < la.size(); ++i)
            if (!sameValue(la[i], lb[i], ignoreDates)) return false;
        return true;
    }
    // A gap of 999 ms passes and one of 1000 ms fails, whichever date is later.
    case QMetaType::QDateTime:
        // XML stores whole seconds, binary a double: the same to the second.
        return ignoreDates || std::abs(a.toDateTime().msecsTo(b.toDateTime())) < 1000;
    default: return a == b;
    }
}

// The array points into the fuzzer's buffer, so it must not outlive the current input; keeping the
// bytes longer takes a deep copy.
QByteArray bytesOf(const uint8_t* data, size_t size) {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

void decodePicture(const QByteArray& bytes, const char* format) {
    platform::ImageDecodeLimits limits;
    limits.maxSide = 2048;
    limits.allocationLimitMiB = 64;
    QString error;
    const QImage image = platform::decodeImage(bytes, format, &error, limits);
    // Refusal is a valid outcome for arbitrary bytes, so a null image fails only when the error is
    // empty too.
    if (!image.isNull())
        fuzzCheck(image.width() <= limits.maxSide && image.height() <= limits.maxSide, "the side limit holds");
    else fuzzCheck(!error.isEmpty(), "a refused picture says why");
}

QString utf8(const uint8_t* data, size_t size) {
    return QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

namespace {

void quietMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

} // namespace fuzz_support

// fontconfig keeps what it loads on first use for the whole process; the leak
// check after each input would take that for a leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// Runs once before the first input, in every fuzzing process.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    // Static, so that the folder outlives this function; its destructor removes it at normal
    // process exit.
    static QTemporaryDir home;
    const QByteArray root = home.path().toUtf8();
    const char* xdg[][2] = {{"HOME", ""},
                            {"XDG_CONFIG_HOME", "/config"},
                            {"XDG_DATA_HOME", "/data"},
                            {"XDG_CACHE_HOME", "/cache"},
                            {"XDG_STATE_HOME", "/state"},
                            {"XDG_RUNTIME_DIR", "/runtime"}};
    for (const auto& [variable, sub] : xdg) {
        QDir().mkpath(QString::fromUtf8(root + sub));
        qputenv(variable, root + sub);
    }
    // The XDG rules want a runtime folder that only its owner can access, mode 0700.
    QFile::setPermissions(QString::fromUtf8(root + "/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QUIVER_FUZZ_SCREENS);
    qputenv("QUIVER_RESOURCES", QByteArray(QUIVER_BUILD_DIR) + "/share/quiver");
    // Setting the variable, even to an empty value, keeps both Qt's messages and the platform log.
    if (!qEnvironmentVariableIsSet("QUIVER_FUZZ_VERBOSE")) {
        qInstallMessageHandler(fuzz_support::quietMessages);
        platform::setLogSink([](const QString&) {});
    }
    // QApplication keeps a reference to argc and uses argv later, so both must live as long as it
    // does.
    static int argc = 1;
    static char name[] = "quiver-fuzz";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv); // lives as long as the process
    return 0;
}
