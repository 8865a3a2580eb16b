// The note pasteboard: what a copy offers, the order a paste reads in, the
// private form's round trip, and refusal of bad or oversized data.
#include "EditorTestSupport.h"

#include "notes/NotePasteboard.h"
#include "platform/rtf/Rtf.h"

#include <QClipboard>
#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTextBlock>

using namespace editor_test;

namespace {

// The type name as a QString, because QMimeData is keyed by QString while the constant holds
// Latin-1 characters.
const QString kNote = QString::fromLatin1(NotePasteboard::kNoteTextType);

QByteArray png(int w = 12, int h = 8, QColor color = Qt::blue) {
    return testing_support::encodedImage(QSize(w, h), color, "png");
}

// The text of a view's selection as a copy makes it.
std::unique_ptr<QMimeData> copyOf(KXNoteTextView* view, int from, int to) {
    // Moving the position with KeepAnchor leaves the anchor at from, so the selection runs from
    // from up to, but not including, to. The view's own selection stays changed afterwards, which
    // a test that pastes next has to allow for.
    QTextCursor c = view->textCursor();
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    view->setTextCursor(c);
    view->copy();
    // The clipboard owns this object and may replace it at the next copy, so the pointer must not
    // outlive this function. The loop below takes the bytes of each format into an object that the
    // caller owns.
    const QMimeData* data = QApplication::clipboard()->mimeData();
    auto out = std::make_unique<QMimeData>();
    for (const QString& f : data->formats()) out->setData(f, data->data(f));
    return out;
}

} // namespace

TEST_F(EditorTest, CopyOffersPictureTypesOnlyForOnePictureAlone) {
    QTextDocument text;
    // The picture goes in first and the letter is then inserted at position 0, which pushes the
    // picture to position 1. The ranges below follow from that: 1-2 is the picture alone, 0-2
    // both, and 0-1 the letter alone.
    appendPicture(&text, solidImage(30, 20), QStringLiteral("p"));
    QTextCursor(&text).insertText(QStringLiteral("x"));
    makeView(QSize(300, 200), &text);
    struct Case {
        int from, to;
        QStringList types;
    } cases[] = {
        {1,
         2,
         {QStringLiteral("image/tiff"), QStringLiteral("image/png"), kNote, QStringLiteral("text/rtf"),
          QStringLiteral("application/rtf"), QStringLiteral("text/plain")}},
        {0, 2, {kNote, QStringLiteral("text/rtf"), QStringLiteral("application/rtf"), QStringLiteral("text/plain")}},
        {0, 1, {kNote, QStringLiteral("text/rtf"), QStringLiteral("application/rtf"), QStringLiteral("text/plain")}},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<QMimeData> data = copyOf(view, c.from, c.to);
        QStringList offered = data->formats();
        // The clipboard may list the plain text a second time under a name with its charset. That
        // entry says nothing about what the note offers, so it is dropped before comparing.
        offered.removeAll(QStringLiteral("text/plain;charset=utf-8"));
        QStringList expected = c.types;
        // Compared as sets: this test fixes which types are on offer, not their order.
        EXPECT_EQ(QSet<QString>(offered.begin(), offered.end()), QSet<QString>(expected.begin(), expected.end()))
            << c.from << "-" << c.to;
    }
    // The plain and RTF forms of a picture are one space.
    const std::unique_ptr<QMimeData> picture = copyOf(view, 1, 2);
    EXPECT_EQ(picture->text(), QStringLiteral(" "));
    QTextDocument rtf;
    // The RTF is read back rather than compared as bytes, so its exact markup may change as long
    // as a reader still gets one space and no attachment.
    ASSERT_TRUE(platform::rtf::readRtf(picture->data(QStringLiteral("text/rtf")), &rtf, nullptr, nullptr));
    EXPECT_EQ(rtf.toPlainText(), QStringLiteral(" "));
    EXPECT_FALSE(platform::rtf::documentHasAttachments(rtf));
}

TEST_F(EditorTest, PasteWithinNotesKeepsZoomAngleAndSourceFile) {
    QTextDocument text;
    appendPicture(&text, solidImage(800, 100), QStringLiteral("p"));
    makeView(QSize(420, 200), &text);
    const int at = view->pictureCells()->cellPositions().first();
    KXGraphicAttachmentCell* cell = view->pictureCells()->cellAt(at);
    // The fields are set directly on the cell, so they reach the paste only if the copy writes
    // them out. The values also survive fitting: turned by 90 degrees the 800 x 100 picture at 0.3
    // is about 30 wide, well inside the 420 of the view, so a changed zoom would be a fault of the
    // round trip.
    cell->zoomScale = 0.3f;
    cell->angle = 90;
    cell->originalData = QByteArray("source bytes");
    cell->originalFilename = QStringLiteral("holiday.png");
    const std::unique_ptr<QMimeData> data = copyOf(view, at, at + 1);

    // The copy left the picture selected. Without moving to the end the paste would replace it,
    // and there would be one cell to find instead of two.
    QTextCursor end = view->textCursor();
    end.movePosition(QTextCursor::End);
    view->setTextCursor(end);
    // A fresh delegate, so that the dirty flag checked below can only come from the paste.
    delegate = RecordingDelegate();
    EXPECT_TRUE(view->readSelectionFromPasteboard(data.get()));
    EXPECT_TRUE(delegate.dirty);
    const QList<int> cells = view->pictureCells()->cellPositions();
    // An assertion, not an expectation, since cells[1] is read next. The positions come in
    // document order, so the second is the pasted picture.
    ASSERT_EQ(cells.size(), 2);
    const KXGraphicAttachmentCell* pasted = view->pictureCells()->cellAt(cells[1]);
    ASSERT_TRUE(pasted);
    EXPECT_FLOAT_EQ(pasted->zoomScale, 0.3f);
    EXPECT_FLOAT_EQ(pasted->angle, 90.0f);
    EXPECT_EQ(pasted->originalData, QByteArray("source bytes"));
    EXPECT_EQ(pasted->originalFilename, QStringLiteral("holiday.png"));
    // The source bytes set above are no image, so the picture itself has to travel apart from them
    // for its size to be right here.
    EXPECT_EQ(pasted->image.size(), QSize(800, 100));
    // Undo takes the paste back whole.
    view->undo();
    // One undo step is enough: the text and the picture's cell must go together, leaving the one
    // cell that was there before.
    EXPECT_EQ(view->pictureCells()->cellPositions().size(), 1);
}

TEST_F(EditorTest, PastedPicturesFromOtherProgramsStartAtZoomOneFitted) {
    makeView(QSize(300, 200));
    QMimeData data;
    // 1000 wide against a view of 300, so the zoom has to end at 0.3 or a little less. Raw image
    // data carries no file name, hence the empty name expected below.
    data.setData(QStringLiteral("image/png"), png(1000, 20));
    EXPECT_TRUE(view->readSelectionFromPasteboard(&data));
    const QList<int> cells = view->pictureCells()->cellPositions();
    ASSERT_EQ(cells.size(), 1);
    const KXGraphicAttachmentCell* cell = view->pictureCells()->cellAt(cells[0]);
    EXPECT_TRUE(cell->originalFilename.isEmpty());
    EXPECT_LT(cell->zoomScale, 1.0f) << "shrunk to the note";
    // Measured against the viewport and not the 300 asked for, because margins of the view can
    // make the visible width smaller.
    EXPECT_LE(cell->cellSize().width(), view->viewport()->width());
}

TEST_F(EditorTest, TheFirstTypeOnOfferDecidesAlone) {
    QTemporaryDir folder;
    const QString picturePath = QDir(folder.path()).filePath(QStringLiteral("a.png"));
    const QString textPath = QDir(folder.path()).filePath(QStringLiteral("b.txt"));
    testing_support::writeFile(picturePath, png());
    testing_support::writeFile(textPath, "just text");
    QByteArray rtf = "{\\rtf1\\ansi from rtf}";

    // Each case fills an empty QMimeData and names the expected outcome. Refused means a type was
    // chosen but its data could not be used; Nothing means there was nothing to insert. In both,
    // lower-ranked types that would have been readable must stay unread.
    struct Case {
        const char* name;
        std::function<void(QMimeData&)> fill;
        NotePasteboard::ReadResult result;
        QString plain; // the text read (pictures as U+FFFC)
    } cases[] = {
        {"private form that cannot be decoded, with RTF",
         [&](QMimeData& d) {
             // The private type ranks first, so its bad data ends the read. The valid RTF beside
             // it must not be used as a fallback.
             d.setData(kNote, "garbage");
             d.setData(QStringLiteral("text/rtf"), rtf);
         },
         NotePasteboard::ReadResult::Refused, QString()},
        {"picture beats files and RTF",
         [&](QMimeData& d) {
             // Three readable types at once: a result of one object replacement character shows
             // that the image data won, since the file is text and the RTF would give "from rtf".
             d.setData(QStringLiteral("image/png"), png());
             d.setUrls({QUrl::fromLocalFile(textPath)});
             d.setData(QStringLiteral("text/rtf"), rtf);
         },
         NotePasteboard::ReadResult::Text, QString(QChar::ObjectReplacementCharacter)},
        {"files: the pictures among them",
         [&](QMimeData& d) {
             // The text file comes first in the list and is skipped; the picture after it is still
             // found. The plain text is passed over because files rank above it.
             d.setUrls({QUrl::fromLocalFile(textPath), QUrl::fromLocalFile(picturePath)});
             d.setText(QStringLiteral("ignored"));
         },
         NotePasteboard::ReadResult::Text, QString(QChar::ObjectReplacementCharacter)},
        {"files without a picture read nothing",
         [&](QMimeData& d) {
             // The list of files decides even when it holds no picture, so the result is Nothing
             // although the RTF could be read.
             d.setUrls({QUrl::fromLocalFile(textPath)});
             d.setData(QStringLiteral("text/rtf"), rtf);
         },
         NotePasteboard::ReadResult::Nothing, QString()},
        {"RTF beats plain text",
         [&](QMimeData& d) {
             // RTF is offered here under its second name only, which shows that application/rtf is
             // accepted as well as text/rtf.
             d.setData(QStringLiteral("application/rtf"), rtf);
             d.setText(QStringLiteral("plain"));
         },
         NotePasteboard::ReadResult::Text, QStringLiteral("from rtf")},
        {"plain text", [&](QMimeData& d) { d.setText(QStringLiteral("plain")); }, NotePasteboard::ReadResult::Text,
         QStringLiteral("plain")},
        {"a picture that is no picture",
         [&](QMimeData& d) {
             // An image type outranks plain text, so data that does not decode gives Refused and
             // "plain" is not read.
             d.setData(QStringLiteral("image/tiff"), "II*\0broken");
             d.setText(QStringLiteral("plain"));
         },
         NotePasteboard::ReadResult::Refused, QString()},
        {"nothing we read", [&](QMimeData& d) { d.setData(QStringLiteral("application/x-other"), "x"); },
         NotePasteboard::ReadResult::Nothing, QString()},
    };
    for (const Case& c : cases) {
        // New data and a new document for each case, so neither a type nor text from the case
        // before can leak into this one.
        QMimeData data;
        c.fill(data);
        QTextDocument out;
        EXPECT_EQ(NotePasteboard::readText(data, &out), c.result) << c.name;
        // The text is compared only where something was read; for the other results the plain
        // column is left empty and not used.
        if (c.result == NotePasteboard::ReadResult::Text) {
            EXPECT_EQ(out.toPlainText(), c.plain) << c.name;
        }
    }
}

TEST_F(EditorTest, RefusedPasteChangesNothing) {
    // Selects the first four characters, "keep". A paste that went through would replace exactly
    // those, so both the text and the selection are watched below.
    makeViewSelecting(QStringLiteral("keep this"), 0, 4);

    QTemporaryDir folder;
    const QString textPath = QDir(folder.path()).filePath(QStringLiteral("b.txt"));
    testing_support::writeFile(textPath, "just text");
    QMimeData filesWithoutPicture;
    filesWithoutPicture.setUrls({QUrl::fromLocalFile(textPath)});
    QMimeData undecodable;
    // Well-formed CBOR with the right version, but the entries for the text, files and cells are
    // absent. It gets past the CBOR parser and has to be refused by the check of its contents.
    undecodable.setData(kNote, QCborMap{{QStringLiteral("version"), 1}}.toCborValue().toCbor());
    undecodable.setText(QStringLiteral("would replace"));
    QMimeData tooLarge;
    // One byte over the limit, the smallest size that must be turned away.
    tooLarge.setData(QStringLiteral("text/rtf"), QByteArray(NotePasteboard::kMaxRtfBytes + 1, 'x'));

    // The three share one view, which works only because each leaves it as it was. The first gives
    // Nothing and the second Refused when read; to the caller of the view both have to look the
    // same, a plain false.
    for (const QMimeData* data : {&filesWithoutPicture, &undecodable, &tooLarge}) {
        EXPECT_FALSE(view->readSelectionFromPasteboard(data));
        EXPECT_EQ(view->toPlainText(), QStringLiteral("keep this"));
        EXPECT_EQ(view->textCursor().selectedText(), QStringLiteral("keep"));
        EXPECT_FALSE(delegate.dirty);
    }
}

TEST_F(EditorTest, PrivateFormIsReadStrictly) {
    // Valid CBOR of the wrong shapes, oversized data, and hostile names.
    const QByteArray rtf = "{\\rtf1\\ansi x}";
    // Builds a valid form and then puts the given entries over it. Insert replaces the value of a
    // key that exists, so a case differs from the valid form in just one entry and a refusal can
    // be traced to that entry.
    auto form = [&](QCborMap changes) {
        QCborMap root{{QStringLiteral("version"), 1},
                      {QStringLiteral("rtf"), rtf},
                      {QStringLiteral("files"), QCborMap()},
                      {QStringLiteral("cells"), QCborArray()}};
        for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) root.insert(it.key(), it.value());
        return root.toCborValue().toCbor();
    };
    // clang-format off
    struct Case {
        // The "well formed" case guards the others: if the base form itself were refused, their
        // refusals would prove nothing. The wrong shapes turn on CBOR's own types: a QByteArray
        // becomes a byte string and a QString a text string, so the RTF given as a QString is
        // refused although its characters are readable. Files must be a map from name to bytes, so
        // an array fails, and so does a map whose value is the number 3.
        const char* name;
        QByteArray data;
        NotePasteboard::ReadResult result;
    } cases[] = {
        {"well formed", form({}), NotePasteboard::ReadResult::Text},
        {"other version", form({{QStringLiteral("version"), 2}}), NotePasteboard::ReadResult::Refused},
        {"text as a string", form({{QStringLiteral("rtf"), QStringLiteral("x")}}), NotePasteboard::ReadResult::Refused},
        {"files as an array", form({{QStringLiteral("files"), QCborArray{1}}}), NotePasteboard::ReadResult::Refused},
        {"a file that is no data",
         form({{QStringLiteral("files"), QCborMap{{QStringLiteral("file.tiff"), 3}}}}),
         NotePasteboard::ReadResult::Refused},
        {"an array at the top", QCborValue(QCborArray{1, 2}).toCbor(), NotePasteboard::ReadResult::Refused},
        {"truncated", form({}).left(10), NotePasteboard::ReadResult::Refused},
        {"too large", QByteArray(NotePasteboard::kMaxNoteTextBytes + 1, '\0'), NotePasteboard::ReadResult::Refused},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The private type is the only one set, so the result depends on this form alone.
        QMimeData data;
        data.setData(kNote, c.data);
        QTextDocument out;
        EXPECT_EQ(NotePasteboard::readText(data, &out), c.result) << c.name;
    }
}

TEST_F(EditorTest, ADraggedPictureIsOfferedAsAFileToo) {
    QTemporaryDir folder;
    QTextDocument one;
    appendPicture(&one, solidImage(30, 20), QStringLiteral("p"));
    QTextDocument two;
    // The letter before the picture makes this document more than one picture alone, which is why
    // no file is expected for it.
    two.setPlainText(QStringLiteral("x"));
    appendPicture(&two, solidImage(30, 20), QStringLiteral("p"));
    // The folder passed in is where the picture file goes. Writing the same document twice into it
    // shows that the second call picks the next free name instead of overwriting the first file.
    const std::unique_ptr<QMimeData> first = NotePasteboard::writeText(one, nullptr, folder.path());
    const std::unique_ptr<QMimeData> second = NotePasteboard::writeText(one, nullptr, folder.path());
    const std::unique_ptr<QMimeData> text = NotePasteboard::writeText(two, nullptr, folder.path());
    ASSERT_EQ(first->urls().size(), 1);
    EXPECT_EQ(first->urls().first().fileName(), QStringLiteral("Picture.tiff"));
    EXPECT_EQ(second->urls().first().fileName(), QStringLiteral("Picture-2.tiff"));
    EXPECT_FALSE(text->hasUrls());
    // Loads the file from disk, which shows that it has been written by the time writeText returns
    // and holds the picture at its full size.
    EXPECT_EQ(QImage(first->urls().first().toLocalFile()).size(), QSize(30, 20));
    // Our own notes read the private form first, not the file.
    QTextDocument out;
    EXPECT_EQ(NotePasteboard::readText(*first, &out), NotePasteboard::ReadResult::Text);
    EXPECT_EQ(out.toPlainText(), QString(QChar::ObjectReplacementCharacter));
}

// A drop that inserts nothing is refused, so that the source never takes it
// for a move and deletes what it offered; a picture file is taken.
TEST_F(EditorTest, ADropThatInsertsNothingIsRefusedNotTakenAsAMove) {
    QTemporaryDir folder;
    const QString textPath = QDir(folder.path()).filePath(QStringLiteral("b.txt"));
    const QString picturePath = QDir(folder.path()).filePath(QStringLiteral("p.png"));
    testing_support::writeFile(textPath, "just text");
    testing_support::writeFile(picturePath, png());
    struct Case {
        const char* name;
        QString file;
        bool taken;
    } cases[] = {{"a file that is no picture", textPath, false}, {"a picture file", picturePath, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The view is built anew for each case with nothing selected, so the result of one drop
        // cannot affect the next.
        makeViewSelecting(QStringLiteral("keep this"), 0, 0);
        // Cleared after the view is set up, so that only the drag and drop can set it.
        delegate.dirty = false;
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(c.file)});
        // Refused as it enters (the source hears no taker while it drags)...
        QDragEnterEvent enter(QPoint(20, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Drag events go to the viewport, the widget that receives them in a scroll area.
        // sendEvent returns after the handlers have run, so the event can be asked for the answer
        // at once.
        QCoreApplication::sendEvent(view->viewport(), &enter);
        EXPECT_EQ(enter.isAccepted(), c.taken);
        // ... and when dropped all the same.
        QDropEvent drop(QPointF(20, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        // The drop arrives as a move, the case in which a source deletes its data once the drop is
        // accepted. Both the accepted flag and the action matter, because a source decides by the
        // action it gets back.
        drop.setDropAction(Qt::MoveAction);
        QCoreApplication::sendEvent(view->viewport(), &drop);
        EXPECT_EQ(drop.isAccepted(), c.taken);
        if (c.taken) {
            // For a picture the action may be a copy or a move; what counts is that the source is
            // told something was taken.
            EXPECT_NE(drop.dropAction(), Qt::IgnoreAction);
            EXPECT_TRUE(view->toPlainText().contains(QChar::ObjectReplacementCharacter));
        } else {
            EXPECT_EQ(drop.dropAction(), Qt::IgnoreAction);
            EXPECT_EQ(view->toPlainText(), QStringLiteral("keep this"));
            EXPECT_FALSE(delegate.dirty);
        }
        // Holds for both cases: the view itself must not remove the dropped file, even when asked
        // for a move.
        EXPECT_TRUE(QFileInfo::exists(c.file));
    }
}
