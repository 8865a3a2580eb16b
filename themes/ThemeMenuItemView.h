#pragma once
// The common part of the theme grids in a note's contextual menu: a grid of
// character sample pictures (40 x 40 cells), read from the shared registry
// every time the grid asks, the note's character shown selected, and a pick
// that closes the menu and hands the character to the delegate. The recents
// (RecentThemeMenuItemView) and one collection (ThemeCollectionSubMenuItemView)
// say which characters. Geometry is in the menu item's own points, origin at
// the top left. Main thread only, inside the menu's event loop.
#include "themes/TrellisCollectionView.h"

#include <QPointer>
#include <QWidget>

class ThemeMenuItemViewDelegate;

class ThemeMenuItemView : public QWidget, public TrellisCollectionViewDataSource, public TrellisCollectionViewDelegate {
    Q_OBJECT
public:
    ThemeMenuItemViewDelegate* delegate() const { return delegate_; }
    // The delegate (the note's window controller) outlives the menu.
    void setDelegate(ThemeMenuItemViewDelegate* delegate);
    TrellisCollectionView* collectionView() const { return collectionView_; }

    quint64 numberOfCellsInCollectionView(TrellisCollectionView* view) override;
    TrellisCollectionViewCell* collectionView(TrellisCollectionView* view, quint64 index) override;
    void collectionViewDidSelectCellAtIndex(TrellisCollectionView* view, quint64 index) override;

protected:
    explicit ThemeMenuItemView(QWidget* parent);
    // The number of characters shown, and the ID at an index below it (empty
    // for none).
    virtual quint64 characterCount() const = 0;
    virtual QString characterIDAtIndex(quint64 index) const = 0;
    // Whether a pick of this character may go to the delegate.
    virtual bool canChoose(const QString& identifier) const;

    TrellisCollectionView* collectionView_ = nullptr;

private:
    ThemeMenuItemViewDelegate* delegate_ = nullptr;
};
