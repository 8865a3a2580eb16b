// themepack: packs an authored theme collection into the form Quiver reads.
//
//   themepack SOURCE               writes SOURCE/<name>_deflated.bundle
//   themepack -o OUTPUT SOURCE     writes OUTPUT (created when missing)
//   themepack -v ...               also prints the PNG writer's "destination"
//                                  and "image" lines for every sample
//
// Problems are printed on standard error; the exit status is 1 when an entry
// could not be packed, 2 on wrong usage.
#include "platform/Log.h"
#include "themes/ThemePacker.h"

#include <QGuiApplication>
#include <QStringList>

#include <cstdio>

namespace {

void print(const QString& line) { std::fprintf(stderr, "themepack: %s\n", line.toLocal8Bit().constData()); }

// The off-screen platform complains about a missing runtime folder, which a
// tool run by the build does not need.
void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (message.startsWith(QLatin1String("QStandardPaths:"))) return;
    if (type != QtDebugMsg) print(message);
}

int usage() {
    std::fprintf(stderr, "usage: themepack [-v] [-o OUTPUT] SOURCE\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // Pictures are drawn off screen; no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietHandler);
    QGuiApplication app(argc, argv);

    QString source;
    QString output;
    bool verbose = false;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("-o")) {
            if (i + 1 >= args.size() || !output.isEmpty()) return usage();
            output = args[++i];
        } else if (args[i] == QLatin1String("-v")) {
            verbose = true;
        } else if (args[i] == QLatin1String("-h") || args[i] == QLatin1String("--help")) {
            usage();
            return 0;
        } else if (source.isEmpty() && !args[i].startsWith(QLatin1Char('-'))) {
            source = args[i];
        } else {
            return usage();
        }
    }
    if (source.isEmpty()) return usage();
    // The writer's progress lines would fill the build's output; its failures
    // are always shown.
    platform::setLogSink([verbose](const QString& line) {
        if (verbose || !(line.startsWith(QLatin1String("destination ")) || line.startsWith(QLatin1String("image "))))
            std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    });

    const ThemePackReport report = output.isEmpty() ? ThemePacker::pack(source) : ThemePacker::pack(source, output);
    for (const QString& warning : report.warnings) print(QStringLiteral("warning: ") + warning);
    for (const QString& error : report.errors) print(QStringLiteral("error: ") + error);
    return report.ok() ? 0 : 1;
}
