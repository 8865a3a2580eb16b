#pragma once
// A FileSystemFaults for tests: the write steps it is told to fail fail, and
// RENAME_EXCHANGE can be taken as unsupported.
//
//   testing_support::ScopedFailingFileSystem failing;
//   failing->failAt("commit");
#include "platform/documents/FileSystemFaults.h"

#include <QString>
#include <functional>
#include <utility>

namespace testing_support {

class FailingFileSystem final : public platform::FileSystemFaults {
public:
    using StepFails = std::function<bool(const QString& step)>;

    FailingFileSystem() = default;
    explicit FailingFileSystem(StepFails failing) : failing_(std::move(failing)) {}

    // Only this step fails from now on.
    void failAt(const QString& step) {
        failing_ = [step](const QString& s) { return s == step; };
    }
    // The steps for which the function answers true fail (none when it is empty).
    void failWhen(StepFails failing) { failing_ = std::move(failing); }
    void setExchangeSupported(bool supported) { exchangeSupported_ = supported; }

    bool fails(const QString& step) const override { return failing_ && failing_(step); }
    bool exchangeSupported() const override { return exchangeSupported_; }

private:
    StepFails failing_;
    bool exchangeSupported_ = true;
};

using ScopedFailingFileSystem = platform::ScopedFake<platform::FileSystemFaults, FailingFileSystem>;

} // namespace testing_support
