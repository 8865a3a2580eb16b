/*
 * Implements the base attachment cell: its metrics, identity, archiving and a plain outline as its
 * picture. Identity rests on the 16 UUID bytes alone, which equality, the file name and the
 * archive use, while the display cache is keyed by the cell's address. Decoding takes two steps:
 * cellOfClass() makes a blank cell from a class name, then initWithCoder() fills it and may
 * refuse. Drawing enters through the five-argument renderAtPoint(), which subclasses override.
 */
#include "framework/KXAttachmentCell.h"

#include "framework/KXCheckboxAttachmentCell.h"
#include "framework/NSKeyedArchiver.h"
#include "framework/NSKeyedUnarchiver.h"
#include "framework/NSUndoManager.h"
#include "framework/VeskResources.h"

#include <QUuid>
#include <cmath>

using platform::GraphicsContext;

// Built on first use and returned by reference, so callers change the one shared table directly.
// Nothing here locks it, so its users have to stay on one thread.
QHash<QString, QImage>& cellDisplayCache_() {
    static QHash<QString, QImage> cache;
    return cache;
}

KXAttachmentCell::KXAttachmentCell() : ascent_(20), descent_(0), width_(40), pointSize_(18) { setNewUUID(); }
KXAttachmentCell::KXAttachmentCell(Blank) {}
// Undo actions capture this cell as a raw pointer, so they must leave every undo manager before
// the cell is gone.
KXAttachmentCell::~KXAttachmentCell() { NSUndoManager::removeAllActionsWithTargetEverywhere(this); }

void KXAttachmentCell::setPointSizeUndoManager(CGFloat size, NSUndoManager* undo) {
    if (undo) {
        const CGFloat old = pointSize_;
        // The action calls this same method, so running it registers the opposite change. Going
        // from 18 to 24 records 18; undoing sets 18 and records 24 for redo. The old size must be
        // read before the assignment below.
        undo->registerUndo(this, [this, old, undo] { setPointSizeUndoManager(old, undo); });
    }
    pointSize_ = size;
}

void KXAttachmentCell::setNewUUID() {
    const QByteArray b = QUuid::createUuid().toRfc4122();
    std::copy(b.begin(), b.begin() + 16, uuid_.begin());
}

void KXAttachmentCell::setUUID(const QString& string) {
    const QUuid u = QUuid::fromString(string);
    // fromString() gives a null UUID both for text it cannot parse and for the valid all-zero
    // UUID, so the text itself is compared to tell them apart.
    if (u.isNull() && string.trimmed() != QLatin1String("00000000-0000-0000-0000-000000000000")) return;
    const QByteArray b = u.toRfc4122();
    std::copy(b.begin(), b.begin() + 16, uuid_.begin());
}

QString KXAttachmentCell::UUIDString() const {
    const QByteArray b(reinterpret_cast<const char*>(uuid_.data()), 16);
    return QUuid::fromRfc4122(b).toString(QUuid::WithoutBraces).toUpper();
}

bool KXAttachmentCell::isEqualToCell(const KXAttachmentCell* other) const { return other && other->uuid_ == uuid_; }

std::shared_ptr<KXAttachmentCell> KXAttachmentCell::copy() const {
    auto c = std::make_shared<KXAttachmentCell>();
    c->ascent_ = ascent_;
    c->descent_ = descent_;
    c->width_ = width_;
    return c;
}

void KXAttachmentCell::encodeWithCoder(NSKeyedArchiver& coder) const {
    coder.encodeFloat(float(ascent_), QStringLiteral("ascent"));
    coder.encodeFloat(float(descent_), QStringLiteral("descent"));
    coder.encodeFloat(float(width_), QStringLiteral("width"));
    coder.encodeFloat(float(pointSize_), QStringLiteral("pointSize"));
    coder.encodeBytes(QByteArray(reinterpret_cast<const char*>(uuid_.data()), 16), QStringLiteral("UUIDBytes"));
}

bool KXAttachmentCell::initWithCoder(const NSKeyedUnarchiver& coder) {
    const QByteArray bytes = coder.decodeBytes(QStringLiteral("UUIDBytes"));
    // Checked before any field is written, so a refused archive leaves the cell as it was. Bytes
    // after the sixteenth are ignored.
    if (bytes.size() < 16) return false;
    ascent_ = coder.decodeFloat(QStringLiteral("ascent"));
    descent_ = coder.decodeFloat(QStringLiteral("descent"));
    width_ = coder.decodeFloat(QStringLiteral("width"));
    pointSize_ = coder.decodeFloat(QStringLiteral("pointSize"));
    std::copy(bytes.begin(), bytes.begin() + 16, uuid_.begin());
    return true;
}

// Class names are matched exactly and yield a cell without usable metrics until initWithCoder()
// succeeds. The blank constructor is protected, so plain new is used here where make_shared could
// not reach it.
std::shared_ptr<KXAttachmentCell> KXAttachmentCell::cellOfClass(const QString& className) {
    if (className == QLatin1String("KXAttachmentCell"))
        return std::shared_ptr<KXAttachmentCell>(new KXAttachmentCell(Blank{}));
    if (className == QLatin1String("KXCheckboxAttachmentCell"))
        return std::shared_ptr<KXAttachmentCell>(new KXCheckboxAttachmentCell(Blank{}));
    return nullptr;
}

QString KXAttachmentCell::description() const {
    return QString::asprintf("ascent = %.1f, descent = %.1f, width = %.1f", ascent(), descent(), width());
}

QString KXAttachmentCell::filename() const { return UUIDString() + QLatin1Char('.') + className(); }

// The base cell ignores the vertical flag and forwards to the overload below, which strokes a box
// as wide as the cell and as high as its ascent, starting at the baseline point.
void KXAttachmentCell::renderAtPoint(CGPoint point, GraphicsContext* context, bool printing, CGFloat scaling, bool) {
    renderAtPoint(point, context, printing, scaling);
}

void KXAttachmentCell::renderAtPoint(CGPoint point, GraphicsContext* context, bool, CGFloat) {
    if (!context) return;
    context->saveGState();
    context->setLineWidth(1.0);
    context->strokeRect({point.x, point.y, width(), ascent()});
    context->restoreGState();
}

QString KXAttachmentCell::cacheKey() const { return QStringLiteral("cell:") + QString::number(quintptr(this), 16); }
// Removes the entry under this cell's address and leaves the checkbox pictures, which are keyed by
// state; clearCache() drops both kinds.
void KXAttachmentCell::updateCache() { cellDisplayCache_().remove(cacheKey()); }
void KXAttachmentCell::clearCache() { cellDisplayCache_().clear(); }

// The cell must already be owned by a shared_ptr: shared_from_this() throws std::bad_weak_ptr for
// one on the stack or still under construction.
NSTextAttachment KXAttachmentCell::attachment() { return NSTextAttachment{shared_from_this()}; }

void KXAttachmentCell::drawWithFrame(CGRect frame) {
    renderAtPoint({frame.minX(), frame.minY() + ascent()}, GraphicsContext::current(), false, 1.0, false);
}
