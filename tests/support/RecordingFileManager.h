#pragma once
// A FileManager for tests: records what would have been shown or opened.
#include "platform/FileManager.h"

#include <QStringList>

namespace testing_support {

class RecordingFileManager final : public platform::FileManager {
public:
    // "ShowItems a,b" and "ShowItemProperties a", in order.
    QStringList fileManagerCalls;
    // "Open a": launches of the default application.
    QStringList opened;

    void showItems(const QStringList& paths) override { fileManagerCalls << "ShowItems " + paths.join(','); }
    void showItemProperties(const QStringList& paths) override {
        fileManagerCalls << "ShowItemProperties " + paths.join(',');
    }
    void openWithDefaultApplication(const QString& path) override { opened << "Open " + path; }
    // "OpenURL u": addresses handed to the browser or mail program.
    void openURL(const QUrl& url) override { opened << "OpenURL " + url.toString(); }
};

using ScopedRecordingFileManager = platform::ScopedFake<platform::FileManager, RecordingFileManager>;

} // namespace testing_support
