#pragma once
// KXCheckboxAttachmentCell: a tri-state checkbox cell (0 unchecked, 1 checked,
// 2 mixed) drawn as a rounded box with a check mark or a dash; screen drawing
// goes through one cached picture per state.
#include "framework/KXAttachmentCell.h"

class VESK_EXPORT KXCheckboxAttachmentCell : public KXAttachmentCell {
public:
    KXCheckboxAttachmentCell() = default;

    qint32 state() const { return state_; }
    void setState(qint32 state) { state_ = state; }
    bool checked() const { return state_ == 1; }
    void setChecked(bool checked) { state_ = checked ? 1 : 0; }

    CGFloat ascent() const override { return 22; }
    CGFloat descent() const override { return 8; }
    CGFloat width() const override { return 30; }
    QString stringRepresentation() const override;
    QString className() const override { return QStringLiteral("KXCheckboxAttachmentCell"); }
    std::shared_ptr<KXAttachmentCell> copy() const override;
    // Writes "checked" and, so that mixed boxes survive, "state".
    void encodeWithCoder(NSKeyedArchiver& coder) const override;
    bool initWithCoder(const NSKeyedUnarchiver& coder) override;
    bool wantsToTrackMouse() const override { return true; }

    void renderAtPoint(CGPoint point, platform::GraphicsContext* context, bool printing, CGFloat scaling,
                       bool vertical) override;
    // The vector drawing (30 x 30 box space, y down from the cell's top).
    void renderCheckboxAtPoint(CGPoint point, platform::GraphicsContext* context, bool forPrinting);

    static QString stateKey(qint32 state);

private:
    friend class KXAttachmentCell;
    explicit KXCheckboxAttachmentCell(Blank b) : KXAttachmentCell(b) {}
    qint32 state_ = 0;
};
