#pragma once
// A FolderEventSource for tests: the watches are the source's that was in use
// when the fake was made (real inotify), and the test can report a change to
// the watch one object started, as if the file system had:
//
//   testing_support::ScopedFakeFolderEvents folderEvents;   // before the watcher starts
//   folderEvents->report(watcher, path);
//
// Watches that outlive the fake keep their real events.
#include "platform/documents/FolderEventSource.h"

#include <QObject>
#include <algorithm>
#include <vector>

namespace testing_support {

class FakeFolderEvents final : public platform::FolderEventSource {
public:
    FakeFolderEvents() : underlying_(platform::FolderEventSource::instance()) {}
    ~FakeFolderEvents() override {
        for (Stream* stream : streams_) stream->fake = nullptr;
    }
    FakeFolderEvents(const FakeFolderEvents&) = delete;
    FakeFolderEvents& operator=(const FakeFolderEvents&) = delete;

    std::unique_ptr<platform::FolderEventStream> watch(const QString& folder, const QStringList& packageExtensions,
                                                       QObject* owner, ChangeHandler onChange,
                                                       platform::DocumentError* error) override {
        auto real = underlying_.watch(folder, packageExtensions, owner, onChange, error);
        if (!real) return nullptr;
        auto stream = std::make_unique<Stream>();
        stream->fake = this;
        stream->real = std::move(real);
        stream->owner = owner;
        stream->onChange = std::move(onChange);
        streams_.push_back(stream.get());
        return stream;
    }

    // A change of path, reported to every watch the owner has running. False
    // when it has none.
    bool report(const QObject* owner, const QString& path) {
        std::vector<ChangeHandler> handlers;
        for (Stream* stream : streams_)
            if (stream->owner == owner) handlers.push_back(stream->onChange);
        for (const ChangeHandler& handler : handlers) handler(path);
        return !handlers.empty();
    }

private:
    struct Stream final : platform::FolderEventStream {
        ~Stream() override {
            if (fake) std::erase(fake->streams_, this);
        }
        FakeFolderEvents* fake = nullptr;
        std::unique_ptr<platform::FolderEventStream> real;
        const QObject* owner = nullptr;
        ChangeHandler onChange;
    };

    platform::FolderEventSource& underlying_;
    std::vector<Stream*> streams_;
};

using ScopedFakeFolderEvents = platform::ScopedFake<platform::FolderEventSource, FakeFolderEvents>;

} // namespace testing_support
