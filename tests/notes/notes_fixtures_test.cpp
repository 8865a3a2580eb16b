// Real RTF files written by other programs open as notes, and saving them as
// notes loses no text.
#include "NotesTestSupport.h"

#include <QDirIterator>

using namespace notes_test;
using platform::DocumentError;
using platform::SaveOperation;

namespace {

class FixtureNotesTest : public NotesTest {};

TEST_F(FixtureNotesTest, EveryRealRtfFileOpensAsANoteWithoutLosingText) {
    SKIP_WITHOUT_SHARED_FIXTURES("rtf");
    const QString folder = testing_support::sharedFixturesDir() + "/rtf";
    QStringList names = QDir(folder).entryList({"*.rtf", "*.RTF", "*.rtfd"}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    names.sort();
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
        EXPECT_FALSE(text.trimmed().isEmpty());

        // Written as a note elsewhere and read back: the same text.
        const QString copy = out.path() + "/" + QFileInfo(name).completeBaseName() + ".rtf";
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
