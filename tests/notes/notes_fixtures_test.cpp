// Real RTF files written by other programs open as notes, and saving them as
// notes loses no text.
#include "NotesTestSupport.h"

#include <QDirIterator>

using namespace notes_test;
using platform::DocumentError;
using platform::SaveOperation;

namespace {

// Runs real files through opening and saving and compares the result with a separate reading of
// the original by readNote. Single files and packages are opened straight from the shared folder
// and saved into a temporary one. The second test copies packages into the notes folder, starts
// the controller on them and has it save each one, then looks for every original file in the
// result. Both tests are skipped where the shared fixtures are absent.
class FixtureNotesTest : public NotesTest {};

TEST_F(FixtureNotesTest, EveryRealRtfFileOpensAsANoteWithoutLosingText) {
    SKIP_WITHOUT_SHARED_FIXTURES("rtf");
    const QString folder = testing_support::sharedFixturesDir() + "/rtf";
    // An rtfd package is a folder, so folders are listed along with files.
    QStringList names = QDir(folder).entryList({"*.rtf", "*.RTF", "*.rtfd"},
                                               QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    names.sort();
    // With no names the loop would check nothing and the test would still pass.
    ASSERT_FALSE(names.isEmpty());
    QTemporaryDir out;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString path = folder + "/" + name;
        const ReadNote original = readNote(path);
        // Read in place: opening never writes.
        KXDocument note;
        DocumentError error;
        ASSERT_TRUE(note.initWithContentsOfURL(QUrl::fromLocalFile(path), kRTFDocumentType, &error));
        ASSERT_NE(note.model(), nullptr);
        EXPECT_FALSE(note.isTextReadOnly());
        const QString text = note.model()->attributedString()->toPlainText();
        EXPECT_EQ(text, original.text);
        // Two empty readings would be equal as well, so the text must also have something in it.
        EXPECT_FALSE(text.trimmed().isEmpty());

        // Written as a note elsewhere and read back: the same text.
        const QString copy = out.path() + "/" + QFileInfo(name).completeBaseName() + ".rtf";
        // The callback refers to this local, so runPending has to come within the same pass.
        // Without the flag, a callback that never ran would go unnoticed.
        bool done = false;
        note.saveToURL(QUrl::fromLocalFile(copy), kRTFDocumentType, SaveOperation::SaveTo,
                       [&](const DocumentError& saveError) {
                           done = true;
                           EXPECT_FALSE(saveError.isError()) << saveError.description.toStdString();
                       });
        clock->runPending();
        ASSERT_TRUE(done);
        const ReadNote saved = readNote(copy);
        ASSERT_TRUE(saved.ok);
        EXPECT_EQ(saved.text, text);
        EXPECT_TRUE(saved.info.hasDocumentComment) << "the window state is stored";
    }
}

} // namespace

namespace {

// Copies a package (files only) into folder; answers the copy's path.
QString copyPackage(const QString& package, const QString& folder) {
    const QString copy = folder + "/" + QFileInfo(package).fileName();
    QDir().mkpath(copy);
    // Hidden files are copied too, so that the later comparison covers them.
    for (const QString& name : QDir(package).entryList(QDir::Files | QDir::Hidden)) {
        const QByteArray bytes = testing_support::readFile(package + "/" + name);
        // An ASSERT cannot be used in a function that returns a value, so a failed copy is
        // reported and the loop goes on.
        EXPECT_TRUE(testing_support::writeFile(copy + "/" + name, bytes)) << name.toStdString();
    }
    return copy;
}

class FixturePackagesTest : public NotesTest {};

TEST_F(FixturePackagesTest, EveryRealPackageKeepsEveryFileThroughASave) {
    SKIP_WITHOUT_SHARED_FIXTURES("rtfd");
    const QString folder = testing_support::sharedFixturesDir() + "/rtfd";
    const QStringList names = QDir(folder).entryList({"*.rtfd"}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    ASSERT_FALSE(names.isEmpty());
    // The copies must be there before start loads the folder. Saving then changes them and leaves
    // the fixtures as they were.
    for (const QString& name : names) copyPackage(folder + "/" + name, docsFolder());
    start();
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString original = folder + "/" + name;
        KXDocument* note = document(name);
        ASSERT_NE(note, nullptr);
        EXPECT_FALSE(note->isTextReadOnly());
        const ReadNote before = readNote(original);
        // The text is not touched; the flag alone gives the save a reason to write.
        note->model()->setDirty(true);
        controller->saveThisDocument(note);
        clock->runPending();
        EXPECT_FALSE(note->model()->isDirty());
        // Asked for after the save, because the save can give the note another path.
        const QString saved = note->filePath();
        const ReadNote after = readNote(saved);
        EXPECT_EQ(after.text, before.text);
        // A package holding only its text becomes a single file: Letter.rtfd is saved as
        // Letter.rtf. There are no other files to look for then.
        if (entries(original) == QStringList{"TXT.rtf"}) {
            EXPECT_EQ(QFileInfo(saved).fileName(), QFileInfo(name).completeBaseName() + ".rtf"); // nothing but text
            continue;
        }
        ASSERT_EQ(saved.toStdString(), docPath(name).toStdString());

        // Every file comes back: byte for byte, or a picture as a TIFF of the same size.
        QList<QByteArray> written;
        QList<QSize> writtenPictures;
        for (const QString& file : entries(docPath(name))) {
            written.append(testing_support::readFile(docPath(name) + "/" + file));
            // The size is kept because a picture stored anew as TIFF has other bytes than its
            // original.
            if (file.endsWith(".tiff")) writtenPictures.append(QImage::fromData(written.last(), "tiff").size());
        }
        for (const QString& file : entries(original)) {
            // The save writes the text file anew, so its bytes may differ; its text was compared
            // above.
            if (file == "TXT.rtf") continue;
            const QByteArray bytes = testing_support::readFile(original + "/" + file);
            // Contents are compared without names, so a file that was renamed still counts as
            // kept.
            if (written.contains(bytes)) continue;
            const QImage picture = QImage::fromData(bytes);
            EXPECT_FALSE(picture.isNull()) << file.toStdString() << " is gone";
            // A 40 by 30 PNG, for instance, passes if some written TIFF measures 40 by 30.
            EXPECT_TRUE(writtenPictures.contains(picture.size())) << file.toStdString() << " is gone";
        }
    }
}

} // namespace
