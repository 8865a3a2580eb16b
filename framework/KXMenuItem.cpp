/*
 * Builds the ready-made paging items and works out how wide an item is drawn. The natural width
 * comes from the picture or the title, and a truncate level then limits the stored display width.
 */
#include "framework/KXMenuItem.h"

#include "framework/KXMenuDrawing.h"
#include "framework/VeskResources.h"

#include <algorithm>

using kxmenu::titleSize;

namespace {
KXMenuItemRef pagingItem(const char* titleKey, const char* image, CGFloat width) {
    auto item = std::make_shared<KXMenuItem>();
    item->setTitle(VeskLocalizable(QString::fromLatin1(titleKey)));
    item->setImage(UIImage::imageNamed(QStringLiteral("VeskResources.bundle/") + QString::fromLatin1(image)));
    // Level 2 measures the picture or title, so both are set first; a positive width then replaces
    // the result.
    item->setTruncateLevel(2);
    if (width > 0) item->setDisplayWidth(width);
    return item;
}
} // namespace

KXMenuItemRef KXMenuItem::moreItem() { return pagingItem("Menu More...", "KXMenuMore", 0); }
KXMenuItemRef KXMenuItem::showSecondaryItem() { return pagingItem("Menu Secondary", "KXMenuNextPage.png", 26); }
KXMenuItemRef KXMenuItem::showPrimaryItem() { return pagingItem("Menu Primary", "KXMenuPreviousPage.png", 26); }

CGFloat KXMenuItem::standardWidth() const {
    if (!image_.image().isNull()) return image_.size().width + 16;
    return titleSize(title_, 14).width + 24;
}

void KXMenuItem::setTruncateLevel(quint64 level) {
    truncateLevel_ = level;
    if (level == 1) {
        // Caps what is already stored, so the display width must be set before: 260 becomes 200,
        // 150 stays.
        displayWidth_ = std::min(200.0f, float(displayWidth_));
    } else if (level == 2) {
        // Measured afresh at 12 points, the size the button draws at this level: a title 95 wide
        // gives 107, cut to 100.
        const double w = !image_.image().isNull() ? image_.size().width : titleSize(title_, 12).width;
        displayWidth_ = std::min(100.0f, float(w + 12));
    }
}
