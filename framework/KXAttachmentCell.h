#pragma once
// Attachment cells: inline objects of the text kit. A cell stands in the text
// as the object replacement character (U+FFFC) under an NSAttachment
// attribute, measures itself (ascent, descent, width), draws itself at a point
// on the baseline, has a 16-byte UUID that identifies it across copies of the
// text, and archives itself with keyed coding.
#include "framework/AttributedString.h"
#include "framework/VeskExport.h"
#include "framework/VeskTypes.h"
#include "platform/GraphicsContext.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>
#include <array>
#include <memory>

class NSKeyedArchiver;
class NSKeyedUnarchiver;
class NSUndoManager;

// The process-wide display cache shared by all cells: the checkbox pictures
// by state key, and entries keyed by cells (cacheKey()).
VESK_EXPORT QHash<QString, QImage>& cellDisplayCache_();

class VESK_EXPORT KXAttachmentCell : public std::enable_shared_from_this<KXAttachmentCell> {
public:
    KXAttachmentCell(); // ascent 20, descent 0, width 40, point size 18, a fresh UUID
    virtual ~KXAttachmentCell();

    static CGFloat basePointSize() { return 18.0; }
    CGFloat leading() const { return 0.0; }

    virtual CGFloat ascent() const { return ascent_; }
    virtual CGFloat descent() const { return descent_; }
    virtual CGFloat width() const { return width_; }
    CGFloat pointSize() const { return pointSize_; }
    void setAscent(CGFloat v) { ascent_ = v; }
    void setDescent(CGFloat v) { descent_ = v; }
    void setWidth(CGFloat v) { width_ = v; }
    void setPointSize(CGFloat v) { pointSize_ = v; }
    // Records the current size with the undo manager (so undo and redo both
    // work), then sets the new one.
    void setPointSizeUndoManager(CGFloat size, NSUndoManager* undo);

    const std::array<quint8, 16>& UUIDBytes() const { return uuid_; }
    void setUUIDBytes(const std::array<quint8, 16>& bytes) { uuid_ = bytes; }
    void setNewUUID();
    // A string that names no UUID changes nothing.
    void setUUID(const QString& string);
    QString UUIDString() const;
    bool isEqualToCell(const KXAttachmentCell* other) const;

    // A copy of the same class and state with a fresh UUID.
    virtual std::shared_ptr<KXAttachmentCell> copy() const;

    virtual QString className() const { return QStringLiteral("KXAttachmentCell"); }
    virtual void encodeWithCoder(NSKeyedArchiver& coder) const;
    // Reads the metrics and the UUID; false when the archive lacks a 16-byte
    // UUID (the cell is then not taken).
    virtual bool initWithCoder(const NSKeyedUnarchiver& coder);

    static QString controlCharacter() { return QString(QChar(0xFFFC)); }
    virtual QString stringRepresentation() const { return QStringLiteral(" "); }
    QString description() const;
    QString filename() const;
    QImage imageRepresentation() const { return {}; }
    QByteArray md5Hash() const { return {}; }

    // Draws the cell with its baseline origin at point.
    virtual void renderAtPoint(CGPoint point, platform::GraphicsContext* context, bool printing, CGFloat scaling,
                               bool vertical);
    void renderAtPoint(CGPoint point, platform::GraphicsContext* context, bool printing, CGFloat scaling);

    QString cacheKey() const;
    void updateCache();
    static void clearCache();

    // Text-attachment-cell geometry.
    CGSize cellSize() const { return {width(), ascent() + descent()}; }
    CGPoint cellBaselineOffset() const { return {0, -descent()}; }
    CGRect cellFrame() const { return {0, -descent(), width(), ascent() + descent()}; }
    // A new attachment holding this cell.
    NSTextAttachment attachment();
    // Draws at (frame x, frame y + ascent) into the current graphics context.
    void drawWithFrame(CGRect frame);
    virtual bool wantsToTrackMouse() const { return false; }

    // Creates an empty cell of a known class name (nullptr for others).
    static std::shared_ptr<KXAttachmentCell> cellOfClass(const QString& className);

protected:
    // For decoding: no defaults beyond zero, no UUID.
    struct Blank {};
    explicit KXAttachmentCell(Blank);
    CGFloat ascent_ = 0, descent_ = 0, width_ = 0, pointSize_ = 0;
    std::array<quint8, 16> uuid_{};
};
