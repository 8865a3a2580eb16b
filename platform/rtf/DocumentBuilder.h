#pragma once
// Builds the text of an emptied QTextDocument from front to back: runs of
// text in a character format, paragraph breaks, the format of the paragraph
// being built and of its paragraph mark.
//
// Put in through a QTextCursor, each run and paragraph costs the document a
// descent of its two balanced trees (fragments and blocks) and a rebalance,
// so a long note takes more than linear time, and the descents miss the
// cache once the trees outgrow it. Built directly, the builder gathers the
// text, the fragments and the blocks in arrays and lays both trees out
// balanced in one pass at the end: linear time. The document is the one the
// cursor would build: the same text, fragments, formats and blocks.
//
// The direct build writes Qt's private structures, as Qt's private headers
// of the Qt built against lay them out; it is taken only when the same Qt
// runs, and on a document no one else looks at yet (no layout, no cursor, no
// block limit, no undo). Any other document is built through a cursor.
#include <QString>
#include <QStringView>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextImageFormat>

#include <memory>

class QTextDocument;

namespace platform::rtf {

class DocumentBuilder {
public:
    enum class Mode { Direct, ThroughCursor };

    // doc must be empty (just cleared) with undo off. Direct is taken only
    // where the document allows it (see above).
    DocumentBuilder(QTextDocument* doc, Mode mode = Mode::Direct);
    ~DocumentBuilder();
    DocumentBuilder(const DocumentBuilder&) = delete;
    DocumentBuilder& operator=(const DocumentBuilder&) = delete;

    Mode mode() const { return mode_; }

    // Appends text in the format. As with QTextCursor::insertText, "\n",
    // "\r", "\r\n", U+2029 and the frame marks U+FDD0 and U+FDD1 end the
    // paragraph; the next one takes the block format of this one.
    void appendText(QStringView text, const QTextCharFormat& format);
    // Appends an object character in the image format.
    void appendImage(const QTextImageFormat& format);
    // Ends the paragraph; the next one has these block and mark formats.
    void appendBlock(const QTextBlockFormat& blockFormat, const QTextCharFormat& charFormat);
    // The block format and the mark format of the paragraph being built.
    void setBlockFormat(const QTextBlockFormat& format);
    void setBlockCharFormat(const QTextCharFormat& format);
    // Puts what was built into the document (once, at the end).
    void finish();

    // A hint: about this many characters and paragraphs are coming.
    void reserve(qsizetype characters, qsizetype paragraphs);

private:
    struct Direct;

    int charFormatIndex(const QTextCharFormat& format);
    int blockFormatIndex(const QTextBlockFormat& format);

    QTextDocument* doc_;
    Mode mode_ = Mode::ThroughCursor;
    std::unique_ptr<Direct> direct_;  // the direct build, else through the cursor
    bool finished_ = false;
    QTextCursor cursor_;

    // The last formats looked up, with their index in the document.
    QTextCharFormat lastChar_;
    int lastCharIndex_ = -1;
    QTextBlockFormat lastBlock_;
    int lastBlockIndex_ = -1;
    int initialCharFormat_ = -1;
};

// Whether the document's fragment and block trees are whole: links, sizes
// and colours (for tests).
bool documentTreesAreSound(const QTextDocument& doc);

}  // namespace platform::rtf
