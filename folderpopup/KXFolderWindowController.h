#pragma once
// The window controller of one docked folder: the tab and content windows of
// KXWindowController; until the folder popup is in place its content view
// shows only the folder's name. It never writes the folder record itself:
// saving stays the base's (only a dirty model is saved).
//
// Made by the application's window-controller factory for every folder
// record (two-phase: KXWindowController::create<KXFolderWindowController>).
// Main thread only.
#include "docked/KXWindowController.h"

#include <QString>

class KXFolderWindowController : public KXWindowController {
    Q_OBJECT
public:
    using KXWindowController::KXWindowController;

    // Makes the folder's content view.
    void loadNib() override;
    // A folder's fold-animation window has no shadow.
    bool animationWindowHasShadow() override { return false; }
    // Relayout after an icon size change: nothing to lay out yet.
    void updateCollectionView() override {}

    // The name the content view shows: the docked folder's name, or the tab's
    // title when the folder cannot be found.
    QString folderName() const;
};
