// The reader builds its document directly, not through a cursor: the result
// must be the very document the cursor builds (text, fragments, formats,
// blocks, written bytes), and one that later edits treat as any other.
#include "RtfTestUtil.h"
#include "platform/rtf/DocumentBuilder.h"
#include "platform/rtf/RtfInternal.h"
#include "support/TestEnvironment.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QTextCursor>

using namespace platform::rtf;

namespace {

using Mode = DocumentBuilder::Mode;

std::string describeFragments(const QTextBlock& block)
{
    std::string out;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        out += std::to_string(f.position()) + "+" + std::to_string(f.length()) + " ";
    }
    return out;
}

// The same text, blocks, fragments and formats, format for format; the
// same block revisions where both went through the same steps.
void expectIdentical(const QTextDocument& a, const QTextDocument& b, const std::string& what, bool revisions = true)
{
    ASSERT_EQ(a.toPlainText().toStdString(), b.toPlainText().toStdString()) << what;
    ASSERT_EQ(a.blockCount(), b.blockCount()) << what;
    ASSERT_EQ(a.characterCount(), b.characterCount()) << what;
    for (QTextBlock ba = a.begin(), bb = b.begin(); ba.isValid(); ba = ba.next(), bb = bb.next()) {
        const std::string at = what + " block " + std::to_string(ba.blockNumber());
        ASSERT_EQ(ba.position(), bb.position()) << at;
        ASSERT_TRUE(ba.blockFormat() == bb.blockFormat()) << at;
        ASSERT_TRUE(ba.charFormat() == bb.charFormat()) << at;
        if (revisions) {
            EXPECT_EQ(ba.revision(), bb.revision()) << at;
        }
        ASSERT_EQ(describeFragments(ba), describeFragments(bb)) << at;
        for (auto ia = ba.begin(), ib = bb.begin(); !ia.atEnd(); ++ia, ++ib)
            ASSERT_TRUE(ia.fragment().charFormat() == ib.fragment().charFormat())
                << at << " fragment at " << ia.fragment().position();
    }
    EXPECT_EQ(writeRtf(a, RtfDocumentInfo()), writeRtf(b, RtfDocumentInfo())) << what;
}

void expectSameBothWays(const QByteArray& rtf, const std::string& what)
{
    QTextDocument direct;
    QTextDocument throughCursor;
    EXPECT_EQ(readRtfBuilding(rtf, &direct, Mode::Direct), readRtfBuilding(rtf, &throughCursor, Mode::ThroughCursor))
        << what;
    EXPECT_TRUE(documentTreesAreSound(direct)) << what;
    expectIdentical(direct, throughCursor, what);
}

QByteArray denseNote(int paragraphs)
{
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;\\f1 Helvetica-Bold;}{\\colortbl;\\red255\\green0\\blue0;}"
                     "\\pard\\f0\\fs24 ";
    QRandomGenerator random(3);
    for (int p = 0; p < paragraphs; ++p) {
        switch (random.bounded(12)) {
        case 0: rtf += "\\f1\\b\\cf1 heading\\\n\\f0\\b0\\cf0 "; break;
        case 1: rtf += "\\\n"; break;                        // empty paragraph
        case 2: rtf += "\\fs36 \\\n\\fs24 "; break;          // empty, of another height
        case 3: rtf += "\\pard\\qc\\sa120 centred "; break;  // a paragraph format
        case 4: rtf += "\\pard "; break;
        default: break;
        }
        rtf += "line " + QByteArray::number(p) + " of the list\\\n";
    }
    return rtf + "}";
}

TEST(RtfBuilding, DirectBuildIsTheCursorsBuild)
{
    // The paths where the reader builds: runs and format changes, paragraph
    // ends batched or not, empty paragraphs taking their mark's format (also
    // the first), characters that end paragraphs inside text, pictures,
    // table cells, runs longer than the reader's batch.
    const QByteArray png = testing_support::encodedImage(QSize(4, 3), Qt::red, "png").toHex();
    const struct {
        const char* name;
        QByteArray rtf;
    } cases[] = {
        {"empty", "{\\rtf1 }"},
        {"plain", "{\\rtf1 one}"},
        {"formats", "{\\rtf1{\\fonttbl\\f0 Times;\\f1 Courier;} a\\b b\\i c\\b0\\i0 d{\\f1\\fs30 e}f\\par g}"},
        {"first paragraph empty", "{\\rtf1\\fs40 \\par\\fs20 text\\par\\par}"},
        {"paragraph formats", "{\\rtf1\\pard\\qr right\\par\\pard\\qc\\li200 centre\\par\\par\\pard end}"},
        {"marks in text", "{\\rtf1\\uc0 a\\u13 b\\u10 c\\u13\\u10 d\\u8233 e\\u64976 f\\u64977 g\\u8232 h}"},
        {"marks at the ends", "{\\rtf1\\uc0\\u10 a\\u13 }"},
        {"picture", "{\\rtf1 a{\\pict\\pngblip\\picw4\\pich3 " + png + "}{\\pict\\pngblip " + png + "}b\\par}"},
        {"table", "{\\rtf1\\trowd\\cellx100\\cellx200 a\\cell b\\cell\\row after}"},
        {"link", "{\\rtf1 x{\\field{\\*\\fldinst{HYPERLINK \"https://example.com\"}}{\\fldrslt link}}y}"},
        {"long run", "{\\rtf1 " + QByteArray(200000, 'x') + "\\par " + QByteArray(70000, 'y') + "}"},
        {"long run in pieces", "{\\rtf1 " + QByteArray("ab\\~").repeated(30000) + "}"},
        {"dense", denseNote(5000)},
    };
    for (const auto& c : cases)
        expectSameBothWays(c.rtf, c.name);
}

TEST(RtfBuilding, DirectBuildIsTheCursorsBuildForEveryFixture)
{
    QStringList files;
    for (const QString& root : {testing_support::projectFixturesDir(), testing_support::sharedFixturesDir()}) {
        if (root.isEmpty())
            continue;
        QDirIterator it(root, {QStringLiteral("*.rtf")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
    }
    if (files.isEmpty())
        GTEST_SKIP() << "no RTF fixtures";
    for (const QString& file : files)
        expectSameBothWays(testing_support::readFile(file), file.toStdString());
}

// A document built directly takes edits, undo and layout as one built
// through a cursor: its trees are whole and balanced.
TEST(RtfBuilding, DirectBuildTakesEditsAndUndo)
{
    const QByteArray rtf = denseNote(3000);
    QTextDocument direct;
    QTextDocument throughCursor;
    ASSERT_TRUE(readRtfBuilding(rtf, &direct, Mode::Direct));
    ASSERT_TRUE(readRtfBuilding(rtf, &throughCursor, Mode::ThroughCursor));
    QRandomGenerator random(5);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    const int edits = 400;
    for (int e = 0; e < edits; ++e) {
        const int length = direct.characterCount() - 1;
        const int from = int(random.bounded(length + 1));
        const int to = std::min(length, from + int(random.bounded(200)));
        const int kind = int(random.bounded(4));
        for (QTextDocument* doc : {&direct, &throughCursor}) {
            QTextCursor cursor(doc);
            cursor.setPosition(from);
            cursor.setPosition(to, QTextCursor::KeepAnchor);
            switch (kind) {
            case 0: cursor.insertText(QStringLiteral("new\ntext ")); break;
            case 1: cursor.removeSelectedText(); break;
            case 2: cursor.mergeCharFormat(bold); break;
            default: cursor.mergeBlockFormat(centred); break;
            }
        }
    }
    EXPECT_TRUE(documentTreesAreSound(direct));
    expectIdentical(direct, throughCursor, "after edits");
    for (int e = 0; e < edits; ++e) {
        direct.undo();
        throughCursor.undo();
    }
    EXPECT_FALSE(direct.isUndoAvailable());
    QTextDocument fresh;
    readRtfBuilding(rtf, &fresh, Mode::ThroughCursor);
    expectIdentical(direct, fresh, "after undo", false);
    direct.setTextWidth(300);
    throughCursor.setTextWidth(300);
    EXPECT_EQ(direct.documentLayout()->documentSize(), throughCursor.documentLayout()->documentSize());
}

// The direct build is for a document no one else looks at yet; any other is
// built through a cursor, which keeps its layout, cursors and limits right.
TEST(RtfBuilding, DirectOnlyOnADocumentNoOneWatches)
{
    const auto modeFor = [](const std::function<void(QTextDocument&)>& prepare) {
        QTextDocument doc;
        doc.setUndoRedoEnabled(false);
        prepare(doc);
        return DocumentBuilder(&doc).mode();
    };
    EXPECT_EQ(modeFor([](QTextDocument&) {}), Mode::Direct);
    EXPECT_EQ(modeFor([](QTextDocument& d) { d.documentLayout(); }), Mode::ThroughCursor);
    EXPECT_EQ(modeFor([](QTextDocument& d) { d.setMaximumBlockCount(10); }), Mode::ThroughCursor);
    EXPECT_EQ(modeFor([](QTextDocument& d) { d.setUndoRedoEnabled(true); }), Mode::ThroughCursor);
    EXPECT_EQ(modeFor([](QTextDocument& d) { d.setPlainText(QStringLiteral("not empty")); }), Mode::ThroughCursor);
    QTextDocument watched;
    watched.setUndoRedoEnabled(false);
    const QTextCursor held(&watched);
    EXPECT_EQ(DocumentBuilder(&watched).mode(), Mode::ThroughCursor);
}

// A document shown in an editor is read into in place: its cursor and
// layout see the new text.
TEST(RtfBuilding, ReadIntoAWatchedDocument)
{
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("old text"));
    QTextCursor held(&doc);
    held.setPosition(3);
    doc.setTextWidth(200);
    ASSERT_TRUE(readRtf("{\\rtf1 one\\par two}", &doc, nullptr, nullptr));
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("one\ntwo"));
    EXPECT_EQ(held.position(), doc.characterCount() - 1);
    EXPECT_GT(doc.documentLayout()->documentSize().height(), 0);
}

}  // namespace
