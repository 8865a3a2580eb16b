#pragma once
// Log lines in the short marked style ("** Writing error ***"). Lines go to
// standard error unless a sink is installed; tests capture them with LogCapture.
#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

void logLine(const QString& line);

using LogSink = std::function<void(const QString&)>;
// Installs a sink that receives every line instead of standard error; an empty
// function restores standard error. Returns the previous sink.
LogSink setLogSink(LogSink sink);

// Collects the lines logged while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    const QStringList& lines() const { return lines_; }
    bool contains(const QString& fragment) const;
    void clear() { lines_.clear(); }

private:
    QStringList lines_;
    LogSink previous_;
};

} // namespace platform
