/*
 * Sends each log line to one process-wide sink when one is installed, otherwise to standard error
 * as UTF-8, flushed at once. A mutex guards the sink, and LogCapture swaps itself in and later
 * puts the previous sink back.
 */
#include "platform/Log.h"

#include <QMutex>
#include <cstdio>

namespace platform {
namespace {
QMutex& sinkMutex() {
    static QMutex m;
    return m;
}
LogSink& currentSink() {
    static LogSink s;
    return s;
}
} // namespace

void logLine(const QString& line) {
    // Copied under the lock but called after its release, so a sink may itself log or change the
    // sink without deadlock.
    LogSink sink;
    {
        QMutexLocker lock(&sinkMutex());
        sink = currentSink();
    }
    if (sink) {
        sink(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fprintf(stderr, "Quiver: %s\n", bytes.constData());
    std::fflush(stderr);
}

LogSink setLogSink(LogSink sink) {
    QMutexLocker lock(&sinkMutex());
    LogSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

LogCapture::LogCapture() {
    previous_ = setLogSink([this](const QString& l) { lines_.append(l); });
}

LogCapture::~LogCapture() { setLogSink(std::move(previous_)); }

bool LogCapture::contains(const QString& fragment) const {
    for (const QString& l : lines_)
        if (l.contains(fragment)) return true;
    return false;
}

} // namespace platform
