/*
 * Carries out drops and the small file operations around them. A drag's modifier keys become a
 * mask, the mask picks copy, link or move, and each dropped path is handled on its own, so one
 * failure is noted in the outcome and the rest still go on. Labels live in an extended attribute
 * of the item. Failure messages go to the log first and then to the installed alert service, whose
 * default is a modal box.
 */
#include "folderpopup/FolderDrop.h"

#include "windowstate/DataModel.h"
#include "platform/Log.h"
#include "platform/documents/FileOperations.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include <cerrno>
#include <cstring>
#include <sys/xattr.h>

// Ctrl decides first: Shift without Ctrl still gives 0, a move.
unsigned dropMaskForModifiers(Qt::KeyboardModifiers modifiers) {
    if (!(modifiers & Qt::ControlModifier)) return 0;
    return (modifiers & Qt::ShiftModifier) ? kDropMaskLink : kDropMaskCopy;
}

// With both bits set the copy bit wins, the same precedence as in dropFilesOnto.
Qt::DropAction dropActionForMask(unsigned mask) {
    if (mask & kDropMaskCopy) return Qt::CopyAction;
    if (mask & kDropMaskLink) return Qt::LinkAction;
    return Qt::MoveAction;
}

bool isFilePackageAtPath(const QString& path) {
    const QFileInfo info(path);
    return info.isDir() && info.suffix().compare(QLatin1String("rtfd"), Qt::CaseInsensitive) == 0;
}

platform::DesktopApplication applicationTargetAtPath(const QString& path) {
    if (!path.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive)) return {};
    return platform::installedApplicationAtPath(path);
}

FolderDropOutcome dropFilesOnto(const QStringList& paths, const QString& target, unsigned mask) {
    FolderDropOutcome outcome;
    if (target.isEmpty()) return outcome;
    // Tested before the folder check, so a target with this ending is handled as an application
    // entry or not at all; a folder named that way receives nothing.
    if (target.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive)) {
        const platform::DesktopApplication app = applicationTargetAtPath(target);
        if (!app.isValid()) {
            platform::logLine(QStringLiteral("“%1” is not an installed application; nothing opened").arg(target));
            return outcome;
        }
        outcome.openedWithApplication = platform::openFilesWithApplication(app, paths);
        if (!outcome.openedWithApplication)
            outcome.errors << QStringLiteral("“%1” could not be started.").arg(app.name);
        return outcome;
    }
    const QFileInfo targetInfo(target);
    if (!targetInfo.isDir() || isFilePackageAtPath(target)) return outcome;
    const QString folder = QDir::cleanPath(targetInfo.absoluteFilePath());
    // Two spellings of the folder are kept: the cleaned path catches a plain match, the canonical
    // one a match through symbolic links.
    const QString canonicalFolder = targetInfo.canonicalFilePath();

    for (const QString& dropped : paths) {
        const QFileInfo info(dropped);
        const QString source = QDir::cleanPath(info.absoluteFilePath());
        // A link to a folder counts as a plain item: moving or linking the link cannot make a
        // folder contain itself.
        const bool isFolder = info.isDir() && !info.isSymLink();
        if (isFolder && (source == folder || info.canonicalFilePath() == canonicalFolder ||
                         platform::isInsideFolder(folder, source))) {
            outcome.errors << QStringLiteral("“%1” can’t be put inside itself.").arg(info.fileName());
            continue;
        }
        platform::DocumentError error;
        QString made;
        if (mask & kDropMaskCopy) {
            platform::logLine(QStringLiteral("copy"));
            made = platform::copyItemIntoFolder(source, folder, &error);
        } else if (mask & kDropMaskLink) {
            platform::logLine(QStringLiteral("link"));
            made = platform::linkItemIntoFolder(source, folder, &error);
            if (made.isEmpty()) platform::logLine(QStringLiteral("err %1").arg(error.description));
        } else {
            platform::logLine(QStringLiteral("move"));
            const QFileInfo parent(info.absolutePath());
            // The canonical path is empty when it cannot be resolved; without the check two
            // unresolved paths would compare as equal. A skipped item appears neither in created
            // nor in errors.
            if (QDir::cleanPath(parent.absoluteFilePath()) == folder ||
                (!canonicalFolder.isEmpty() && parent.canonicalFilePath() == canonicalFolder))
                continue; // already there
            made = platform::moveItemIntoFolder(source, folder, &error);
        }
        // An empty path from the platform call marks the failure, whichever operation ran.
        if (made.isEmpty()) outcome.errors << error.description;
        else outcome.created << made;
    }
    return outcome;
}

std::optional<int> readItemLabel(const QString& path) { return labelNumberOfPath(path); }

bool writeItemLabel(const QString& path, int label, QString* error) {
    const QByteArray native = QFile::encodeName(path);
    int rc;
    // Numbers outside 1 to 7 remove the label, not just 0. The calls starting with "l" act on a
    // symbolic link itself, not on what it points to.
    if (label <= 0 || label > 7) {
        rc = ::lremovexattr(native.constData(), kLabelAttributeName);
        // ENODATA means there was no label to remove, which is already the wanted state.
        if (rc != 0 && errno == ENODATA) rc = 0;
    } else {
        // Stored as one ASCII digit without a terminating zero: label 3 is the single byte '3'.
        const char digit = char('0' + label);
        rc = ::lsetxattr(native.constData(), kLabelAttributeName, &digit, 1, 0);
    }
    if (rc == 0) return true;
    if (error) *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

namespace {
class WarningBoxes : public FolderAlerts {
public:
    void showAlert(const QString& message, const QString& informative) override {
        // A message box needs a QApplication; under a plain core application the alert ends here,
        // after showFolderAlert has logged it.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
        QMessageBox box;
        box.setIcon(QMessageBox::Warning);
        box.setText(message);
        box.setInformativeText(informative);
        box.exec();
    }
};

WarningBoxes& warningBoxes() {
    static WarningBoxes boxes;
    return boxes;
}
} // namespace

QUIVER_DEFINE_SERVICE(FolderAlerts, warningBoxes())

void showFolderAlert(const QString& message, const QString& informative) {
    platform::logLine(message + (informative.isEmpty() ? QString() : QStringLiteral(" ") + informative));
    FolderAlerts::instance().showAlert(message, informative);
}
