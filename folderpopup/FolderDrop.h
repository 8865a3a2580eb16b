#pragma once
// What the folder popup does with files: dropping them into a folder (moved,
// copied or linked, never replacing anything), handing them to an
// application entry, the operation a drag's modifier keys ask for, opening
// items, the item labels, and the alerts that report failures.
#include "platform/DesktopApplications.h"
#include "platform/Service.h"

#include <QString>
#include <QStringList>
#include <Qt>
#include <functional>
#include <optional>

// Operation mask of a drop: neither bit moves.
inline constexpr unsigned kDropMaskCopy = 1;
inline constexpr unsigned kDropMaskLink = 2;

// No modifier moves, Ctrl copies, Ctrl+Shift links (Alt belongs to window
// managers).
unsigned dropMaskForModifiers(Qt::KeyboardModifiers modifiers);
Qt::DropAction dropActionForMask(unsigned mask);

// A folder the popup shows as a file: our rich-text packages.
bool isFilePackageAtPath(const QString& path);
// The installed application entry a ".desktop" path stands for; invalid for
// anything else, and for entries that are not installed.
platform::DesktopApplication applicationTargetAtPath(const QString& path);

struct FolderDropOutcome {
    QStringList created; // the new items in the folder
    QStringList errors;  // one message per item that failed or was refused
    bool openedWithApplication = false;
};

// Drops the paths onto the target: an installed application entry opens
// them; a folder (not a package) receives them at free names, copied with
// the copy bit, linked with the link bit, else moved. A folder never goes
// into itself or below itself; a move of an item that already lies in the
// folder does nothing. Anything else does nothing.
FolderDropOutcome dropFilesOnto(const QStringList& paths, const QString& target, unsigned mask);

// The item's label (0 none, 1 to 7), empty when it cannot be read; writing 0
// removes it. A failed write answers false with a message.
std::optional<int> readItemLabel(const QString& path);
bool writeItemLabel(const QString& path, int label, QString* error = nullptr);

// Shows a warning alert: a process-wide service. The program's instance
// shows a modal message box (nothing without a widget application); tests
// install their own.
class FolderAlerts {
    QUIVER_SERVICE(FolderAlerts)
public:
    virtual ~FolderAlerts() = default;
    virtual void showAlert(const QString& message, const QString& informative) = 0;
};

// Logs the warning, then shows it through FolderAlerts.
void showFolderAlert(const QString& message, const QString& informative = {});
