#include "app/AppWiring.h"

#include "docked/KXWindowController.h"
#include "folderpopup/KXAliasSolverWindowController.h"
#include "folderpopup/KXFolderWindowController.h"
#include "folderpopup/QVRCollectionView.h"
#include "notes/GraphicResizableTextView.h"
#include "notes/KXDocument.h"
#include "notes/KXEdgeClickView.h"
#include "notes/KXEdgeDocumentController.h"
#include "notes/KXTextViewWindowController.h"
#include "app/PreferenceController.h"
#include "app/ThemeManagerWindowController.h"
#include "platform/Log.h"

namespace {

// A pinch on a folder grid changes the icon size of every folder.
class PreferencesIconSize : public FolderIconSize {
public:
    void setIconSize(double size) override { PreferenceController::sharedPreferenceController()->setIconSize(size); }
};

class PreferencesTypingDefaults : public TypingDefaultsProvider {
public:
    std::optional<KXTextViewWindowController::TypingDefaults> typingDefaults() override {
        PreferenceController* preferences = PreferenceController::sharedPreferenceController();
        return KXTextViewWindowController::TypingDefaults{preferences->defaultFont(), preferences->defaultTextColor()};
    }
};

// A dropped item resolved as the folder popup resolves it (it may ask for access).
class AliasResolvingFolderAccess : public FolderAccess {
public:
    QUrl aliasResolvedTest(const QUrl& url, bool showAlert) override {
        return FileManagerAliases::aliasResolvedTest(url, nullptr, showAlert);
    }
};

// The notices the user can turn off, in the preferences' alert panel.
class PreferencesOneTimeAlerts : public OneTimeAlerts {
public:
    void showAlertWithMessgae(const QString& message, const QString& key) override {
        PreferenceController::sharedPreferenceController()->showAlertWithMessgae(message, key);
    }
};

class WindowControllersByType : public WindowControllerFactory {
public:
    std::unique_ptr<DocumentWindowController> makeWindowController(KXDocument* document) override {
        if (!document) return nullptr;
        const QString type = document->fileType();
        if (KXDocument::isNoteType(type)) return KXWindowController::create<KXTextViewWindowController>(document);
        if (type == kFolderDocumentType) return KXWindowController::create<KXFolderWindowController>(document);
        return nullptr;
    }
};

class SaveThroughDocumentController : public DocumentSaver {
public:
    void saveDocument(DockedDocument* docked) override {
        auto* document = qobject_cast<KXDocument*>(docked);
        if (!document) return;
        if (auto* controller = KXDocumentController::shared()) {
            controller->saveThisDocument(document);
            return;
        }
        // No document controller (any more): the document writes itself, so
        // that a dirty note is never dropped.
        document->saveToURL(document->fileURL(), document->fileType(), platform::SaveOperation::Save, {});
    }
    void autosaveDocument(DockedDocument* docked) override {
        auto* document = qobject_cast<KXDocument*>(docked);
        auto* controller = KXDocumentController::shared();
        if (document && controller) controller->autosaveThisDocument(document);
        else saveDocument(docked);
    }
};

} // namespace

void installDocumentWindowControllers() {
    static PreferencesIconSize iconSize;
    static PreferencesTypingDefaults typingDefaults;
    static WindowControllersByType factory;
    static SaveThroughDocumentController saver;
    static AliasResolvingFolderAccess folderAccess;
    static PreferencesOneTimeAlerts oneTimeAlerts;
    FolderAccess::setInstance(&folderAccess);
    OneTimeAlerts::setInstance(&oneTimeAlerts);
    FolderIconSize::setInstance(&iconSize);
    TypingDefaultsProvider::setInstance(&typingDefaults);
    WindowControllerFactory::setInstance(&factory);
    DocumentSaver::setInstance(&saver);
    // The theme manager window lives as long as the process (its widgets are
    // never torn down after the application object).
    static auto* themeWindow = new ThemeManagerWindowController(ThemeManager::sharedManager());
    ThemeManagerWindow::setInstance(themeWindow);
    CharacterThemePopover::setInstance(themeWindow);
}

std::unique_ptr<KXEdgeDocumentController> startDocumentController() {
    installDocumentWindowControllers();
    // Picture files of drags that earlier runs left behind.
    GraphicResizableTextView::emptyDragFolder();
    auto controller = std::make_unique<KXEdgeDocumentController>();
    if (!controller->init()) {
        platform::logLine(QStringLiteral("** Failed to initialize **"));
        return nullptr;
    }
    return controller;
}

void saveDocumentsForQuit() {
    auto* controller = KXDocumentController::shared();
    if (!controller) return;
    // Nothing waits for a person from here on: failures go to the log and to
    // the next start's notice.
    controller->prepareForQuit();
    for (KXDocument* document : controller->kxDocuments())
        if (DocumentWindowController* windowController = document->windowController()) windowController->save();
    controller->flushPendingSaves();
    // A note whose save failed keeps its text in a free-named file beside
    // it, or in the recovery folder, so quitting never drops it.
    controller->keepUnsavedTextAtQuit();
}
