// Note packages that hold more than the text takes in, or parts that are no
// plain files: what is on disk after a save.
#include "NotesTestSupport.h"
#include "FailingFileSystem.h"

#include "platform/documents/FileWrapper.h"
#include "platform/documents/VersionStore.h"

#include <QBuffer>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTextBlock>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace notes_test;
using platform::FileWrapper;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// Gives the RTF group for one attachment: the file name and its size inside an inner group, then
// the byte 0xAC that follows it in the text. The hex escape ends at the brace, since that is no
// hex digit; a letter from a to f placed there would be read as part of the number.
QByteArray reference(const QByteArray& name, int width = 80, int height = 60) {
    return "{{\\NeXTGraphic " + name + " \\width" + QByteArray::number(width) + " \\height" +
           QByteArray::number(height) + " \\noorient\n}\xAC}";
}

// The body goes in unescaped, so callers pass plain ASCII or finished RTF groups. Code page 1252
// is declared because reference() puts a raw byte above 127 into the text.
QByteArray packageText(const QByteArray& body) { return "{\\rtf1\\ansi\\ansicpg1252 " + body + "}"; }

// Every item under root as lstat sees it, links never followed: type, size,
// and the bytes of small files or the target of links.
std::map<QString, QString> snapshot(const QString& root) {
    // Keyed by the path relative to root, so two snapshots of the same folder compare with ==,
    // whatever order the items were visited in.
    std::map<QString, QString> items;
    // A std::function and no plain auto lambda, because the body calls itself for subfolders and
    // has to capture its own name.
    const std::function<void(const QString&)> walk = [&](const QString& relative) {
        // The empty path stands for root itself, so the map also tells when the package has become
        // a file, a link or nothing at all.
        const QString path = relative.isEmpty() ? root : root + "/" + relative;
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
            // An item that cannot be looked at is recorded, not skipped, so it shows up as a
            // difference.
            items[relative] = "missing";
            return;
        }
        QString description;
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            // readlink writes no terminating zero, so the string is built from the count it
            // returns. A failure returns -1 and gives an empty target.
            const ssize_t n = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
            description = "link " + QString::fromUtf8(target, n < 0 ? 0 : int(n));
        } else if (S_ISDIR(st.st_mode)) {
            description = "folder";
            for (const QString& name : entries(path)) walk(relative.isEmpty() ? name : relative + "/" + name);
        } else if (S_ISREG(st.st_mode)) {
            description = QStringLiteral("file %1 ").arg(st.st_size);
            // Below 1 MiB the contents count, as hex so that zero bytes and bytes above 127 stay
            // distinct. From 1 MiB up the size alone is recorded.
            if (st.st_size < (1 << 20)) description += QString::fromLatin1(readFile(path).toHex());
        } else {
            // Pipes and devices are told by their type and not opened: reading a pipe that has no
            // writer would block the test.
            description = QStringLiteral("special %1").arg(st.st_mode & S_IFMT);
        }
        items[relative] = description;
    };
    walk(QString());
    return items;
}

// The buffer writes straight into bytes, so the array is filled when save() returns. Tests use it
// to make picture files without keeping any on disk beforehand.
QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A sparse file larger than any picture the reader takes in, with marks at
// both ends; answers those marks.
QByteArray makeLargeFile(const QString& path) {
    // Just past the reader's limit, so the file is left out of the text because of its size.
    // Resizing an empty file leaves a hole, which takes up next to no disk space. An empty answer
    // means the file could not be made, and callers assert on that.
    const qint64 size = platform::rtf::kMaxPictureBytes + 4096;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size)) return {};
    file.seek(0);
    file.write("START-OF-MOVIE");
    // The end mark is 12 bytes long, so it finishes exactly at the last byte and the file does not
    // grow.
    file.seek(size - 12);
    file.write("END-OF-MOVIE");
    // Joined in the form largeFileMarks() gives, so the two can be compared directly.
    return "START-OF-MOVIE|END-OF-MOVIE";
}

QByteArray largeFileMarks(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "unreadable";
    // 14 and 12 are the lengths of the two marks written by makeLargeFile(). Reading just the ends
    // keeps the check quick, and a file cut short or copied in part shows at its tail.
    const QByteArray head = file.read(14);
    file.seek(file.size() - 12);
    return head + "|" + file.read(12);
}

// Lists the attachments in text order, one entry for each place in the text. Neighbouring pictures
// with equal formats can share one fragment, so a fragment of length 40 has to give 40 entries,
// not one.
QList<QTextImageFormat> attachmentsOf(const QTextDocument& doc) {
    QList<QTextImageFormat> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                for (int i = 0; i < it.fragment().length(); ++i) out << it.fragment().charFormat().toImageFormat();
    return out;
}

// A new cursor on a document stands at position 0, so the text lands before everything that was
// read, attachments included.
void insertAtStart(QTextDocument* doc, const QString& text) {
    QTextCursor cursor(doc);
    cursor.insertText(text);
}

// Tests here lay out a package on disk, call start(), take the note with document(), edit it and
// save it, then look at the folder again. The clock is the tests' own: work that a save or a close
// puts off is run by runPending().
class NotePackageTest : public NotesTest {
protected:
    // Saves at once and tells whether saveFinished brought an error. True means that none came, so
    // the tests look at the disk for the result itself. The note is marked dirty first, since a
    // clean note has nothing to write.
    bool saveNote(KXDocument* note) {
        bool failed = false;
        // The lambda refers to a local variable. The single-shot connection goes away with the
        // first signal, so a later save of the same note does not write to a variable that has
        // ended. That is also why the pending work is run before returning.
        QObject::connect(
            note, &platform::Document::saveFinished, note,
            [&failed](const platform::DocumentError& error) { failed = bool(error); }, Qt::SingleShotConnection);
        note->model()->setDirty(true);
        controller->saveThisDocument(note);
        clock->runPending();
        return !failed;
    }
};

// Versions are compared apart from the window state (the document
// comment): the text, the colour and every other file of a package count.
TEST_F(NotePackageTest, NotesAreComparedApartFromTheirWindowState) {
    QTemporaryDir dir;
    // Two window states that differ in one value. Cases that pass here on one side and there on
    // the other must still compare by text, colour and files.
    const QByteArray here = R"({"locationX":"0.1"})", there = R"({"locationX":"0.9"})";
    // One byte over the size from which files are shared between versions. Such a file counts as
    // equal when both packages hold the same file on disk, and a copy with the same bytes counts
    // as different. The last two cases show both sides of this.
    const QByteArray large(int(platform::VersionStore::kSharedFileSize) + 1, 'f');
    struct Item {
        QByteArray text;
        QByteArray picture = {}; // a package when not empty
        int large = 0;           // 1: a large file of its own, 2: linked to the first item's
    };
    struct Case {
        const char* name;
        Item a, b;
        bool same;
    } const cases[] = {
        {"window state only", {noteRtf("plan", here)}, {noteRtf("plan", there)}, true},
        {"text", {noteRtf("plan", here)}, {noteRtf("plan B", here)}, false},
        {"colour", {noteRtf("plan", here)}, {noteRtf("plan", here, Qt::yellow)}, false},
        {"package, window state only", {noteRtf("plan", here), "pixels"}, {noteRtf("plan", there), "pixels"}, true},
        {"package, picture", {noteRtf("plan", here), "pixels"}, {noteRtf("plan", here), "other pixels"}, false},
        {"file and package", {noteRtf("plan", here)}, {noteRtf("plan", here), "pixels"}, false},
        {"large file shared", {noteRtf("plan", here), "pixels", 1}, {noteRtf("plan", there), "pixels", 2}, true},
        {"large file copied", {noteRtf("plan", here), "pixels", 1}, {noteRtf("plan", there), "pixels", 1}, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        QStringList paths;
        for (const Item* item : {&c.a, &c.b}) {
            // n runs on through all cases, so no path is used twice: the first case gets 1.rtf and
            // 2.rtf, the fourth 7.rtfd and 8.rtfd.
            const QString path = dir.path() + QStringLiteral("/%1").arg(++n) +
                                 (item->picture.isEmpty() ? ".rtf" : ".rtfd");
            if (item->picture.isEmpty()) {
                ASSERT_TRUE(writeFile(path, item->text));
            } else {
                QDir().mkpath(path);
                ASSERT_TRUE(writeFile(path + "/TXT.rtf", item->text));
                ASSERT_TRUE(writeFile(path + "/a.tiff", item->picture));
                if (item->large == 1) {
                    ASSERT_TRUE(writeFile(path + "/film.mov", large));
                }
                if (item->large == 2) {
                    // A hard link, so both names lead to one file. The first item's package is
                    // already complete here, because a is built before b.
                    ASSERT_EQ(::link(QFile::encodeName(paths[0] + "/film.mov").constData(),
                                     QFile::encodeName(path + "/film.mov").constData()),
                              0);
                }
            }
            paths.append(path);
        }
        EXPECT_EQ(KXDocument::sameNoteApartFromWindowState(paths[0], paths[1]), c.same) << c.name;
    }
    // A note that is not there equals nothing, not even itself: both paths are the same here and
    // the answer is still false.
    EXPECT_FALSE(KXDocument::sameNoteApartFromWindowState(dir.path() + "/gone.rtf", dir.path() + "/gone.rtf"));
}

// Each case puts something other than a regular file into a package. The note must open read-only,
// show its text where TXT.rtf can be read, and leave the folder as it was even when it is made
// dirty, saved and closed.
TEST_F(NotePackageTest, PartsThatAreNoFilesOfThePackageOpenReadOnlyAndAreNeverWritten) {
    QTemporaryDir outside;
    const QString pipe = outside.path() + "/pipe";
    // No one writes to this pipe, so any attempt to open it for reading in the usual way would
    // wait without end.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(writeFile(outside.path() + "/secret.png", encoded(QImage(4, 4, QImage::Format_RGB32), "png")));
    // Reads as "before", one attachment and "after". Each case but the first uses it, so they can
    // share one expected text.
    const QByteArray withPicture = packageText("before" + reference("a.tiff") + "after");

    // clang-format off
    struct Case {
        const char* name;
        // Fills the empty package folder it is given. What it makes is seen by the snapshot taken
        // right after it.
        std::function<void(const QString& package)> make;
        bool textShown;
    } cases[] = {
        {"TXT.rtf links to a pipe",
         [&](const QString& p) { QFile::link(pipe, p + "/TXT.rtf"); }, false},
        {"an attachment is a pipe",
         [&](const QString& p) {
             writeFile(p + "/TXT.rtf", withPicture);
             ::mkfifo(QFile::encodeName(p + "/a.tiff").constData(), 0600);
         },
         true},
        {"an attachment links to a pipe outside",
         [&](const QString& p) {
             writeFile(p + "/TXT.rtf", withPicture);
             QFile::link(pipe, p + "/a.tiff");
         },
         true},
        {"an attachment links to a device",
         [&](const QString& p) {
             writeFile(p + "/TXT.rtf", withPicture);
             // Reading this device gives zeros without end, so a reader that waits for the end of
             // the file would not return.
             QFile::link("/dev/zero", p + "/a.tiff");
         },
         true},
        {"an attachment links to a file outside",
         [&](const QString& p) {
             writeFile(p + "/TXT.rtf", withPicture);
             // A relative link that climbs out of the package and an absolute one. The text refers
             // to a.tiff alone, so b.tiff is also a stray link.
             QFile::link("../../secret.png", p + "/a.tiff");
             QFile::link(outside.path() + "/secret.png", p + "/b.tiff");
         },
         true},
        {"an attachment is a folder",
         [&](const QString& p) {
             writeFile(p + "/TXT.rtf", withPicture);
             // The reference names a folder. The file inside it must stay where it is and must not
             // be taken for the picture.
             QDir().mkpath(p + "/a.tiff");
             writeFile(p + "/a.tiff/inside.png", "not read");
         },
         true},
        {"a pipe nobody refers to",
         [&](const QString& p) {
             writeFile(p + "/TXT.rtf", withPicture);
             // Here the picture itself is a good one. The stray pipe alone, which no reference
             // names, is enough to make the note read-only.
             writeFile(p + "/a.tiff", encoded(QImage(4, 4, QImage::Format_RGB32), "png"));
             ::mkfifo(QFile::encodeName(p + "/stray").constData(), 0600);
         },
         true},
    };
    // clang-format on
    std::map<QString, std::map<QString, QString>> before;
    int index = 0;
    for (const Case& c : cases) {
        const QString package = docPath(QStringLiteral("Case%1.rtfd").arg(++index));
        QDir().mkpath(package);
        c.make(package);
        // Taken before start(), so a change made by opening the package would be noticed as well
        // as one made by saving.
        before[package] = snapshot(package);
    }
    ::alarm(120); // a pipe that were opened would block here: end the test program instead
    // All packages are opened under one alarm, which is cancelled right after this call. SIGALRM
    // ends the process by default, so a blocked open becomes a failed run and not a hanging one.
    start();
    ::alarm(0);
    index = 0;
    for (const Case& c : cases) {
        const QString name = QStringLiteral("Case%1.rtfd").arg(++index);
        KXDocument* note = document(name);
        ASSERT_NE(note, nullptr) << c.name;
        EXPECT_TRUE(note->isTextReadOnly()) << c.name;
        const QString text = note->model()->attributedString()->toPlainText();
        // U+FFFC is the character that stands for an attachment in the text. A part that was not
        // read still holds its place, so the words around it do not run together.
        EXPECT_EQ(text, c.textShown ? QStringLiteral("before\uFFFCafter") : QString()) << c.name;
        // Marked dirty in spite of being read-only, so that both the save and the close have a
        // reason to write and must decline by themselves.
        note->model()->setDirty(true);
        controller->saveThisDocument(note);
        clock->runPending();
        note->close();
        clock->runPending();
        EXPECT_EQ(snapshot(docPath(name)), before[docPath(name)]) << c.name;
    }
}

// The package mixes a file too large to read, an empty one, a PDF with its preview, files no
// reference names and one real picture. Just the text and the real picture may be written anew;
// the rest must come out with the same bytes under the same names.
TEST_F(NotePackageTest, FilesTheTextDidNotTakeInComeThroughEverySaveUntouched) {
    const QString package = docPath("Trip.rtfd");
    QDir().mkpath(package);
    const QByteArray marks = makeLargeFile(package + "/movie.mov");
    ASSERT_FALSE(marks.isEmpty()) << "no room for a sparse file";
    const QByteArray pdf = "%PDF-1.4 a document";
    const QByteArray preview = encoded(QImage(3, 3, QImage::Format_RGB32), "tiff");
    // The reference below gives this picture 600 by 400 for 30 by 20 pixels, which is 20 units per
    // pixel and so its natural size.
    QImage photo(30, 20, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    // An old picture no reference names any more holds the name a new picture would take.
    const QByteArray oldPicture = encoded(QImage(5, 5, QImage::Format_RGB32), "tiff");
    ASSERT_TRUE(writeFile(package + "/file.tiff", oldPicture));
    ASSERT_TRUE(writeFile(package + "/photo.png", encoded(photo, "png")));
    ASSERT_TRUE(writeFile(package + "/TXT.rtf",
                          packageText("Trip " + reference("movie.mov", 1280, 1280) + " empty " +
                                      reference("empty.dat", 40, 20) + " photo " + reference("photo.png", 600, 400) +
                                      " doc " + reference("doc.pdf") + " end")));
    ASSERT_TRUE(writeFile(package + "/empty.dat", {}));
    ASSERT_TRUE(writeFile(package + "/doc.pdf", pdf));
    ASSERT_TRUE(writeFile(package + "/doc.pdf.tiff", preview));
    ASSERT_TRUE(writeFile(package + "/.typeAttributes.dict", {}));
    ASSERT_TRUE(writeFile(package + "/notes.txt", "nobody refers to me"));
    // The size is kept from before the note is opened, to be compared after each save.
    struct stat movie {};
    ::stat(QFile::encodeName(package + "/movie.mov").constData(), &movie);

    start();
    KXDocument* note = document("Trip.rtfd");
    ASSERT_NE(note, nullptr);
    // Files that were not taken in do not make a note read-only as long as they are regular files.
    EXPECT_FALSE(note->isTextReadOnly());
    // The second round saves a package that the first one wrote. It shows that carried files
    // survive being carried again and that the picture keeps its name and does not move on to
    // another number.
    for (int round = 1; round <= 2; ++round) {
        insertAtStart(note->model()->attributedString(), QStringLiteral("edit %1 ").arg(round));
        ASSERT_TRUE(saveNote(note)) << "round " << round;
        EXPECT_FALSE(note->model()->isDirty());
        EXPECT_EQ(note->filePath(), package);
        // photo.png is gone: the picture was taken into the text and is written as TIFF. Its first
        // name, file.tiff, belongs to the old picture, so it becomes file-2.tiff.
        EXPECT_EQ(entries(package), (QStringList{".typeAttributes.dict", "TXT.rtf", "doc.pdf", "doc.pdf.tiff",
                                                 "empty.dat", "file-2.tiff", "file.tiff", "movie.mov", "notes.txt"}))
            << "round " << round;
        EXPECT_EQ(readFile(package + "/file.tiff"), oldPicture);
        // Pixels are compared and not bytes, as the file format has changed. Both sides need the
        // same pixel format for this, because reading a TIFF may give another one.
        EXPECT_EQ(QImage::fromData(readFile(package + "/file-2.tiff"), "tiff").convertToFormat(QImage::Format_RGB32),
                  photo);
        EXPECT_EQ(largeFileMarks(package + "/movie.mov"), marks);
        EXPECT_EQ(QFileInfo(package + "/movie.mov").size(), movie.st_size);
        EXPECT_EQ(readFile(package + "/empty.dat"), QByteArray());
        EXPECT_EQ(readFile(package + "/doc.pdf"), pdf);
        EXPECT_EQ(readFile(package + "/doc.pdf.tiff"), preview);
        EXPECT_EQ(readFile(package + "/notes.txt"), "nobody refers to me");
        const QByteArray rtf = readFile(package + "/TXT.rtf");
        // The references go back as they were, sizes included.
        EXPECT_TRUE(rtf.contains("{\\NeXTGraphic movie.mov \\width1280 \\height1280 \\noorient")) << rtf.constData();
        EXPECT_TRUE(rtf.contains("{\\NeXTGraphic empty.dat \\width40 \\height20 \\noorient")) << rtf.constData();
        // The picture has a new name but the size from the old reference, 600 by 400.
        EXPECT_TRUE(rtf.contains("{\\NeXTGraphic file-2.tiff \\width600 \\height400 \\noorient")) << rtf.constData();
        const ReadNote reread = readNote(package);
        EXPECT_TRUE(reread.text.startsWith(QStringLiteral("edit %1 ").arg(round)));
        // The PDF is still one attachment character at its old place when the saved package is
        // read again.
        EXPECT_TRUE(reread.text.endsWith(QStringLiteral(" doc \uFFFC end")));
    }
}

// When one file cannot be brought into the new package, the save as a whole must fail. Writing the
// package without that file would lose it, as the text knows nothing of its contents.
TEST_F(NotePackageTest, AFileThatCannotBeCarriedOverFailsTheSaveAndKeepsEverything) {
    const QString package = docPath("Film.rtfd");
    QDir().mkpath(package);
    const QByteArray marks = makeLargeFile(package + "/movie.mov");
    ASSERT_FALSE(marks.isEmpty()) << "no room for a sparse file";
    ASSERT_TRUE(writeFile(package + "/TXT.rtf", packageText("Film " + reference("movie.mov"))));
    start();
    KXDocument* note = document("Film.rtfd");
    ASSERT_NE(note, nullptr);
    const QByteArray oldText = readFile(package + "/TXT.rtf");
    insertAtStart(note->model()->attributedString(), "changed ");
    bool saved = true;
    {
        // The failure lasts for this block alone, so the checks after it read the disk through a
        // file system that works again.
        testing_support::ScopedFailingFileSystem failing;
        failing->failAt("carry");
        saved = saveNote(note);
    }
    EXPECT_FALSE(saved);
    // Still dirty, so the edit is not taken for saved and a later save has something to write.
    EXPECT_TRUE(note->model()->isDirty());
    EXPECT_EQ(entries(package), (QStringList{"TXT.rtf", "movie.mov"}));
    EXPECT_EQ(readFile(package + "/TXT.rtf"), oldText);
    EXPECT_EQ(largeFileMarks(package + "/movie.mov"), marks);
    EXPECT_EQ(entries(docsFolder()), QStringList{"Film.rtfd"}); // no leftovers
}

// Two rules on memory: many references to one file share one decoded picture, and a picture that
// would go past the total for the note is not taken in at full size but keeps its own file.
TEST_F(NotePackageTest, OnePictureReferencedManyTimesIsDecodedOnceAndPicturesPastTheCapGoBackAsTheyWere) {
    const QString package = docPath("Album.rtfd");
    QDir().mkpath(package);
    // 4 million pixels. Decoded once for each of the 40 references it would come to 160 million.
    QImage photo(2000, 2000, QImage::Format_RGB32);
    photo.fill(QColor(30, 120, 200));
    ASSERT_TRUE(writeFile(package + "/photo.png", encoded(photo, "png")));
    // Small on disk, but as many pixels as the note may hold at all.
    QImage poster(8000, 8000, QImage::Format_Mono);
    poster.fill(1);
    const QByteArray posterBytes = encoded(poster, "png");
    ASSERT_TRUE(writeFile(package + "/poster.png", posterBytes));
    QByteArray body = "Album";
    // 40000 units are 2000 pixels at 20 units each, so the photo is shown at its natural size and
    // has no reason to be scaled.
    for (int i = 0; i < 40; ++i) body += reference("photo.png", 40000, 40000);
    body += reference("poster.png", 1000, 1000);
    ASSERT_TRUE(writeFile(package + "/TXT.rtf", packageText(body)));

    start();
    KXDocument* note = document("Album.rtfd");
    ASSERT_NE(note, nullptr);
    const QTextDocument& text = *note->model()->attributedString();
    const QList<QTextImageFormat> pictures = attachmentsOf(text);
    // 40 places for the photo and one for the poster.
    ASSERT_EQ(pictures.size(), 41);
    for (int i = 0; i < 40; ++i) {
        // The name is the key of the picture in the document's resources, so equal names mean one
        // shared picture.
        EXPECT_EQ(pictures[i].name(), pictures[0].name()) << i;
    }
    EXPECT_EQ(text.resource(QTextDocument::ImageResource, QUrl(pictures[0].name())).value<QImage>().size(),
              QSize(2000, 2000));
    // The poster is 8000 pixels wide on disk. A width below 1000 shows that it was not taken in
    // whole.
    EXPECT_LT(text.resource(QTextDocument::ImageResource, QUrl(pictures[40].name())).value<QImage>().width(), 1000);

    ASSERT_TRUE(saveNote(note));
    // One file.tiff for all 40 places, and the poster under its old name, since its own file was
    // carried over and not written from the text.
    EXPECT_EQ(entries(package), (QStringList{"TXT.rtf", "file.tiff", "poster.png"}));
    EXPECT_EQ(readFile(package + "/poster.png"), posterBytes);
    const QByteArray rtf = readFile(package + "/TXT.rtf");
    // The space after the name belongs to the search, so a name that merely begins like this one
    // would not be counted.
    EXPECT_EQ(rtf.count("\\NeXTGraphic file.tiff "), 40);
    EXPECT_TRUE(rtf.contains("\\NeXTGraphic poster.png \\width1000 \\height1000 "));
    QImage written = QImage::fromData(readFile(package + "/file.tiff"), "tiff");
    EXPECT_EQ(written.convertToFormat(QImage::Format_RGB32), photo);
}

} // namespace
