#pragma once
// An item of the popup edit menu (KXMenuView): a title or a picture, and the
// block it runs when tapped.
#include "framework/UIImage.h"
#include "framework/VeskExport.h"
#include "framework/VeskTypes.h"

#include <QString>
#include <functional>
#include <memory>

class VESK_EXPORT KXMenuItem {
public:
    KXMenuItem() = default;

    static std::shared_ptr<KXMenuItem> moreItem();
    static std::shared_ptr<KXMenuItem> showSecondaryItem();
    static std::shared_ptr<KXMenuItem> showPrimaryItem();

    // With a picture its width + 16, else the title's width in the 14-point
    // system font + 24.
    CGFloat standardWidth() const;
    // Level 1: at most 200 wide; level 2: at most 100, from the picture's or
    // the 12-point title's width + 12.
    void setTruncateLevel(quint64 level);
    quint64 truncateLevel() const { return truncateLevel_; }

    QString title() const { return title_; }
    void setTitle(const QString& t) { title_ = t; }
    const UIImage& image() const { return image_; }
    void setImage(const UIImage& i) { image_ = i; }
    bool disabled() const { return disabled_; }
    void setDisabled(bool d) { disabled_ = d; }
    const std::function<void()>& action() const { return action_; }
    void setAction(std::function<void()> a) { action_ = std::move(a); }
    bool hideWhenTapped() const { return hideWhenTapped_; }
    void setHideWhenTapped(bool h) { hideWhenTapped_ = h; }
    CGFloat displayWidth() const { return displayWidth_; }
    void setDisplayWidth(CGFloat w) { displayWidth_ = w; }

private:
    QString title_;
    UIImage image_;
    bool disabled_ = false;
    std::function<void()> action_;
    bool hideWhenTapped_ = true;
    CGFloat displayWidth_ = 0;
    quint64 truncateLevel_ = 0;
};
using KXMenuItemRef = std::shared_ptr<KXMenuItem>;
