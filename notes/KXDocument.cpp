#include "notes/KXDocument.h"

#include "windowstate/DataModelJSON.h"
#include "docked/KXWindowController.h"
#include "notes/NoteSearch.h"
#include "platform/Log.h"
#include "platform/Scheduler.h"
#include "platform/documents/FileOperations.h"
#include "platform/documents/VersionStore.h"
#include "themes/Theme.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringDecoder>
#include <QTextDocument>

#include <sys/stat.h>
#include <utility>

using platform::DocumentError;
using platform::FileWrapper;
using platform::logLine;
using platform::SaveOperation;
namespace rtf = platform::rtf;

namespace {

class NoWindowControllers : public WindowControllerFactory {
public:
    std::unique_ptr<DocumentWindowController> makeWindowController(KXDocument*) override { return nullptr; }
};

NoWindowControllers& noWindowControllers() {
    static NoWindowControllers factory;
    return factory;
}

DocumentError unreadableContentsError(const QString& path, QString reason) {
    if (reason.endsWith(QLatin1Char('.'))) reason.chop(1); // the sentence ends once
    return DocumentError::osStatus(platform::kUnreadableContentsStatus,
                                   QStringLiteral("The contents of “%1” cannot be read%2.")
                                       .arg(QFileInfo(path).fileName(),
                                            reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
}

DocumentError cannotWriteError(const QString& what) {
    return DocumentError::cocoa(platform::kFileWriteUnknownError, what);
}

} // namespace

QUIVER_DEFINE_SERVICE(WindowControllerFactory, noWindowControllers())

struct KXDocument::NoteContents {
    QTextDocument ownText;
    QTextDocument* text = &ownText; // where the text is read to
    rtf::RtfDocumentInfo info;
    bool textRead = false;
    QString problem;
    QStringList unreadableParts;                 // of a package: the note must not be written
    std::map<QString, FileWrapper> otherEntries; // of a package: carried over by every save
};

KXDocument::KXDocument(QObject* parent) : DockedDocument(parent) {}

KXDocument::~KXDocument() {
    // The window controller may still ask its document for things while it goes.
    windowController_.reset();
}

bool KXDocument::isNoteType(const QString& type) { return type == kRTFDocumentType || type == kRTFDDocumentType; }

void KXDocument::setModel(std::unique_ptr<DataModel> model) { model_ = std::move(model); }

const QTextDocument* KXDocument::noteText() const {
    if (!isNoteType(fileType())) return nullptr;
    // While closing, the text taken from the window before it went is the one.
    if (!closing_ && windowController_) {
        if (const QTextDocument* live = windowController_->textStorage()) return live;
    }
    return model_ ? model_->attributedString() : nullptr;
}

bool KXDocument::needsSave() const {
    if (!model_ || !model_->isDirty() || trashing_) return false;
    loadText(); // whether it can be written depends on reading the text
    return !isFileUnreadable();
}

void KXDocument::loadText() const {
    if (model_ && isNoteType(fileType())) model_->attributedString();
}

bool KXDocument::hasUnsavedTextEdits() const {
    if (!isNoteType(fileType()) || !model_ || !model_->isDirty() || isFileUnreadable()) return false;
    // A text still in its file has not been edited (unless a text view got
    // a text some other way: it is compared with the file's then).
    if (!model_->isTextLoaded() && !(windowController_ && windowController_->textStorage())) return false;
    // Text put into the model since the file was last read or written (a
    // save that has not completed, a text view handing its text back) is
    // unsaved.
    if (model_->textGeneration() != recordedTextGeneration_) return true;
    // The model holds the text on record; edits are in the open text view.
    const QTextDocument* live = noteText();
    return live && !sameText(model_->attributedString(), live);
}

bool KXDocument::sameText(const QTextDocument* recorded, const QTextDocument* live) {
    if (recorded == live) return true;
    if (!recorded || !live) return (recorded ? recorded : live)->isEmpty();
    // The characters first (cheap), then their attributes and pictures.
    return live->toRawText() == recorded->toRawText() && live->toHtml() == recorded->toHtml();
}

void KXDocument::setFileURL(const QUrl& url) {
    const bool changed = url != fileURL();
    Document::setFileURL(url);
    if (changed) emit fileURLChanged();
}

// ---------------------------------------------------------------- printing

PrintInfo& KXDocument::printInfo() {
    if (!setUpPrintInfoDefaults_) {
        setUpPrintInfoDefaults_ = true;
        printInfo_.fitHorizontally = true;
        printInfo_.horizontallyCentered = false;
        printInfo_.verticallyCentered = false;
        printInfo_.leftMargin = printInfo_.rightMargin = printInfo_.topMargin = printInfo_.bottomMargin = 72;
    }
    return printInfo_;
}

NotePrintOperation* KXDocument::printOperationWithSettings(const PrintInfo* settings) {
    const PrintInfo info = settings ? *settings : printInfo();
    const platform::Size window = model_ ? model_->windowSize() : platform::Size{};
    printOperation_ = std::make_unique<NotePrintOperation>(noteText(), info, QSizeF(window.width, window.height),
                                                           QFileInfo(filePath()).fileName());
    return printOperation_.get();
}

void KXDocument::printDocument() {
    if (NotePrintOperation* operation = printOperationWithSettings())
        NotePrintPanel::instance().runOperation(operation);
}

// ---------------------------------------------------------------- windows

void KXDocument::makeWindowControllers() {
    if (!model_) {
        model_ = DataModel::defaultModelForType(fileType());
        if (model_) model_->setDirty(true);
    }
    if (windowController_) return;
    const QString type = fileType();
    if (!isNoteType(type) && type != kFolderDocumentType) return;
    windowController_ = WindowControllerFactory::instance().makeWindowController(this);
}

// ---------------------------------------------------------------- reading

bool KXDocument::readNoteFromWrapper(const FileWrapper& wrapper, const QString& path, NoteContents* out) const {
    QString problem;
    bool ok = false;
    if (wrapper.isRegularFile()) {
        ok = rtf::readRtf(wrapper.regularFileContents(), out->text, &out->info, &problem);
    } else if (wrapper.isDirectory()) {
        rtf::PackageReport report;
        ok = rtf::readRtfd(wrapper, path, out->text, &out->info, &problem, &report);
        out->unreadableParts = report.unreadableParts;
        for (const QString& name : report.otherEntries)
            if (const FileWrapper* entry = wrapper.child(name)) out->otherEntries.emplace(name, *entry);
    } else {
        problem = QStringLiteral("neither a file nor a package");
    }
    // Text cut short (a copy that stopped half-way, a picture's data that
    // runs past the end) is shown as far as it goes, but writing it back
    // would make the loss of the rest final.
    if (ok && out->info.cutShort) out->unreadableParts << QStringLiteral("the end of the text (the file is cut short)");
    out->textRead = ok;
    out->problem = problem;
    return ok;
}

QTextDocument* KXDocument::modelTextForReading(const QString& type) {
    if (!model_) model_ = DataModel::defaultModelForType(type)->copy();
    // A text still waiting in the file is not loaded just to be read over.
    if (!model_->isTextLoaded() || !model_->attributedString()) {
        const QTextDocument empty;
        model_->setAttributedString(&empty);
    }
    return model_->attributedString();
}

void KXDocument::applyFileToModel(const QString& type) {
    model_->setFileType(type);
    model_->setFolderURL(fileURL());
    if (Theme* theme = model_->theme()) theme->setTitle(QFileInfo(filePath()).completeBaseName());
}

void KXDocument::applyNoteContents(NoteContents& contents, const QString& type, bool keepWindowState) {
    if (!model_) model_ = DataModel::defaultModelForType(type)->copy();
    // The comment is parsed once, and used even when the text after it could
    // not be read, so the note keeps its place.
    const std::optional<QVariantMap> record = contents.info.hasDocumentComment
                                                  ? DataModelJSON::parseObject(contents.info.documentComment.toUtf8())
                                                  : std::nullopt;
    if (record && !keepWindowState) model_->loadFromDictionary(*record);
    if (!keepWindowState) windowStateRead_ = record.has_value();
    applyFileToModel(type);
    backgroundColor_ = contents.info.backgroundColor.value_or(QColor());
    applyNoteText(contents, record.has_value());
}

void KXDocument::applyNoteText(NoteContents& contents, bool commentIsWindowState) {
    if (model_->isTextLoaded() && contents.text == model_->attributedString()) {
        if (!contents.textRead) contents.text->clear();
    } else if (contents.textRead) {
        model_->setAttributedString(contents.text);
    } else {
        const QTextDocument empty;
        model_->setAttributedString(&empty);
    }
    recordedTextGeneration_ = model_->textGeneration();
    headCommentHash_ = 0;
    headColor_ = QColor();
    // A file with no window state of ours was written by another program.
    writtenElsewhere_ = contents.textRead && !commentIsWindowState;
    carriedEntries_ = std::move(contents.otherEntries);
    readOnlyReason_.clear();
    if (!contents.textRead) {
        readOnlyReason_ = unreadableContentsError(filePath(), contents.problem).description;
    } else if (!contents.unreadableParts.isEmpty()) {
        const QString parts = contents.unreadableParts.join(QStringLiteral(", "));
        logLine(QStringLiteral("** %1 holds parts that cannot be read: %2. The note opens read-only and is not "
                               "written. **")
                    .arg(filePath(), parts));
        readOnlyReason_ =
            QStringLiteral("Parts of “%1” cannot be read: %2.").arg(QFileInfo(filePath()).fileName(), parts);
    }
    setFileUnreadable(!contents.textRead || !contents.unreadableParts.isEmpty());
}

bool KXDocument::readFromURL(const QUrl& url, const QString& type, DocumentError* error) {
    if (!isNoteType(type)) return Document::readFromURL(url, type, error);
    const QString path = url.toLocalFile();
    const QDateTime date = modificationDateOfItem(path); // before reading: a change meanwhile shows later
    DocumentError readError;
    const FileWrapper wrapper = FileWrapper::readFromPath(path, rtf::noteReadLimits(), &readError);
    // Opening takes only the window state and the colour: the text waits.
    if (!model_ && wrapper.isValid() && readHeadOfNote(wrapper, path, type, date)) return true;
    NoteContents contents;
    contents.text = modelTextForReading(type); // read in place: no copy of the text
    const bool textRead = wrapper.isValid() && readNoteFromWrapper(wrapper, path, &contents);
    if (!textRead) {
        if (!wrapper.isValid()) contents.problem = readError.description;
        logLine(QStringLiteral("** The text of %1 cannot be read: %2 **").arg(path, contents.problem));
    }
    applyNoteContents(contents, type);
    setFileModificationDate(date);
    recordFileOnDisk(path, wrapper);
    return true;
}

bool KXDocument::readHeadOfNote(const FileWrapper& wrapper, const QString& path, const QString& type,
                                const QDateTime& date) {
    const FileWrapper* text = wrapper.isDirectory() ? wrapper.child(QStringLiteral("TXT.rtf")) : &wrapper;
    if (!text || !text->isRegularFile() || !text->isContentsLoaded()) return false;
    rtf::RtfDocumentInfo head;
    if (!rtf::readDocumentHead(text->regularFileContents(), &head)) return false;
    const std::optional<QVariantMap> record = DataModelJSON::parseObject(head.documentComment.toUtf8());
    if (!record) return false; // another program's file: read whole, as before
    model_ = DataModel::defaultModelForType(type)->copy();
    model_->loadFromDictionary(*record);
    windowStateRead_ = true;
    applyFileToModel(type);
    backgroundColor_ = head.backgroundColor.value_or(QColor());
    headCommentHash_ = qHash(head.documentComment);
    headColor_ = backgroundColor_;
    writtenElsewhere_ = false;
    readOnlyReason_.clear();
    setFileUnreadable(false);
    setFileModificationDate(date);
    recordedIdentity_ = platform::identityOfItem(path);
    recordedDigest_ = platform::contentDigestOfItem(wrapper, path);
    recordedNoteDigest_.clear(); // taken when the text is read
    recordedTextGeneration_ = model_->textGeneration();
    model_->setTextLoader([this] { loadTextFromFile(); });
    return true;
}

void KXDocument::loadTextFromFile() {
    const QString path = filePath();
    const QDateTime date = modificationDateOfItem(path);
    DocumentError readError;
    const FileWrapper wrapper = FileWrapper::readFromPath(path, rtf::noteReadLimits(), &readError);
    NoteContents contents;
    contents.text = modelTextForReading(fileType());
    const bool textRead = wrapper.isValid() && readNoteFromWrapper(wrapper, path, &contents);
    if (!wrapper.isValid()) contents.problem = readError.description;
    if (!textRead) logLine(QStringLiteral("** The text of %1 cannot be read: %2 **").arg(path, contents.problem));
    if (!wrapper.isValid() && !platform::itemExistsAtPath(path)) {
        // Gone since opening (renamed or removed by another program; the
        // watch follows or closes the note): empty and read-only for now,
        // and the next question reads the file again.
        applyNoteText(contents, true);
        model_->setTextLoader([this] { loadTextFromFile(); });
        return;
    }
    if (!wrapper.isValid() || platform::contentDigestOfItem(wrapper, path) != recordedDigest_) {
        logLine(
            QStringLiteral("** %1 changed on disk since it was opened; the note takes it as it is now **").arg(path));
        // A moved tab keeps its place, and is written with the new text.
        takeChangedFile(contents, fileType(), path, wrapper, date, model_->isDirty());
        platform::runAfter(0, this, [this] {
            if (!windowController_) return;
            windowController_->updateHeaderWindow();
            windowController_->setBackgroundColor(backgroundColor_);
        });
        return;
    }
    // The very bytes opening read: the text joins the window state they gave.
    const size_t headCommentHash = headCommentHash_;
    const QColor headColor = headColor_;
    applyNoteText(contents, true);
    recordedNoteDigest_ = digestApartFromWindowState(wrapper);
    // The head reader and the whole read agree; where they would not, the
    // whole read holds, unless the user changed the colour or the place since.
    if (textRead && backgroundColor_ == headColor) backgroundColor_ = contents.info.backgroundColor.value_or(QColor());
    if (textRead && !model_->isDirty() && qHash(contents.info.documentComment) != headCommentHash)
        model_->loadFromJsonString(contents.info.documentComment);
}

void KXDocument::takeChangedFile(NoteContents& contents, const QString& type, const QString& path,
                                 const FileWrapper& wrapper, const QDateTime& date, bool keepWindowState) {
    // The windows stay as they are on the screen (an open note stays open
    // where it is): the file's word on being open, detached and the open
    // tab's place would leave the windows and the model apart, so that the
    // next click on the tab would open it again instead of closing it.
    const bool expanded = model_ && model_->isExpanded();
    const bool detached = model_ && model_->isDetached();
    const platform::Point position = model_ ? model_->headerPosition() : platform::Point{};
    applyNoteContents(contents, type, keepWindowState);
    if (windowController_) {
        model_->setExpanded(expanded);
        model_->setDetached(detached);
        model_->setHeaderPosition(position);
    }
    setFileModificationDate(date);
    recordFileOnDisk(path, wrapper);
    if (!keepWindowState) model_->setDirty(false);
}

bool KXDocument::readFromFileWrapper(const FileWrapper& wrapper, const QString& type, DocumentError* error) {
    if (isNoteType(type)) {
        NoteContents contents;
        contents.text = modelTextForReading(type);
        readNoteFromWrapper(wrapper, filePath(), &contents);
        applyNoteContents(contents, type);
        return true;
    }
    if (type == kFolderDocumentType) {
        if (!wrapper.isRegularFile()) {
            platform::setError(error, unreadableContentsError(filePath(), QStringLiteral("it is not a file")));
            return false;
        }
        const QByteArray bytes = wrapper.regularFileContents();
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(bytes);
        if (decoder.hasError()) {
            platform::setError(error, unreadableContentsError(filePath(), QStringLiteral("it is not UTF-8 text")));
            return false;
        }
        std::unique_ptr<DataModel> model = DataModel::defaultModelForType(type)->copy();
        model->loadFromJsonString(text);
        model_ = std::move(model);
        // A record that is no JSON object (cut short, say) opens with the
        // defaults, but is never replaced by them: it may be the only place
        // that still knows the docked folder.
        if (!DataModelJSON::parseObject(bytes)) setFileUnreadable(true);
        return true;
    }
    return true;
}

// Reads and parses the note file at the path; on failure the error says
// whether the file could not be read or its contents not understood.
bool KXDocument::readNoteFile(const QString& path, NoteContents* contents, DocumentError* error,
                              FileWrapper* read) const {
    DocumentError readError;
    FileWrapper& wrapper = *read;
    wrapper = FileWrapper::readFromPath(path, rtf::noteReadLimits(), &readError);
    if (!wrapper.isValid()) {
        platform::setError(error, readError);
        return false;
    }
    if (!readNoteFromWrapper(wrapper, path, contents)) {
        platform::setError(error, unreadableContentsError(path, contents->problem));
        return false;
    }
    return true;
}

bool KXDocument::loadAttributedString(DocumentError* error, rtf::RtfDocumentInfo* attributes) {
    if (!isNoteType(fileType())) {
        platform::setError(error, {});
        return true;
    }
    const QString path = filePath();
    // A text still in the file is read now, as opening left it (the file
    // changed since is taken as it is now).
    if (!attributes && model_ && !model_->isTextLoaded()) {
        model_->attributedString();
        platform::setError(error, {});
        return true;
    }
    // A clean note whose file still has the date it had when last read or
    // written holds that file's text already (a text view may have handed
    // it back meanwhile): nothing to read.
    if (!attributes && model_ && !model_->isDirty() && fileModificationDate().isValid() &&
        modificationDateOfItem(path) == fileModificationDate()) {
        platform::setError(error, {});
        return true;
    }
    NoteContents contents;
    FileWrapper wrapper;
    if (!readNoteFile(path, &contents, error, &wrapper)) return false;
    if (!model_) model_ = DataModel::defaultModelForType(fileType())->copy();
    model_->setAttributedString(contents.text);
    recordedTextGeneration_ = model_->textGeneration(); // the file's text
    carriedEntries_ = std::move(contents.otherEntries);
    if (attributes) *attributes = contents.info;
    platform::setError(error, {});
    return true;
}

// ---------------------------------------------------------------- writing

namespace {

// An entry of the package read, as it goes into a new package written from
// its present place: a file left on disk is taken from path.
FileWrapper carriedFrom(const FileWrapper& entry, const QString& path) {
    if (entry.isRegularFile() && !entry.isContentsLoaded()) return FileWrapper::regularFileAtPath(path);
    if (!entry.isDirectory()) return entry;
    FileWrapper folder = FileWrapper::directory();
    for (const auto& [name, child] : entry.fileWrappers())
        folder.addFileWrapper(name, carriedFrom(child, path + QLatin1Char('/') + name));
    return folder;
}

} // namespace

bool KXDocument::needsPackage(const QTextDocument* text) const {
    return !carriedEntries_.empty() || (text && rtf::documentHasAttachments(*text));
}

FileWrapper KXDocument::noteFileWrapperForText(const QTextDocument& text, bool rtfd, const QByteArray& windowState,
                                               const QColor& color, DocumentError* error,
                                               const QStringList& reservedNames) {
    rtf::RtfDocumentInfo info;
    info.documentComment = QString::fromUtf8(windowState);
    info.hasDocumentComment = !windowState.isNull();
    if (color.isValid()) info.backgroundColor = color;
    if (!rtfd) {
        const QByteArray data = rtf::writeRtf(text, info);
        if (data.isEmpty()) {
            platform::setError(error, cannotWriteError(QStringLiteral("The note text could not be written as RTF.")));
            return {};
        }
        return FileWrapper::regularFile(data);
    }
    rtf::WriteOptions options;
    options.reservedNames = reservedNames;
    const rtf::RtfdPackage package = rtf::writeRtfd(text, info, options);
    if (!package.ok() || package.files.isEmpty()) {
        platform::setError(error,
                           cannotWriteError(
                               QStringLiteral("The note could not be written as a package: %1").arg(package.error)));
        return {};
    }
    FileWrapper wrapper = FileWrapper::directory();
    for (auto it = package.files.cbegin(); it != package.files.cend(); ++it) {
        if (!wrapper.addRegularFile(it.key(), it.value())) {
            platform::setError(error,
                               cannotWriteError(QStringLiteral("The picture name “%1” cannot be used.").arg(it.key())));
            return {};
        }
    }
    return wrapper;
}

FileWrapper KXDocument::noteFileWrapper(const QTextDocument& text, bool rtfd, DocumentError* error) const {
    QStringList reserved;
    for (const auto& [name, entry] : carriedEntries_) reserved.append(name);
    // A document with a model always writes its comment (empty when the
    // window state cannot be written).
    QByteArray windowState;
    if (model_) windowState = model_->jsonData().isNull() ? QByteArray("") : model_->jsonData();
    FileWrapper wrapper = noteFileWrapperForText(text, rtfd, windowState, backgroundColor_, error, reserved);
    if (!rtfd || !wrapper.isDirectory()) return wrapper;
    // The package's other files go into the new package as they are; those
    // left on disk come from the package as it is now.
    for (const auto& [name, entry] : carriedEntries_) {
        if (wrapper.child(name) ||
            !wrapper.addFileWrapper(name, carriedFrom(entry, filePath() + QLatin1Char('/') + name))) {
            platform::setError(error,
                               cannotWriteError(QStringLiteral("The file “%1” of the note cannot be kept.").arg(name)));
            return {};
        }
    }
    return wrapper;
}

FileWrapper KXDocument::fileWrapperOfType(const QString& type, DocumentError* error) {
    if (isNoteType(type)) {
        const QTextDocument empty;
        const QTextDocument* text = noteText();
        if (!text) text = &empty;
        const bool plainRtfChosen = std::exchange(plainRtfChosen_, false);
        if (plainRtfChosen && type == kRTFDocumentType && needsPackage(text)) {
            // Pictures came in after the save chose its form: plain RTF would
            // keep only references to them. The note stays dirty, and its next
            // save becomes a package.
            platform::setError(error, cannotWriteError(QStringLiteral("“%1” now holds pictures; it is written as a "
                                                                      "package at its next save.")
                                                           .arg(QFileInfo(filePath()).fileName())));
            return {};
        }
        FileWrapper wrapper = noteFileWrapper(*text, type == kRTFDDocumentType, error);
        takeWrittenDigests(wrapper);
        if (model_) {
            if (text != model_->attributedString()) model_->setAttributedString(text);
            writtenTextGeneration_ = model_->textGeneration(); // on record once the write succeeds
            dirtyBeforeSave_ = model_->isDirty();
            // Cleared here, where the contents are taken; a failed write marks
            // the model dirty again (finishSave), and edits after this point
            // mark it dirty themselves.
            model_->setDirty(false);
        }
        return wrapper;
    }
    if (type == kFolderDocumentType) {
        const QByteArray json = model_ ? model_->jsonData() : QByteArray();
        if (json.isEmpty()) {
            platform::setError(error, cannotWriteError(QStringLiteral("The folder record could not be produced.")));
            return {};
        }
        dirtyBeforeSave_ = model_->isDirty();
        model_->setDirty(false);
        FileWrapper wrapper = FileWrapper::regularFile(json);
        takeWrittenDigests(wrapper);
        return wrapper;
    }
    return {};
}

namespace {

bool sameFileOnDisk(const QString& a, const QString& b) {
    struct stat left {
    }, right{};
    return ::stat(QFile::encodeName(a).constData(), &left) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &right) == 0 && left.st_dev == right.st_dev &&
           left.st_ino == right.st_ino;
}

// noteText: the entry holds the note's RTF, whose document comment (the
// window state) does not count.
bool sameEntry(const FileWrapper& a, const FileWrapper& b, const QString& aPath, const QString& bPath, bool noteText) {
    if (a.kind() != b.kind()) return false;
    if (a.isRegularFile()) {
        if (!a.isContentsLoaded() || !b.isContentsLoaded()) return sameFileOnDisk(aPath, bPath);
        return noteText ? rtf::withoutDocumentComment(a.regularFileContents()) ==
                              rtf::withoutDocumentComment(b.regularFileContents())
                        : a.regularFileContents() == b.regularFileContents();
    }
    if (a.isSymbolicLink()) return a.symbolicLinkDestination() == b.symbolicLinkDestination();
    if (!a.isDirectory()) return false;
    const auto& left = a.fileWrappers();
    const auto& right = b.fileWrappers();
    if (left.size() != right.size()) return false;
    for (auto l = left.cbegin(), r = right.cbegin(); l != left.cend(); ++l, ++r) {
        if (l->first != r->first) return false;
        const QString name = QLatin1Char('/') + l->first;
        if (!sameEntry(l->second, r->second, aPath + name, bPath + name, false)) return false;
    }
    return true;
}

FileWrapper noteItemForComparing(const QString& path) {
    FileWrapper::ReadLimits limits = rtf::noteReadLimits();
    limits.maxLoadedFileSize = platform::VersionStore::kSharedFileSize;
    return FileWrapper::readFromPath(path, limits, nullptr);
}

} // namespace

bool KXDocument::sameNoteApartFromWindowState(const QString& path, const QString& otherPath) {
    const FileWrapper a = noteItemForComparing(path);
    const FileWrapper b = noteItemForComparing(otherPath);
    if (!a.isValid() || !b.isValid() || a.kind() != b.kind()) return false;
    if (a.isRegularFile()) return sameEntry(a, b, path, otherPath, true);
    // A package: its text is "TXT.rtf"; every other file counts whole.
    const FileWrapper* aText = a.child(QStringLiteral("TXT.rtf"));
    const FileWrapper* bText = b.child(QStringLiteral("TXT.rtf"));
    if (!aText || !bText || !aText->isRegularFile() ||
        !sameEntry(*aText, *bText, path + QStringLiteral("/TXT.rtf"), otherPath + QStringLiteral("/TXT.rtf"), true))
        return false;
    FileWrapper aRest = a, bRest = b;
    aRest.removeFileWrapper(QStringLiteral("TXT.rtf"));
    bRest.removeFileWrapper(QStringLiteral("TXT.rtf"));
    return sameEntry(aRest, bRest, path, otherPath, false);
}

QByteArray KXDocument::digestApartFromWindowState(const FileWrapper& wrapper) {
    if (!wrapper.isValid()) return {};
    // The text's window state goes; the rest counts as the digest of the
    // whole item counts it.
    FileWrapper apart = wrapper;
    if (apart.isRegularFile() && apart.isContentsLoaded()) {
        apart = FileWrapper::regularFile(rtf::withoutDocumentComment(apart.regularFileContents()));
    } else if (const FileWrapper* text = apart.isDirectory() ? apart.child(QStringLiteral("TXT.rtf")) : nullptr;
               text && text->isRegularFile() && text->isContentsLoaded()) {
        apart.addRegularFile(QStringLiteral("TXT.rtf"), rtf::withoutDocumentComment(text->regularFileContents()));
    }
    return platform::contentDigestOfWrapper(apart);
}

void KXDocument::takeWrittenDigests(const FileWrapper& wrapper) {
    writtenDigest_ = platform::contentDigestOfWrapper(wrapper);
    writtenNoteDigest_ = isNoteType(fileType()) ? digestApartFromWindowState(wrapper) : QByteArray();
}

bool KXDocument::newestVersionHoldsThisNote(const platform::FileVersion& newest) {
    const QString path = filePath();
    QByteArray mine = recordedNoteDigest_;
    if (mine.isEmpty() || !fileModificationDate().isValid() || modificationDateOfItem(path) != fileModificationDate())
        mine = digestApartFromWindowState(noteItemForComparing(path));
    if (newest.path != newestVersionPath_) {
        newestVersionPath_ = newest.path;
        newestVersionDigest_ = digestApartFromWindowState(noteItemForComparing(newest.path));
    }
    return !mine.isEmpty() && mine == newestVersionDigest_;
}

void KXDocument::versionAdded(const QString& path, const FileWrapper& contents) {
    newestVersionPath_ = path;
    newestVersionDigest_ = digestApartFromWindowState(contents);
}

QString KXDocument::writeCopyBesideFile(DocumentError* error) const {
    return writeCopyInFolder(QFileInfo(filePath()).absolutePath(), error);
}

QString KXDocument::writeCopyInFolder(const QString& folder, DocumentError* error) const {
    const QTextDocument empty;
    const QTextDocument* text = noteText();
    if (!text) text = &empty;
    const bool rtfd = needsPackage(text);
    const FileWrapper wrapper = noteFileWrapper(*text, rtfd, error);
    if (!wrapper.isValid()) return {};
    const QString name = QFileInfo(filePath()).completeBaseName() +
                         (rtfd ? QStringLiteral(".rtfd") : QStringLiteral(".rtf"));
    return platform::createNewItemInFolder(folder, name, wrapper, error);
}

void KXDocument::saveToURL(const QUrl& url, const QString& type, SaveOperation operation,
                           CompletionHandler completionHandler) {
    if (trashing_) {
        const DocumentError error = cannotWriteError(
            QStringLiteral("“%1” is being moved to the trash, so it is not written.")
                .arg(QFileInfo(filePath()).fileName()));
        platform::runAfter(0, this, [completionHandler, error] {
            if (completionHandler) completionHandler(error);
        });
        return;
    }
    Document::saveToURL(url, type, operation, std::move(completionHandler));
}

// Decided when the save reaches the front of the queue, once the save before
// it has completed, so a save asked for before a switch between RTF and RTFD
// follows the note to its new file instead of writing the old name again.
platform::DocumentError KXDocument::willSave(SaveTarget& target) {
    dirtyBeforeSave_ = false; // set when the contents are taken
    plainRtfChosen_ = false;
    // Every save of a note writes its whole text, and a text that cannot be
    // read refuses the save below: a text still waiting in the file is read
    // before anything is decided.
    if (isNoteType(fileType())) loadText();
    const bool ownFile = target.operation == SaveOperation::Save && target.url == fileURL() &&
                         target.type == fileType();
    if (!ownFile || !isNoteType(target.type)) return {};
    if (isFileUnreadable())
        return cannotWriteError(
            QStringLiteral("“%1” could not be read, so it is not written.").arg(QFileInfo(filePath()).fileName()));
    if (DocumentError error = keepVersionOfForeignFile()) return error;
    const bool wantsPackage = needsPackage(noteText());
    const QString wantedType = wantsPackage ? kRTFDDocumentType : kRTFDocumentType;
    if (wantedType == target.type) {
        plainRtfChosen_ = !wantsPackage;
        return {};
    }
    // The new form goes under a free name, created, never replacing anything;
    // the old file goes only once that write succeeded.
    const QFileInfo info(filePath());
    const QString newPath = platform::freePathFor(info.absolutePath() + QLatin1Char('/') + info.completeBaseName() +
                                                  (wantsPackage ? QStringLiteral(".rtfd") : QStringLiteral(".rtf")));
    logLine(QStringLiteral("*** Changing File Type and File Extension ***"));
    // The new file takes the old one's attributes, the version key among
    // them (made now if the note has none yet), so the note's earlier
    // versions stay its own.
    platform::VersionStore().identifierForItem(filePath());
    target.url = QUrl::fromLocalFile(newPath);
    target.type = wantedType;
    target.operation = SaveOperation::SaveAs;
    target.mustBeNew = true;
    target.attributesFrom = filePath();
    target.replacedPath = filePath();
    target.replacedDate = fileModificationDate();
    return {};
}

void KXDocument::noteTextEdited() {
    if (!isNoteType(fileType()) || closing_ || isClosed() || trashing_) return;
    autosaveTimer_.startOnce(kAutosaveDelay, this, [this] { autosave(); });
}

void KXDocument::autosave() {
    if (closing_ || isClosed() || !needsSave()) return;
    DocumentSaver::instance().autosaveDocument(this);
}

// What another program wrote holds more than a note keeps (tables, styles,
// lists): the first save that replaces it keeps the file as it was as a
// version, whenever the last version was kept.
platform::DocumentError KXDocument::keepVersionOfForeignFile() {
    if (!writtenElsewhere_ || !platform::itemExistsAtPath(filePath())) return {};
    DocumentError versionError;
    if (platform::VersionStore().addVersionOfItem(filePath(), &versionError).isEmpty()) {
        logLine(QStringLiteral("** %1 was written by another program and no version of it could be kept: %2 **")
                    .arg(filePath(), versionError.description));
        return cannotWriteError(QStringLiteral("“%1” was written by another program and no copy of it could be kept "
                                               "(%2), so it is not replaced.")
                                    .arg(QFileInfo(filePath()).fileName(), versionError.description));
    }
    logLine(QStringLiteral("** %1 was written by another program; a version of it was kept **").arg(filePath()));
    writtenElsewhere_ = false;
    return {};
}

void KXDocument::didSave(const SaveTarget& target, const DocumentError& error) {
    if (!error) {
        if (model_) model_->setFileType(fileType());
        if (target.operation != SaveOperation::SaveTo) {
            recordedTextGeneration_ = writtenTextGeneration_;
            // Our own write: the watch takes the date the write left, so a
            // change another program makes after it still shows.
            modificationDate_ = fileModificationDate();
            // What was written is known: nothing is read back.
            recordFileOnDisk(filePath(), writtenDigest_, writtenNoteDigest_);
            // A note's record names the note itself: the next record names
            // the file as it is now (a new name after the RTF/RTFD switch).
            if (model_ && isNoteType(fileType())) model_->setFolderURL(fileURL());
        }
    } else if (model_ && target.operation != SaveOperation::SaveTo) {
        model_->setDirty(true);
        // Tried again later by itself (space may come back), unless an edit
        // brings the next try sooner.
        if (!closing_ && !trashing_ && !autosaveTimer_.isActive())
            autosaveTimer_.startOnce(kAutosaveRetryDelay, this, [this] { autosave(); });
    }
    if (model_ && target.operation == SaveOperation::SaveTo && dirtyBeforeSave_) model_->setDirty(true);
}

// ---------------------------------------------------------------- revert

void KXDocument::revertDocumentToSaved(QObject*) {
    reverting_ = true;
    const bool textEdits = hasUnsavedTextEdits();
    if (textEdits) {
        // The file changed while the note has text of its own: keep it in a
        // file beside it before the file's text replaces it.
        DocumentError error;
        const QString copy = writeCopyBesideFile(&error);
        if (copy.isEmpty()) {
            logLine(QStringLiteral("** %1 changed on disk, but the note's own changes could not be kept: %2. "
                                   "It is not reverted. **")
                        .arg(filePath(), error.description));
            reverting_ = false;
            return;
        }
        logLine(
            QStringLiteral("** %1 changed on disk; the note's own changes are kept in %2 **").arg(filePath(), copy));
        keptCopyPath_ = copy;
    }
    // A dirty window state alone (a moved tab) is kept as it is in memory and
    // stays dirty, so it is written with the file's new text.
    keepWindowStateOnRevert_ = isNoteType(fileType()) && model_ && model_->isDirty() && !textEdits;
    revertToContentsOfURL(fileURL(), fileType(), nullptr);
    keepWindowStateOnRevert_ = false;
    reverting_ = false;
}

bool KXDocument::revertToContentsOfURL(const QUrl& url, const QString& type, DocumentError* error) {
    const QString path = url.toLocalFile();
    if (isNoteType(type)) {
        const QDateTime date = modificationDateOfItem(path);
        // A file that cannot be read leaves the note as it was: its text stays,
        // and a later save keeps the file's present contents as a version
        // before replacing them.
        NoteContents contents;
        FileWrapper wrapper;
        if (!readNoteFile(path, &contents, error, &wrapper)) return false;
        takeChangedFile(contents, type, path, wrapper, date, keepWindowStateOnRevert_);
        if (windowController_) {
            if (windowController_->textStorage() && model_->attributedString())
                windowController_->setText(*model_->attributedString());
            windowController_->updateHeaderWindow();
            windowController_->setBackgroundColor(backgroundColor_);
        }
        return true;
    }
    if (type == kFolderDocumentType) {
        if (!platform::itemExistsAtPath(path)) return false;
        if (Document::readFromURL(url, type, error) && windowController_) windowController_->updateHeaderWindow();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- the file on disk

void KXDocument::recordFileOnDisk(const QString& path, const FileWrapper& wrapper) {
    if (!wrapper.isValid()) {
        recordFileOnDisk(path, platform::contentDigestOfItem(path), QByteArray());
        return;
    }
    recordFileOnDisk(path, platform::contentDigestOfItem(wrapper, path),
                     isNoteType(fileType()) ? digestApartFromWindowState(wrapper) : QByteArray());
}

void KXDocument::recordFileOnDisk(const QString& path, const QByteArray& digest, const QByteArray& noteDigest) {
    recordedIdentity_ = platform::identityOfItem(path);
    recordedDigest_ = digest;
    recordedNoteDigest_ = noteDigest;
    recordedSize_ = recordedIdentity_.isValid() ? QFileInfo(path).size() : -1;
}

bool KXDocument::isRecordedItem(const QString& path) const {
    if (!recordedIdentity_.isValid() || platform::identityOfItem(path) != recordedIdentity_) return false;
    if (!recordedDigest_.isEmpty())
        if (const QByteArray digest = platform::contentDigestOfItem(path); !digest.isEmpty())
            return digest == recordedDigest_;
    return recordedSize_ >= 0 && QFileInfo(path).size() == recordedSize_ &&
           platform::Document::modificationDateOfItem(path) == fileModificationDate();
}

bool KXDocument::fileHoldsRecordedContents() const {
    return !recordedDigest_.isEmpty() && platform::contentDigestOfItem(filePath()) == recordedDigest_;
}

bool KXDocument::savesUnderItsName() const {
    loadText();
    if (!isNoteType(fileType()) || isFileUnreadable()) return false;
    return (needsPackage(noteText()) ? kRTFDDocumentType : kRTFDocumentType) == fileType();
}

void KXDocument::followRenameTo(const QString& path) {
    logLine(QStringLiteral("** %1 was renamed to %2; the note follows it **").arg(filePath(), path));
    setFileURL(QUrl::fromLocalFile(path));
    if (model_) {
        model_->setFolderURL(fileURL());
        if (Theme* theme = model_->theme()) theme->setTitle(QFileInfo(path).completeBaseName());
    }
    if (windowController_) windowController_->updateHeaderWindow();
}

// ---------------------------------------------------------------- closing

void KXDocument::close() {
    if (closing_ || isClosed()) return;
    if (trashing_) { // saved already; its file goes to the trash
        closing_ = true;
        if (windowController_) windowController_->close(nullptr);
        Document::close();
        return;
    }
    // Whether there is anything to write depends on whether the text can be
    // read: a text still waiting in the file is read now.
    loadText();
    // The live text is taken before any window goes.
    bool liveTextDiffers = false;
    if (isNoteType(fileType()) && model_ && windowController_) {
        if (const QTextDocument* live = windowController_->textStorage()) {
            liveTextDiffers = !sameText(model_->attributedString(), live);
            const bool onRecord = model_->textGeneration() == recordedTextGeneration_;
            model_->setAttributedString(live);
            if (onRecord && !liveTextDiffers) recordedTextGeneration_ = model_->textGeneration();
        }
    }
    // A clean document whose file another program changed since we last read
    // or wrote it has nothing of ours to write: a save would put our older
    // contents over the newer ones (the watch reverts to them a little later).
    const bool changedOnDisk = fileModificationDate().isValid() && platform::itemExistsAtPath(filePath()) &&
                               modificationDateOfItem(filePath()) != fileModificationDate();
    const bool nothingOfOurs = model_ && !model_->isDirty() && !liveTextDiffers && changedOnDisk;
    closing_ = true;
    if (windowController_) windowController_->close(nullptr);
    if (isFileUnreadable() || nothingOfOurs) { // nothing of ours to write
        if (nothingOfOurs)
            logLine(QStringLiteral("** %1 changed on disk; closing leaves it as it is **").arg(filePath()));
        Document::close();
        return;
    }
    saveToURL(fileURL(), fileType(), SaveOperation::Save, [this](const DocumentError& error) {
        if (error) {
            logLine(QStringLiteral("** %1 could not be saved while closing: %2 **").arg(filePath(), error.description));
            if (isNoteType(fileType()) && model_) {
                DocumentError copyError;
                const QString copy = writeCopyBesideFile(&copyError);
                if (copy.isEmpty()) {
                    // Stays open (without windows) so its text is not dropped.
                    logLine(QStringLiteral("** %1 stays open: %2 **").arg(filePath(), copyError.description));
                    closing_ = false;
                    return;
                }
                logLine(QStringLiteral("** The text of %1 was kept in %2 **").arg(filePath(), copy));
            }
        }
        Document::close();
    });
}

void KXDocument::delete_(QObject*) {
    if (windowController_) windowController_->close(nullptr);
    Document::close();
}

// ---------------------------------------------------------------- commands

void KXDocument::findNotes(const QString& string) {
    if (!isNoteType(fileType())) return;
    // Only some desktops have a find pasteboard; elsewhere there is nothing to set.
    if (QClipboard* clipboard = QGuiApplication::clipboard(); clipboard && clipboard->supportsFindBuffer())
        clipboard->setText(string, QClipboard::FindBuffer);
    const QTextDocument* text = noteText();
    const std::optional<NoteSearchRange> found = text ? NoteSearch::find(text->toRawText(), string)
                                                      : std::optional<NoteSearchRange>();
    if (found) {
        if (model_ && !model_->isExpanded() && windowController_) windowController_->expandWithoutMakingKeyWindow(true);
        if (windowController_) windowController_->showFindIndicatorForRange(found->location, found->length);
        return;
    }
    if (model_ && model_->isExpanded() && !model_->isDetached()) collapse(nullptr);
}

void KXDocument::scaleChanged() {
    if (windowController_) windowController_->scaleChanged();
}
void KXDocument::updateLayout() {
    if (windowController_) windowController_->updateLayout();
}
void KXDocument::updateCollectionView() {
    if (windowController_) windowController_->updateCollectionView();
}
void KXDocument::expand(QObject*) {
    if (windowController_) windowController_->expand(nullptr);
}
void KXDocument::collapse(QObject*) {
    if (windowController_) windowController_->collapeWithRefreshing();
}
void KXDocument::hide() {
    if (windowController_) windowController_->hide(nullptr);
}
void KXDocument::unhide() {
    if (windowController_) windowController_->unhide(nullptr);
}
