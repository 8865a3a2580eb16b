#pragma once
// The document of one docked note or docked folder.
//
// Note files ("RTFDocumentType", ".rtf"; "RTFDDocumentType", ".rtfd"): the
// note text as RTF, or as an RTFD package when the text holds pictures; the
// RTF document comment holds the window state (DataModel JSON) and the
// document background colour the note colour. Either type is read from a
// plain RTF file as well as from a package.
// Folder records ("FolderDocumentType", ".kxqvr"): the whole file is the
// folder's DataModel JSON, UTF-8.
//
// Safety rules kept here:
// - A note whose text cannot be read opens with its window state (when the
//   comment could be read) and an empty text that may not be edited
//   (isTextReadOnly); its file is never written until a read succeeds.
//   Opening its tab tells the user why (readOnlyReason), never start-up.
// - Opening a note reads its window state and colour from the head of its
//   text; the text itself waits in the file until something asks the model
//   for it (DataModel::attributedString, the one way to the text: showing,
//   searching, printing, saving, copying all go through it). The text is
//   then read from the file, and when the file no longer holds the bytes
//   opening read, the note takes the file as it is now, as a revert does.
//   Every question whose answer depends on whether the text could be read
//   (a save, needsSave, isTextReadOnly, closing) loads it first, so a note
//   whose text cannot be read is never written.
// - A folder record whose JSON cannot be read opens with the defaults and
//   is never replaced by them.
// - The model is marked clean only by a successful write; a failed save marks
//   it dirty again and keeps the text.
// - A package's files that the text did not take in (too large to read, or
//   named by no reference) go into every new package as they are; when one
//   cannot be carried over, the save fails. A package holding a part that is
//   no regular file inside it (a pipe, a device, a folder or a link leading
//   out, where a file is expected) opens read-only and is never written.
// - Switching between RTF and RTFD writes the new form under a free name
//   first (created, never replacing an item that appeared there meanwhile)
//   and removes the old file only after that write succeeded; no other note
//   is ever replaced.
// - Reverting a note with unsaved text edits first keeps the local text in a
//   new sibling file ("name-2.rtf"), whose name takeKeptCopyPath() then
//   answers. A revert keeps an open note open where it is on the screen. A note whose only unsaved change is its
//   window state (a moved or resized tab) takes the file's text, keeps the
//   window state held in memory and stays dirty, so it is saved again; no
//   copy is made.
// - A document whose file could not be read keeps window-state changes in
//   memory: it never needs a save, so it always closes.
// - A document on its way to the trash takes no save after the one asked for
//   before it went: nothing writes its file again once it is in the trash.
// - Switching between RTF and RTFD carries the user extended attributes
//   (label, version key) and the permission bits over to the new file.
// - Closing takes the live text from the window before the windows go; a
//   clean document whose file another program changed since we last read or
//   wrote it is closed without writing over that change.
// - The first save that replaces a file another program wrote (one without
//   a window state of ours) keeps that file as a version first.
// - Every completed save stores the file's new date (modificationDate), so a
//   save of ours is never taken for an outside change.
// - Typed text does not wait for a close or a quit: it is saved a few seconds
//   after the last edit, and a save of its own file that failed is tried
//   again while the note stays dirty (the document controller tells the user
//   once, not at every try).
//
// Two dates of one file, kept apart because they answer two questions:
// - fileModificationDate() (platform::Document): the date of the file whose
//   contents this document holds, as it last read or wrote them. Only a
//   successful read or write moves it. Saving compares it with the disk and
//   keeps a version of another program's change before writing over it;
//   closing leaves such a change alone; the RTF/RTFD switch keeps a version
//   of an old file changed meanwhile.
// - modificationDate(): the date of the file as the documents-folder watch
//   (KXDocumentController) last saw it, which decides whether the file
//   changed since. After a revert it takes the date the watch saw even when
//   the revert failed (the file could not be read, or the note's own text
//   could not be kept beside it), so a file the note cannot take is not
//   tried again, nor a copy written again, at every later look; the file
//   date stays, so the next save still keeps a version of what is on disk.
//   A note without this date (not yet opened through the controller) takes
//   no part in the watch's comparison.
//
// Threading: main thread only.
#include "windowstate/DataModel.h"
#include "windowstate/DockedDocument.h"
#include "windowstate/DocumentWindowController.h"
#include "platform/Scheduler.h"
#include "platform/Service.h"
#include "platform/documents/Document.h"
#include "notes/NotePrinting.h"
#include "platform/documents/ItemContents.h"
#include "platform/documents/VersionStore.h"
#include "platform/rtf/Rtf.h"

#include <QColor>
#include <QDateTime>
#include <functional>
#include <map>
#include <memory>
#include <utility>

class KXDocument;
class NotePrintOperation;
class QTextDocument;

// Makes the window controller of a document (a note controller for note
// types, a folder controller for folder records): a process-wide service that
// the application installs. The process's own one makes none, so documents
// have no window controller until one is installed.
class WindowControllerFactory {
    QUIVER_SERVICE(WindowControllerFactory)
public:
    virtual ~WindowControllerFactory() = default;
    // Null when the document gets no window controller.
    virtual std::unique_ptr<DocumentWindowController> makeWindowController(KXDocument* document) = 0;
};

class KXDocument : public DockedDocument {
    Q_OBJECT
public:
    explicit KXDocument(QObject* parent = nullptr);
    ~KXDocument() override;

    static bool isNoteType(const QString& type);

    // No saving in place by the platform, and no version browser: the model's
    // dirty flag decides what is saved, and a note saves its own text after
    // edits (noteTextEdited).
    static bool autosavesInPlace() { return false; }

    // A note's text is saved this long after its last edit (see
    // noteTextEdited), and a save that failed is tried again this long after.
    static constexpr double kAutosaveDelay = 3.0;
    static constexpr double kAutosaveRetryDelay = 30.0;
    // The note's text was edited: unless another edit comes first, it is
    // saved kAutosaveDelay seconds from now through the DocumentSaver's
    // autosave, which keeps no version.
    void noteTextEdited();

    // ---- properties
    DataModel* model() const override { return model_.get(); }
    void setModel(std::unique_ptr<DataModel> model);
    DocumentWindowController* windowController() const { return windowController_.get(); }
    // The note colour; invalid for none.
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color) { backgroundColor_ = color; }
    // The file's date as the documents-folder watch last saw it (see "Two
    // dates of one file" above). The document controller sets it when it
    // opens a note and after a revert; every completed save of ours sets it
    // to the date the write left.
    QDateTime modificationDate() const { return modificationDate_; }
    void setModificationDate(const QDateTime& date) { modificationDate_ = date; }
    bool isRevertingDocumentToSaved() const { return reverting_; }
    bool shouldAddVersion() const { return shouldAddVersion_; }
    void setShouldAddVersion(bool value) { shouldAddVersion_ = value; }
    // The note's text could not be read: it shows empty and may not be edited.
    // Asking loads a text still waiting in the file.
    bool isTextReadOnly() const {
        loadText();
        return isNoteType(fileType()) && isFileUnreadable();
    }
    // Why the note is read-only, naming its file (the read error, or the
    // parts of a package that could not be read); empty while it is not.
    QString readOnlyReason() const { return isTextReadOnly() ? readOnlyReason_ : QString(); }
    // Whether a save is due for the document: its model is dirty and its file
    // can be written (a file that could not be read is never written; its
    // window-state changes stay in memory), and it is not on its way to the
    // trash.
    bool needsSave() const override;
    // Whether the note's text differs from the text last read from or written
    // to its file (a dirty window state alone is no text edit).
    bool hasUnsavedTextEdits() const;

    // Whether the note's file was read with a window state of its own (a
    // document comment holding a JSON object); a file from elsewhere without
    // one docks at the default place.
    bool hasStoredWindowState() const { return windowStateRead_; }

    // What the document last read from or wrote to its file: the file's
    // identity (kept by a rename) and a digest of its contents (kept by a bare
    // change of its dates). Empty before the first read or after one failed.
    platform::ItemIdentity recordedIdentity() const { return recordedIdentity_; }
    QByteArray recordedDigest() const { return recordedDigest_; }
    // Whether the note's text is in memory (not waiting in its file).
    bool isTextLoaded() const { return !model_ || model_->isTextLoaded(); }
    // Whether the file at the document's path holds exactly what the document
    // last read from or wrote to it.
    bool fileHoldsRecordedContents() const;
    // Whether the item at path is the file the document last read or wrote
    // (a rename of it): the recorded identity, and the recorded contents (by
    // digest, else by size and date). An identity alone is not enough: a
    // new file may reuse the inode of a deleted one.
    bool isRecordedItem(const QString& path) const;
    // Whether a save of the note now writes its own file under its own name
    // (its text keeps the form its name says: no switch between RTF and RTFD).
    bool savesUnderItsName() const;
    // The note's file was renamed (or moved within its folder) by another
    // program: the document, its tab title and its record follow it to path;
    // its text, place and unsaved changes stay.
    void followRenameTo(const QString& path);
    // The file the last revert kept the note's unsaved text in ("name-2.rtf"),
    // once; empty when it kept none.
    QString takeKeptCopyPath() { return std::exchange(keptCopyPath_, QString()); }

    // The text that a save writes: the open text view's storage, otherwise
    // the model's text (null for folder records and notes without text).
    const QTextDocument* noteText() const;

    // ---- platform document
    void setFileURL(const QUrl& url) override;
    void makeWindowControllers() override;
    bool readFromURL(const QUrl& url, const QString& type, platform::DocumentError* error) override;
    bool readFromFileWrapper(const platform::FileWrapper& wrapper, const QString& type,
                             platform::DocumentError* error) override;
    platform::FileWrapper fileWrapperOfType(const QString& type, platform::DocumentError* error) override;
    void saveToURL(const QUrl& url, const QString& type, platform::SaveOperation operation,
                   CompletionHandler completionHandler) override;
    bool revertToContentsOfURL(const QUrl& url, const QString& type, platform::DocumentError* error) override;
    // Takes the live text, closes the windows, saves, then closes.
    void close() override;

    // The item goes to the trash once the save already asked for has
    // completed: from now on no save is taken (each completes with an error
    // and writes nothing) and closing closes without saving.
    void prepareForTrash() override { trashing_ = true; }
    bool isBeingTrashed() const { return trashing_; }

    // Reads the note text of the file at the document's URL into the model;
    // attributes receives the document attributes. Notes only; other types
    // answer true without reading. Without attributes asked for, a clean
    // note whose file has the date it had when last read or written is not
    // read again: it holds that text.
    bool loadAttributedString(platform::DocumentError* error, platform::rtf::RtfDocumentInfo* attributes);

    // ---- printing
    // The page setup of the document: on the first call the note's defaults
    // (72-point margins, the width fitted to the page, not centred); the
    // user's changes last as long as the document is open.
    PrintInfo& printInfo();
    // A new print operation of the note's text (the text view's while open)
    // at the size of its window; the document keeps its printing view.
    NotePrintOperation* printOperationWithSettings(const PrintInfo* settings = nullptr);
    // Shows the print dialog for the note and prints when the user accepts.
    void printDocument();

    // ---- commands
    void revertDocumentToSaved(QObject* sender);
    // The item's file is gone: closes the windows and the document without
    // saving; nothing on disk is touched.
    void delete_(QObject* sender);
    void findNotes(const QString& string);
    void scaleChanged();
    void updateLayout();
    void updateCollectionView();
    void expand(QObject* sender);
    void collapse(QObject* sender);
    void hide();
    void unhide();

    // Writes the note's current text, in the form it needs, as a new file
    // beside the note ("name-2.rtf", the next free name); answers its path, or
    // an empty string with the error. Used so that a text about to be
    // replaced or dropped is never lost.
    QString writeCopyBesideFile(platform::DocumentError* error = nullptr) const;
    // The same in another folder, under the note's name made free there
    // (with its pictures, as a package, when it holds any).
    QString writeCopyInFolder(const QString& folder, platform::DocumentError* error = nullptr) const;

    // Whether two note items (RTF files or RTFD packages) hold the same note
    // but for the window state kept in the document comment: the same text,
    // colour, pictures and other package files. A large package file left
    // unread counts as the same only when both names lead to one file (a
    // version shares such files with the note by a hard link). False when
    // either cannot be read.
    static bool sameNoteApartFromWindowState(const QString& path, const QString& otherPath);
    // A digest of a note item read into a wrapper that leaves out
    // the window state (the RTF document comment): equal for two items
    // exactly when sameNoteApartFromWindowState holds, large package files
    // compared by their bytes. Empty when part of it cannot be read.
    static QByteArray digestApartFromWindowState(const platform::FileWrapper& wrapper);

    // ---- versions
    // Whether the version holds this note but for its window state. The
    // note's side is what the document last read or wrote when its file
    // still has that date (nothing is read), else the file; the version's is
    // read once and remembered for as long as it is the newest.
    bool newestVersionHoldsThisNote(const platform::FileVersion& newest);
    // A version of the note was kept at path with these contents.
    void versionAdded(const QString& path, const platform::FileWrapper& contents);

    // The file contents of a note text with this document's window state and
    // colour: an RTF file, or an RTFD package when rtfd.
    platform::FileWrapper noteFileWrapper(const QTextDocument& text, bool rtfd, platform::DocumentError* error) const;
    // The same for a note that has no document yet: the text with the window
    // state (JSON) and the note colour (invalid: none), as an RTF file, or as
    // an RTFD package holding every picture of the text when rtfd. Names in
    // reservedNames are left free for other files of the package.
    static platform::FileWrapper noteFileWrapperForText(const QTextDocument& text, bool rtfd,
                                                        const QByteArray& windowState, const QColor& color,
                                                        platform::DocumentError* error,
                                                        const QStringList& reservedNames = {});

signals:
    // The document's file moved (a switch between RTF and RTFD, a save elsewhere).
    void fileURLChanged();

protected:
    // A save of the note's own file takes the form its text needs: a note
    // switching between RTF and RTFD is written under a free name of the new
    // form that takes the old file's place. A note whose file could not be
    // read refuses it.
    platform::DocumentError willSave(SaveTarget& target) override;
    // Records what the write put on disk (text generation, date, type), or
    // marks the model dirty again when it failed.
    void didSave(const SaveTarget& target, const platform::DocumentError& error) override;

private:
    struct NoteContents;
    // Whether the live text holds what the recorded one holds: the same
    // characters with the same attributes and pictures (no text counts as
    // an empty one). Closing and hasUnsavedTextEdits() both decide by it.
    static bool sameText(const QTextDocument* recorded, const QTextDocument* live);
    bool readNoteFromWrapper(const platform::FileWrapper& wrapper, const QString& path, NoteContents* out) const;
    // A note is a package when its text holds attachments or its package
    // holds files the text did not take in.
    bool needsPackage(const QTextDocument* text) const;
    platform::DocumentError keepVersionOfForeignFile();
    bool readNoteFile(const QString& path, NoteContents* contents, platform::DocumentError* error,
                      platform::FileWrapper* read) const;
    void applyNoteContents(NoteContents& contents, const QString& type, bool keepWindowState = false);
    // The text, its package's other files and whether it could be read;
    // commentIsWindowState: the file holds a window state of ours.
    void applyNoteText(NoteContents& contents, bool commentIsWindowState);
    // The model's type, bookmark and tab title for the document's file.
    void applyFileToModel(const QString& type);
    // A first read: the window state and colour from the head of the text,
    // the text left in the file for loadText(). False when the head holds no
    // window state of ours (the whole file is read then).
    bool readHeadOfNote(const platform::FileWrapper& wrapper, const QString& path, const QString& type,
                        const QDateTime& date);
    // The model's text loader: reads the text opening left in the file.
    void loadTextFromFile();
    // Makes the text be in memory (it may fail to read: isFileUnreadable).
    void loadText() const;
    // What a revert and a late text load share: the file at path, read into
    // wrapper at date, holds other contents than the document last read or
    // wrote; the note takes them (its window state only unless kept),
    // keeping its windows where they are on the screen.
    void takeChangedFile(NoteContents& contents, const QString& type, const QString& path,
                         const platform::FileWrapper& wrapper, const QDateTime& date, bool keepWindowState);
    // Records the identity of the file at path and the digests of what was
    // read from it (wrapper) or, for a save, written to it.
    void recordFileOnDisk(const QString& path, const platform::FileWrapper& wrapper);
    void recordFileOnDisk(const QString& path, const QByteArray& digest, const QByteArray& noteDigest);
    // The digests of contents a save is about to write.
    void takeWrittenDigests(const platform::FileWrapper& wrapper);
    QTextDocument* modelTextForReading(const QString& type);
    void autosave();

    std::unique_ptr<DataModel> model_;
    PrintInfo printInfo_;
    bool setUpPrintInfoDefaults_ = false;
    std::unique_ptr<NotePrintOperation> printOperation_;
    std::unique_ptr<DocumentWindowController> windowController_;
    QColor backgroundColor_;
    QString readOnlyReason_;
    QDateTime modificationDate_;
    bool reverting_ = false;
    bool shouldAddVersion_ = false;
    // The file was read without a window state of ours: another program
    // wrote it, and no version of it has been kept yet.
    bool writtenElsewhere_ = false;
    bool closing_ = false;
    // Entries of the note's package that its text did not take in (files too
    // large to read, files no reference names): every save carries them over.
    std::map<QString, platform::FileWrapper> carriedEntries_;
    bool trashing_ = false;
    // The model's text generation when its text was last read from or
    // written to the file, and that of the text the save under way writes.
    quint64 recordedTextGeneration_ = 0;
    quint64 writtenTextGeneration_ = 0;
    // Set while a revert keeps the window state held in memory.
    bool keepWindowStateOnRevert_ = false;
    // Whether the model was dirty when the save being written took its
    // contents (a copy elsewhere leaves those changes unsaved).
    bool dirtyBeforeSave_ = false;
    // The save being written was decided as plain RTF for the note's own
    // file; pictures added since then must not be written that way.
    bool plainRtfChosen_ = false;
    platform::Timer autosaveTimer_;
    // What the file held when last read or written (see recordedIdentity),
    // and the digest apart from the window state (empty until the text was
    // read or written).
    platform::ItemIdentity recordedIdentity_;
    QByteArray recordedDigest_;
    qint64 recordedSize_ = -1;
    QByteArray recordedNoteDigest_;
    // The digests of the contents the save under way writes.
    QByteArray writtenDigest_;
    QByteArray writtenNoteDigest_;
    // While the text waits in the file: a hash of the comment and the colour
    // its head gave (the whole read takes over what the user has not changed
    // since).
    size_t headCommentHash_ = 0;
    QColor headColor_;
    // The newest version kept of the note and its digest apart from the
    // window state (see newestVersionHoldsThisNote).
    QString newestVersionPath_;
    QByteArray newestVersionDigest_;
    bool windowStateRead_ = false;
    QString keptCopyPath_;
};
