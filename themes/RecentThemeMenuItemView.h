#pragma once
// The grid of the recently used characters at the top of a note's theme
// menu, titled "ThemeCollectionTitleRecents": 60 points high for up to five
// recents, 100 for more (taken once, when it is made).
#include "themes/ThemeMenuItemView.h"

class RecentThemeMenuItemView : public ThemeMenuItemView {
    Q_OBJECT
public:
    // width x height: the menu item's size; the height is replaced as above.
    RecentThemeMenuItemView(int width, int height, QWidget* parent = nullptr);

protected:
    quint64 characterCount() const override;
    QString characterIDAtIndex(quint64 index) const override;
    bool canChoose(const QString& identifier) const override;
    void paintEvent(QPaintEvent* event) override;
};
