#include "platform/rtf/DocumentBuilder.h"

#include <QTextDocument>
#include <private/qtextdocument_p.h>
#include <private/qtextformat_p.h>

#include <algorithm>
#include <cstdlib>
#include <sys/mman.h>
#include <new>
#include <utility>

namespace platform::rtf {

namespace {

// The members of Qt's document the build writes that Qt keeps private. An
// explicit instantiation may name a private member; the friend function it
// defines hands the member pointer out.
template <typename Tag, typename Tag::type Member>
struct MemberOf {
    friend typename Tag::type member(Tag) { return Member; }
};

using FragmentData = QFragmentMapData<QTextFragmentData>;
using BlockData = QFragmentMapData<QTextBlockData>;

struct DocumentText {
    using type = QString QTextDocumentPrivate::*;
    friend type member(DocumentText);
};
struct DocumentCursors {
    using type = QSet<QTextCursorPrivate*> QTextDocumentPrivate::*;
    friend type member(DocumentCursors);
};
struct InitialCharFormat {
    using type = int QTextDocumentPrivate::*;
    friend type member(InitialCharFormat);
};
struct FragmentTree {
    using type = FragmentData QTextDocumentPrivate::FragmentMap::*;
    friend type member(FragmentTree);
};
struct BlockTree {
    using type = BlockData QTextDocumentPrivate::BlockMap::*;
    friend type member(BlockTree);
};

template struct MemberOf<DocumentText, &QTextDocumentPrivate::text>;
template struct MemberOf<DocumentCursors, &QTextDocumentPrivate::cursors>;
template struct MemberOf<InitialCharFormat, &QTextDocumentPrivate::initialBlockCharFormatIndex>;
template struct MemberOf<FragmentTree, &QTextDocumentPrivate::FragmentMap::data>;
template struct MemberOf<BlockTree, &QTextDocumentPrivate::BlockMap::data>;

// The characters QTextCursor::insertText turns into paragraph marks.
inline bool endsParagraph(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == u'\u2029' || c == u'\uFDD0' || c == u'\uFDD1';
}

// Asks for large pages for the whole pages inside a large buffer about to
// be written: a large note's arrays then fault in a few pages, not
// thousands.
void useLargePages(void* buffer, size_t bytes)
{
    constexpr size_t kLarge = size_t(2) << 20;
    if (bytes < 2 * kLarge)
        return;
    const auto begin = (reinterpret_cast<quintptr>(buffer) + kLarge - 1) & ~quintptr(kLarge - 1);
    const auto end = (reinterpret_cast<quintptr>(buffer) + bytes) & ~quintptr(kLarge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// The colours of the trees' nodes (the order of Qt's own).
enum : quint32 { Red = 0, Black = 1 };

// Links nodes lo..hi, in text order, into a balanced subtree under parent;
// gives the subtree's size. Nodes at the deepest level are red, all others
// black: every path down holds the same number of black nodes, as the
// tree's later insertions and removals require. The sizes of the fields
// after the first are 1 a node.
template <class Node>
quint32 layOut(Node* nodes, quint32 lo, quint32 hi, quint32 parent, int depth, int redDepth)
{
    const quint32 mid = lo + (hi - lo) / 2;
    Node& n = nodes[mid];
    n.parent = parent;
    n.color = depth == redDepth && depth > 0 ? Red : Black;
    n.left = n.right = 0;
    quint32 leftSize = 0;
    quint32 rightSize = 0;
    if (lo < mid) {
        n.left = lo + (mid - 1 - lo) / 2;
        leftSize = layOut(nodes, lo, mid - 1, mid, depth + 1, redDepth);
    }
    if (mid < hi) {
        n.right = mid + 1 + (hi - mid - 1) / 2;
        rightSize = layOut(nodes, mid + 1, hi, mid, depth + 1, redDepth);
    }
    n.size_left_array[0] = leftSize;
    for (int field = 1; field < Node::size_array_max; ++field)
        n.size_left_array[field] = mid - lo;
    return leftSize + n.size_array[0] + rightSize;
}

// Gives the tree the nodes (count of them from index 1, in text order, with
// their sizes and data; index 0 has room for the tree's header; room for
// `allocated` in all), laid out balanced.
template <class Node>
void adoptTree(QFragmentMapData<Node>& tree, Node* nodes, quint32 count, quint32 allocated)
{
    int redDepth = 0;
    while ((quint64(2) << redDepth) <= count)
        ++redDepth;
    const quint32 root = 1 + (count - 1) / 2;
    layOut(nodes, 1, count, 0, 0, redDepth);
    nodes[root].color = Black;

    auto* head = reinterpret_cast<typename QFragmentMapData<Node>::Header*>(nodes);
    const quint32 tag = tree.head->tag;
    std::free(tree.fragments);
    tree.fragments = nodes;
    head->root = root;
    head->tag = tag;
    head->node_count = count;
    // The free nodes follow the last one, as in a new tree.
    head->allocated = allocated;
    head->freelist = count + 1;
    if (count + 1 < allocated)
        nodes[count + 1].right = 0;
}

// Whether the subtree's links, sizes and colours hold; its black height.
template <class Node>
int checkSubtree(const QFragmentMapData<Node>& tree, quint32 node, quint32 parent, quint32* count, quint64* sizes,
                 bool* sound)
{
    if (!node)
        return 1;
    const Node& n = *tree.fragment(node);
    ++*count;
    if (n.parent != parent || (n.color == Red && parent && tree.fragment(parent)->color == Red))
        *sound = false;
    quint64 left[Node::size_array_max] = {};
    quint64 right[Node::size_array_max] = {};
    const int lh = checkSubtree(tree, n.left, node, count, left, sound);
    const int rh = checkSubtree(tree, n.right, node, count, right, sound);
    if (lh != rh)
        *sound = false;
    for (int field = 0; field < Node::size_array_max; ++field) {
        if (n.size_left_array[field] != left[field])
            *sound = false;
        sizes[field] = left[field] + n.size_array[field] + right[field];
    }
    return lh + (n.color == Black ? 1 : 0);
}

template <class Node>
bool treeIsSound(const QFragmentMapData<Node>& tree)
{
    bool sound = tree.head->root == 0 || tree.fragment(tree.head->root)->color == Black;
    quint32 count = 0;
    quint64 sizes[Node::size_array_max] = {};
    checkSubtree(tree, tree.head->root, 0, &count, sizes, &sound);
    return sound && count == tree.head->node_count;
}

}  // namespace

// The nodes of one of the document's trees, in text order from index 1
// (index 0 has room for the tree's header), grown with realloc, as the tree
// grows its own.
template <class Node>
class Nodes {
public:
    Nodes() { resize(64); }
    ~Nodes() { std::free(nodes_); }
    Nodes(const Nodes&) = delete;
    Nodes& operator=(const Nodes&) = delete;

    quint32 count() const { return count_; }
    Node& operator[](quint32 i) { return nodes_[i]; }
    Node& last() { return nodes_[count_]; }
    Node& append()
    {
        if (count_ + 1 >= capacity_)
            resize(capacity_ * 2);
        return nodes_[++count_];
    }
    quint32 capacity() const { return capacity_; }
    Node* release() { return std::exchange(nodes_, nullptr); }

    // Room for count nodes (and the header) without moving: reserved ahead
    // of time, a large array is not copied while it grows. Shrinking frees
    // the room left over.
    void reserve(quint32 count)
    {
        if (count + 1 > capacity_)
            resize(count + 1);
    }
    void shrink()
    {
        if (capacity_ > count_ + 1 + (count_ + 1) / 4)
            resize(count_ + 1);
    }

private:
    void resize(quint32 capacity)
    {
        auto* nodes = static_cast<Node*>(std::realloc(nodes_, sizeof(Node) * capacity));
        if (!nodes)
            throw std::bad_alloc();
        nodes_ = nodes;
        capacity_ = capacity;
        useLargePages(nodes, sizeof(Node) * capacity);
    }
    Node* nodes_ = nullptr;
    quint32 count_ = 0;
    quint32 capacity_ = 0;
};

// The text, fragments and blocks of the direct build. The text begins with
// the document's own (the mark that ends the document) and replaces it.
struct DocumentBuilder::Direct {
    QString text;
    Nodes<QTextFragmentData> fragments;
    Nodes<QTextBlockData> blocks;
    bool lastIsText = false;  // the last fragment is text, not a mark
    quint32 markBefore = 0;   // the mark that opens the last block (0: none)
    int revision = 0;         // the document's revision while it is built

    void appendPlain(QStringView text, int format);
    void appendMark(int blockFormat, int charFormat);
    void appendBlock(int format, int blockRevision);
};

DocumentBuilder::DocumentBuilder(QTextDocument* doc, Mode mode) : doc_(doc)
{
    QTextDocumentPrivate* d = QTextDocumentPrivate::get(doc);
    // Qt's private structures are those of the Qt built against: another
    // Qt at run time may lay them out otherwise.
    static const bool sameQt = qstrcmp(qVersion(), QT_VERSION_STR) == 0;
    if (mode == Mode::Direct && sameQt && !d->layout() && doc->maximumBlockCount() <= 0 && !d->isUndoRedoEnabled() &&
        (d->*member(DocumentCursors{})).isEmpty() && d->fragmentMap().numNodes() == 1 &&
        d->blockMap().numNodes() == 1) {
        mode_ = Mode::Direct;
        direct_ = std::make_unique<Direct>();
        // The build is one edit, as through a cursor.
        d->beginEditBlock();
        direct_->revision = doc->revision();
        direct_->text = d->*member(DocumentText{});
        const QTextDocumentPrivate::BlockMap& blocks = d->blockMap();
        const QTextBlockData* first = blocks.fragment(quint32(blocks.firstNode()));
        direct_->appendBlock(first->format, first->revision);
    } else {
        cursor_ = QTextCursor(doc);
        cursor_.beginEditBlock();
    }
}

DocumentBuilder::~DocumentBuilder()
{
    finish();
}

void DocumentBuilder::reserve(qsizetype characters, qsizetype paragraphs)
{
    if (!direct_)
        return;
    direct_->text.reserve(direct_->text.size() + characters);
    useLargePages(direct_->text.data(), size_t(direct_->text.capacity()) * sizeof(QChar));
    // A mark and a run of text a paragraph.
    const auto limited = [](qsizetype n) { return quint32(std::min<qsizetype>(n, 1 << 24)); };
    direct_->fragments.reserve(limited(2 * paragraphs + 1));
    direct_->blocks.reserve(limited(paragraphs + 1));
}

int DocumentBuilder::charFormatIndex(const QTextCharFormat& format)
{
    if (lastCharIndex_ >= 0 && lastChar_ == format)
        return lastCharIndex_;
    // As the cursor does: a character format names no text object.
    QTextCharFormat f = format;
    f.clearProperty(QTextFormat::ObjectIndex);
    lastCharIndex_ = QTextDocumentPrivate::get(doc_)->formatCollection()->indexForFormat(f);
    lastChar_ = format;
    return lastCharIndex_;
}

int DocumentBuilder::blockFormatIndex(const QTextBlockFormat& format)
{
    if (lastBlockIndex_ >= 0 && lastBlock_ == format)
        return lastBlockIndex_;
    lastBlockIndex_ = QTextDocumentPrivate::get(doc_)->formatCollection()->indexForFormat(format);
    lastBlock_ = format;
    return lastBlockIndex_;
}

void DocumentBuilder::appendText(QStringView text, const QTextCharFormat& format)
{
    if (text.isEmpty())
        return;
    if (!direct_) {
        cursor_.insertText(QString::fromRawData(text.data(), text.size()), format);
        return;
    }
    const int f = charFormatIndex(format);
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if ((c > u'\r' && c < u'\u2029') || !endsParagraph(c))
            continue;
        direct_->appendPlain(text.sliced(start, i - start), f);
        if (c == u'\r' && i + 1 < n && p[i + 1] == u'\n')
            ++i;
        direct_->appendMark(direct_->blocks.last().format, f);
        start = i + 1;
    }
    direct_->appendPlain(text.sliced(start), f);
}

void DocumentBuilder::appendImage(const QTextImageFormat& format)
{
    if (!direct_) {
        cursor_.insertImage(format);
        return;
    }
    appendText(QStringView(u"\uFFFC"), format);
}

void DocumentBuilder::Direct::appendPlain(QStringView added, int format)
{
    if (added.isEmpty())
        return;
    const auto length = quint32(added.size());
    // Text that follows text of the same format in the same paragraph joins
    // its fragment, as in the document's own insertion.
    QTextFragmentData& previous = fragments.last();
    if (lastIsText && previous.format == format) {
        previous.size_array[0] += length;
    } else {
        QTextFragmentData& f = fragments.append();
        f.size_array[0] = length;
        f.stringPosition = int(text.size());
        f.format = format;
        lastIsText = true;
    }
    text.append(added);
    blocks.last().size_array[0] += length;
}

void DocumentBuilder::Direct::appendMark(int blockFormat, int charFormat)
{
    QTextFragmentData& mark = fragments.append();
    mark.size_array[0] = 1;
    mark.stringPosition = int(text.size());
    mark.format = charFormat;
    lastIsText = false;
    text.append(QChar::ParagraphSeparator);
    // Revisions as the document gives them when a paragraph is ended at its
    // end: an empty paragraph passes its revision on to the new one.
    QTextBlockData& last = blocks.last();
    int next = revision;
    if (last.size_array[0] == 0) {
        next = last.revision;
        last.revision = revision;
    }
    last.size_array[0] += 1;
    markBefore = fragments.count();
    appendBlock(blockFormat, next);
}

void DocumentBuilder::Direct::appendBlock(int format, int blockRevision)
{
    QTextBlockData& b = blocks.append();
    b.initialize();
    b.size_array[0] = 0;
    b.size_array[1] = b.size_array[2] = 1;
    b.format = format;
    b.revision = blockRevision;
}

void DocumentBuilder::appendBlock(const QTextBlockFormat& blockFormat, const QTextCharFormat& charFormat)
{
    if (!direct_) {
        cursor_.insertBlock(blockFormat, charFormat);
        return;
    }
    const int c = charFormatIndex(charFormat);
    direct_->appendMark(blockFormatIndex(blockFormat), c);
}

void DocumentBuilder::setBlockFormat(const QTextBlockFormat& format)
{
    if (!direct_) {
        cursor_.setBlockFormat(format);
        return;
    }
    direct_->blocks.last().format = blockFormatIndex(format);
}

void DocumentBuilder::setBlockCharFormat(const QTextCharFormat& format)
{
    if (!direct_) {
        cursor_.setBlockCharFormat(format);
        return;
    }
    // The mark format of a paragraph is the format of the mark before it;
    // the first paragraph's is kept apart.
    const int f = charFormatIndex(format);
    if (direct_->markBefore == 0)
        initialCharFormat_ = f;
    else
        direct_->fragments[direct_->markBefore].format = f;
}

void DocumentBuilder::finish()
{
    if (finished_)
        return;
    finished_ = true;
    if (!direct_) {
        cursor_.endEditBlock();
        return;
    }
    QTextDocumentPrivate* d = QTextDocumentPrivate::get(doc_);
    FragmentData& fragmentTree = d->fragmentMap().*member(FragmentTree{});
    BlockData& blockTree = d->blockMap().*member(BlockTree{});

    // The emptied document holds the mark that ends it, in a block of its
    // own; both stay last.
    const QTextFragmentData endMark = *fragmentTree.fragment(fragmentTree.head->root);
    blockTree.fragment(blockTree.head->root)->free();

    Direct& b = *direct_;
    QTextFragmentData& end = b.fragments.append();
    end.size_array[0] = 1;
    end.stringPosition = endMark.stringPosition;
    end.format = endMark.format;
    b.blocks.last().size_array[0] += 1;
    b.fragments.shrink();
    b.blocks.shrink();
    const quint32 fragments = b.fragments.count();
    const quint32 fragmentRoom = b.fragments.capacity();
    adoptTree(fragmentTree, b.fragments.release(), fragments, fragmentRoom);
    const quint32 blocks = b.blocks.count();
    const quint32 blockRoom = b.blocks.capacity();
    adoptTree(blockTree, b.blocks.release(), blocks, blockRoom);
    if (initialCharFormat_ >= 0)
        d->*member(InitialCharFormat{}) = initialCharFormat_;
    b.text.squeeze();
    d->*member(DocumentText{}) = std::move(b.text);
    direct_.reset();
    d->endEditBlock();
}

bool documentTreesAreSound(const QTextDocument& doc)
{
    const QTextDocumentPrivate* d = QTextDocumentPrivate::get(&doc);
    const FragmentData& fragments = d->fragmentMap().*member(FragmentTree{});
    const BlockData& blocks = d->blockMap().*member(BlockTree{});
    return treeIsSound(fragments) && treeIsSound(blocks) && fragments.length() == blocks.length();
}

}  // namespace platform::rtf
