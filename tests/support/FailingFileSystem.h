#pragma once
// A FileSystemFaults for tests: the write steps it is told to fail fail with
// the error given (EIO unless said otherwise), and RENAME_EXCHANGE can be
// taken as unsupported.
//
//   testing_support::ScopedFailingFileSystem failing;
//   failing->failAt("commit");
//   failing->failAt("write", ENOSPC);
//   failing->onlyInFolder(documents); // elsewhere every step runs
#include "platform/documents/FileSystemFaults.h"

#include <QString>
#include <cerrno>
#include <functional>
#include <utility>

namespace testing_support {

class FailingFileSystem final : public platform::FileSystemFaults {
public:
    using StepFails = std::function<bool(const QString& step)>;

    FailingFileSystem() = default;
    explicit FailingFileSystem(StepFails failing, int error = EIO) : failing_(std::move(failing)), error_(error) {}

    // Only this step fails from now on.
    void failAt(const QString& step, int error = EIO) {
        failing_ = [step](const QString& s) { return s == step; };
        error_ = error;
    }
    // The steps for which the function answers true fail (none when it is empty).
    void failWhen(StepFails failing, int error = EIO) {
        failing_ = std::move(failing);
        error_ = error;
    }
    void setExchangeSupported(bool supported) { exchangeSupported_ = supported; }
    // From now on only writes inside the folder fail (empty: everywhere).
    void onlyInFolder(const QString& folder) { folder_ = folder; }

    int failure(const QString& step, const QString& path) const override {
        if (!folder_.isEmpty() && !path.startsWith(folder_ + QLatin1Char('/'))) return 0;
        return failing_ && failing_(step) ? error_ : 0;
    }
    bool exchangeSupported() const override { return exchangeSupported_; }

private:
    StepFails failing_;
    QString folder_;
    int error_ = EIO;
    bool exchangeSupported_ = true;
};

using ScopedFailingFileSystem = platform::ScopedFake<platform::FileSystemFaults, FailingFileSystem>;

} // namespace testing_support
