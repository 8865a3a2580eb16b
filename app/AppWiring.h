#pragma once
// The documents at start-up and at quit: the shared document controller, the
// window controller of each kind of document, and the saving of dirty
// documents before the program stops.
#include <memory>

class KXEdgeDocumentController;

// Installs the services only the application can build, for the rest of the
// process: the WindowControllerFactory (notes get a
// KXTextViewWindowController, folder records a KXFolderWindowController), the
// DocumentSaver (every window controller saves through the shared document
// controller's saveThisDocument), the preferences as the
// TypingDefaultsProvider and the FolderIconSize, and the theme manager window
// as the ThemeManagerWindow and the CharacterThemePopover.
void installDocumentWindowControllers();

// Installs the window controllers, then makes the shared document controller:
// the default folders, the tab size, every note and folder record of the
// documents folders opened and docked, the watch of the documents folder.
// When it cannot be made, logs "** Failed to initialize **" and answers null.
// The caller owns it and must drop it before the application object.
std::unique_ptr<KXEdgeDocumentController> startDocumentController();

// The quit reaction: every docked item saves its document when it is dirty,
// and every queued save is written now, while the caller's event loop still
// runs; a note whose text could not be saved keeps it beside its file or in
// the recovery folder. Shows nothing (failures are logged). Nothing happens
// without a shared document controller.
void saveDocumentsForQuit();
