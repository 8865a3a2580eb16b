/*
 * Shows one collection's characters as a selectable grid in a menu, keeping only the collection's
 * key and asking the shared manager for the count and the identifiers. The grid reads them through
 * this view, so the key is stored before the grid reloads.
 */
#include "themes/ThemeCollectionSubMenuItemView.h"

#include "themes/ThemeManager.h"

namespace {

constexpr int kGridHeight = 64;

} // namespace

ThemeCollectionSubMenuItemView::ThemeCollectionSubMenuItemView(int width, int height, QWidget* parent)
    : ThemeMenuItemView(parent) {
    resize(width, height);
    collectionView_ = new TrellisCollectionView(this);
    collectionView_->setFrame(QRect(10, 0, width, kGridHeight));
    collectionView_->setDataSource(this);
    collectionView_->setDelegate(this);
    collectionView_->setAllowsSelection(true);
    collectionView_->reloadData();
}

void ThemeCollectionSubMenuItemView::setCollectionKey(const QString& key) {
    collectionKey_ = key;
    collectionView_->reloadData();
    collectionView_->move(10, 0);
    // Must follow reloadData, since the number of rows decides the grid's height.
    setFixedSize(width(), collectionView_->height());
}

quint64 ThemeCollectionSubMenuItemView::characterCount() const {
    return collectionKey_.isEmpty()
               ? 0
               : ThemeManager::sharedManager()->numberOfCharactersInCharacterThemeKey(collectionKey_);
}

QString ThemeCollectionSubMenuItemView::characterIDAtIndex(quint64 index) const {
    return ThemeManager::sharedManager()->characterIDAtIndex(index, collectionKey_);
}
