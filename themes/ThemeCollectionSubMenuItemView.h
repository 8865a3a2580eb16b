#pragma once
// The grid of one theme collection's characters in a note's theme submenu; as
// high as its rows of cells once a collection is set.
#include "themes/ThemeMenuItemView.h"

class ThemeCollectionSubMenuItemView : public ThemeMenuItemView {
    Q_OBJECT
public:
    ThemeCollectionSubMenuItemView(int width, int height, QWidget* parent = nullptr);

    QString collectionKey() const { return collectionKey_; }
    // Shows that collection and fits the view to the grid.
    void setCollectionKey(const QString& key);

protected:
    quint64 characterCount() const override;
    QString characterIDAtIndex(quint64 index) const override;

private:
    QString collectionKey_;
};
