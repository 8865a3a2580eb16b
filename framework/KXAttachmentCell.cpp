#include "framework/KXAttachmentCell.h"

#include "framework/DrawUtils.h"
#include "framework/KeyedArchive.h"
#include "framework/NSUndoManager.h"
#include "framework/VeskResources.h"

#include <QUuid>
#include <cmath>

using platform::GraphicsContext;

QHash<QString, QImage>& cellDisplayCache_() {
    static QHash<QString, QImage> cache;
    return cache;
}

KXAttachmentCell::KXAttachmentCell() : ascent_(20), descent_(0), width_(40), pointSize_(18) { setNewUUID(); }
KXAttachmentCell::KXAttachmentCell(Blank) {}
KXAttachmentCell::~KXAttachmentCell() { NSUndoManager::removeAllActionsWithTargetEverywhere(this); }

void KXAttachmentCell::setPointSizeUndoManager(CGFloat size, NSUndoManager* undo) {
    if (undo) {
        const CGFloat old = pointSize_;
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
    if (bytes.size() < 16) return false;
    ascent_ = coder.decodeFloat(QStringLiteral("ascent"));
    descent_ = coder.decodeFloat(QStringLiteral("descent"));
    width_ = coder.decodeFloat(QStringLiteral("width"));
    pointSize_ = coder.decodeFloat(QStringLiteral("pointSize"));
    std::copy(bytes.begin(), bytes.begin() + 16, uuid_.begin());
    return true;
}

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

QString KXAttachmentCell::cacheKey() const {
    return QStringLiteral("cell:") + QString::number(quintptr(this), 16);
}
void KXAttachmentCell::updateCache() { cellDisplayCache_().remove(cacheKey()); }
void KXAttachmentCell::clearCache() { cellDisplayCache_().clear(); }

NSTextAttachment KXAttachmentCell::attachment() { return NSTextAttachment{shared_from_this()}; }

void KXAttachmentCell::drawWithFrame(CGRect frame) {
    renderAtPoint({frame.minX(), frame.minY() + ascent()}, GraphicsContext::current(), false, 1.0, false);
}

// ---- checkbox ----

QString KXCheckboxAttachmentCell::stateKey(qint32 state) {
    switch (state) {
    case 0: return QStringLiteral("KXCheckboxAttachmentCellUnchecked");
    case 1: return QStringLiteral("KXCheckboxAttachmentCellChecked");
    default: return QStringLiteral("KXCheckboxAttachmentCellMixed");
    }
}

QString KXCheckboxAttachmentCell::stringRepresentation() const { return VeskLocalizable(stateKey(state_)); }

std::shared_ptr<KXAttachmentCell> KXCheckboxAttachmentCell::copy() const {
    auto c = std::make_shared<KXCheckboxAttachmentCell>();
    c->state_ = state_;
    c->pointSize_ = pointSize_;
    return c;
}

void KXCheckboxAttachmentCell::encodeWithCoder(NSKeyedArchiver& coder) const {
    KXAttachmentCell::encodeWithCoder(coder);
    coder.encodeBool(checked(), QStringLiteral("checked"));
    coder.encodeInt32(state_, QStringLiteral("state"));
}

bool KXCheckboxAttachmentCell::initWithCoder(const NSKeyedUnarchiver& coder) {
    if (!KXAttachmentCell::initWithCoder(coder)) return false;
    if (coder.containsValueForKey(QStringLiteral("state"))) {
        const qint32 s = coder.decodeInt32(QStringLiteral("state"));
        state_ = s >= 0 && s <= 2 ? s : 2;
    } else {
        state_ = coder.decodeBool(QStringLiteral("checked")) ? 1 : 0;
    }
    return true;
}

void KXCheckboxAttachmentCell::renderAtPoint(CGPoint point, GraphicsContext* context, bool printing, CGFloat, bool) {
    if (!context) return;
    if (printing) {
        renderCheckboxAtPoint(point, context, true);
        return;
    }
    const QString key = stateKey(state_);
    auto& cache = cellDisplayCache_();
    QImage image = cache.value(key);
    const double w = width(), h = ascent() + descent();
    if (image.isNull()) {
        // Drawn at twice the size, upright (row 0 is the cell's top).
        constexpr int kScale = 2;
        GraphicsContext pic(int(w * kScale), int(h * kScale));
        pic.scaleCTM(kScale, kScale);
        pic.translateCTM(0, h);
        pic.scaleCTM(1, -1);
        renderCheckboxAtPoint({0, ascent()}, &pic, true);
        image = pic.makeImage();
        image.setDevicePixelRatio(kScale);
        cache.insert(key, image);
    }
    context->saveGState();
    context->setBlendMode(platform::BlendMode::Normal);
    const float x = std::round(float(point.x));
    if (context->ctm().m22() < 0) {
        // A flipped context (y down): the cell's top is at y - ascent.
        const float y = std::round(float(point.y - ascent()));
        context->translateCTM(x, y + h);
        context->scaleCTM(1, -1);
        context->drawImage({0, 0, w, h}, image);
    } else {
        const float y = std::round(float(point.y - descent()));
        context->drawImage({x, y, w, h}, image);
    }
    context->restoreGState();
}

namespace {
CGColorRef rgb(int r, int g, int b) {
    return CGColorCreate(CGColorSpaceKind::DeviceRGB, {r / 255.0, g / 255.0, b / 255.0, 1.0});
}
void addCheckMark(GraphicsContext* c) {
    c->beginPath();
    c->moveToPoint(28, 2);
    c->addLineToPoint(15, 20);
    c->addLineToPoint(7, 10);
    c->addLineToPoint(10, 10);
    c->addLineToPoint(15, 15);
    c->addLineToPoint(24, 2);
    c->closePath();
}
void gradientIn(GraphicsContext* c, const CGRect& clip, const CGRect& box, const CGColorRef& from, const CGColorRef& to) {
    c->saveGState();
    c->beginPath();
    DrawUtils::addRoundedRectToPath(c, clip, 4, 4);
    c->clip();
    DrawUtils::drawGradientInRectFromColorToColorInContext(box, from, to, c);
    c->restoreGState();
}
} // namespace

void KXCheckboxAttachmentCell::renderCheckboxAtPoint(CGPoint point, GraphicsContext* c, bool forPrinting) {
    if (!c) return;
    c->saveGState();
    c->setLineWidth(0);
    c->translateCTM(point.x, point.y - ascent());
    if (!forPrinting) {
        c->translateCTM(0, ascent() + descent());
        c->scaleCTM(1, -1);
    }
    const double s = forPrinting ? 1 : -1;
    // Shadow offsets are in device space: follow the box's downward y there.
    const double deviceDown = c->ctm().m22() < 0 ? -1 : 1;
    const CGRect box(5, 5, 20, 20);
    const bool isChecked = state_ == 1;
    const CGColorRef rimFrom = isChecked ? rgb(109, 172, 243) : rgb(236, 236, 236);
    const CGColorRef rimTo = isChecked ? rgb(38, 70, 193) : rgb(201, 203, 206);
    const CGColorRef hiFrom = isChecked ? rgb(109, 172, 243) : rgb(255, 255, 255);
    const CGColorRef hiTo = isChecked ? rgb(109, 172, 243) : rgb(240, 240, 240);
    const CGColorRef faceFrom = isChecked ? rgb(71, 132, 237) : rgb(248, 248, 250);
    const CGColorRef faceTo = isChecked ? rgb(43, 76, 212) : rgb(222, 224, 226);
    const double scale = std::hypot(c->ctm().m21(), c->ctm().m22());

    if (isChecked) {
        c->saveGState();
        c->setShadow({0, -3 * s * deviceDown * scale}, 2 * scale, Qt::black);
        c->setFillColor(Qt::black);
        addCheckMark(c);
        c->fillPath();
        c->restoreGState();
    }
    c->saveGState();
    c->setShadow({0, -2 * s * deviceDown * scale}, 2 * scale, Qt::black);
    c->setFillColor(Qt::black);
    c->beginPath();
    DrawUtils::addRoundedRectToPath(c, box.insetBy(1, 1), 4, 4);
    c->fillPath();
    c->restoreGState();

    gradientIn(c, box, box, rimFrom, rimTo);
    gradientIn(c, {5.5, 5.5, 19, 8}, box, hiFrom, hiTo);
    gradientIn(c, {5.5, 6, 19, 18}, box, faceFrom, faceTo);

    if (state_ == 2) {
        c->setStrokeColor(Qt::black);
        c->setLineWidth(3);
        c->setLineCap(platform::LineCap::Round);
        c->strokeLineSegment({9, 15.5}, {20, 15.5});
    } else if (isChecked) {
        c->setFillColor(Qt::black);
        addCheckMark(c);
        c->fillPath();
    }
    c->restoreGState();
}
