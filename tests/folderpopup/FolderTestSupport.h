#pragma once
// Shared set-up of the folder popup tests: a docked-window fixture with a
// scratch folder of files, folder records pointing at it, and a way to wait
// for background icon loads.
#include "docked/DockedTestSupport.h"

#include "windowstate/DataModel.h"
#include "folderpopup/FolderIcons.h"
#include "notes/KXDocument.h"
#include "TestEnvironment.h"
#include "FakeFolderEvents.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <memory>
#include <sys/xattr.h>
#include <utime.h>

namespace folder_test {

using namespace docked_test;

class FolderTest : public DockedTest {
protected:
    void SetUp() override {
        DockedTest::SetUp();
        settings::store().setBool(false, QLatin1String(Settings::KXIncludeRevealInFinder));
        settings::store().setInteger(0, QLatin1String(Settings::QVRIconSize));
        settings::store().setInteger(0, QLatin1String(Settings::QVRIconSpacing));
        folder_ = scratch(QStringLiteral("Docked Folder"));
        QDir().mkpath(folder_);
    }
    void TearDown() override {
        FolderIcons::waitForIconLoads();
        QCoreApplication::sendPostedEvents();
        documents_.clear();
        DockedTest::TearDown();
    }

    // A file in the folder with the bytes and modification time (seconds
    // since the epoch; 0 leaves it as written).
    QString makeFile(const QString& name, const QByteArray& bytes = "x", qint64 mtime = 0, const QString& in = {}) {
        const QString path = (in.isEmpty() ? folder_ : in) + QLatin1Char('/') + name;
        testing_support::writeFile(path, bytes);
        if (mtime) setModificationTime(path, mtime);
        return path;
    }
    static void setModificationTime(const QString& path, qint64 mtime) {
        const utimbuf times{time_t(mtime), time_t(mtime)};
        ::utime(QFile::encodeName(path).constData(), &times);
    }
    static void setLabel(const QString& path, int label) {
        const char digit = char('0' + label);
        ::setxattr(QFile::encodeName(path).constData(), kLabelAttributeName, &digit, 1, 0);
    }

    // A folder record document for the folder.
    KXDocument* makeDocument(const QString& folder, const QString& sortKey = kFolderSortName, bool ascending = true,
                             bool expanded = false) {
        auto document = std::make_unique<KXDocument>();
        auto model = modelAt({720, 0});
        model->setFileType(kFolderDocumentType);
        model->setFolderURL(QUrl::fromLocalFile(folder));
        model->setSortKey(sortKey);
        model->setAscending(ascending);
        model->setExpanded(expanded);
        document->setModel(std::move(model));
        documents_.push_back(std::move(document));
        return documents_.back().get();
    }

    // Runs background icon loads to their end on the main thread.
    static void finishIconLoads() {
        FolderIcons::waitForIconLoads();
        QCoreApplication::sendPostedEvents();
    }

    testing_support::ScopedFakeFolderEvents folderEvents_;
    QString folder_;
    std::vector<std::unique_ptr<KXDocument>> documents_;
};

} // namespace folder_test
