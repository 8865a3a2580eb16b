#include "app/AppWiring.h"

#include "docked/KXWindowController.h"
#include "folderpopup/KXAliasSolverWindowController.h"
#include "folderpopup/KXFolderWindowController.h"
#include "folderpopup/QVRCollectionView.h"
#include "notes/KXDocument.h"
#include "notes/KXEdgeClickView.h"
#include "notes/KXEdgeDocumentController.h"
#include "notes/KXTextViewWindowController.h"
#include "app/PreferenceController.h"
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
        if (auto* controller = qobject_cast<KXDocumentController*>(
                platform::DocumentController::sharedDocumentController())) {
            controller->saveThisDocument(document);
            return;
        }
        // No document controller (any more): the document writes itself, so
        // that a dirty note is never dropped.
        document->saveToURL(document->fileURL(), document->fileType(), platform::SaveOperation::Save, {});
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
}

std::unique_ptr<KXEdgeDocumentController> startDocumentController() {
    installDocumentWindowControllers();
    auto controller = std::make_unique<KXEdgeDocumentController>();
    if (!controller->init()) {
        platform::logLine(QStringLiteral("** Failed to initialize **"));
        return nullptr;
    }
    return controller;
}

void saveDocumentsForQuit() {
    auto* controller = qobject_cast<KXDocumentController*>(platform::DocumentController::sharedDocumentController());
    if (!controller) return;
    for (KXDocument* document : controller->kxDocuments())
        if (DocumentWindowController* windowController = document->windowController()) windowController->save();
    controller->flushPendingSaves();
    // A note whose save failed keeps its text in a free-named file beside it,
    // so quitting never drops it.
    for (KXDocument* document : controller->kxDocuments()) {
        if (!KXDocument::isNoteType(document->fileType()) || document->isFileUnreadable()) continue;
        if (!document->model() || !document->model()->isDirty()) continue;
        platform::DocumentError error;
        const QString copy = document->writeCopyBesideFile(&error);
        if (copy.isEmpty())
            platform::logLine(
                QStringLiteral("** %1 could not be saved at quit: %2 **").arg(document->filePath(), error.description));
        else
            platform::logLine(QStringLiteral("** %1 could not be saved at quit; its text is in %2 **")
                                  .arg(document->filePath(), copy));
    }
}
