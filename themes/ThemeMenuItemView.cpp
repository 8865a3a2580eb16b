/*
 * Builds the grid's cells from the characters a subclass supplies through characterCount() and
 * characterIDAtIndex(), and marks the cell whose character the delegate reports as current. A pick
 * runs the other way: the index becomes an identifier, the enclosing menus close, and the delegate
 * then receives the character if canChoose() allows it.
 */
#include "themes/ThemeMenuItemView.h"

#include "themes/CharacterThemeEntry.h"
#include "themes/ThemeManager.h"
#include "themes/ThemeMenuItemViewDelegate.h"

#include <QMenu>

namespace {

const QString kThemeCell = QStringLiteral("ThemeCell");

} // namespace

ThemeMenuItemView::ThemeMenuItemView(QWidget* parent) : QWidget(parent) {}

void ThemeMenuItemView::setDelegate(ThemeMenuItemViewDelegate* delegate) {
    delegate_ = delegate;
    // Which cell is selected depends on the delegate, so cells already built must be asked for
    // again.
    if (collectionView_) collectionView_->reloadData();
}

quint64 ThemeMenuItemView::numberOfCellsInCollectionView(TrellisCollectionView*) { return characterCount(); }

TrellisCollectionViewCell* ThemeMenuItemView::collectionView(TrellisCollectionView* view, quint64 index) {
    if (index >= characterCount()) return nullptr;
    TrellisCollectionViewCell* cell = view->dequeueReusableCellWithIdentifier(kThemeCell);
    if (!cell) cell = new TrellisCollectionViewCell(kThemeCell);
    const QString identifier = characterIDAtIndex(index);
    cell->setImage(ThemeManager::sharedManager()->imageForThemeID(identifier, EdgeAnchor(4), nullptr));
    cell->setText(QString());
    if (delegate_ && !identifier.isEmpty() && delegate_->themeIdentifier() == identifier) cell->setSelected(true);
    return cell;
}

bool ThemeMenuItemView::canChoose(const QString& identifier) const { return !identifier.isEmpty(); }

void ThemeMenuItemView::collectionViewDidSelectCellAtIndex(TrellisCollectionView*, quint64 index) {
    // An index past the end becomes an empty identifier, which closes the menu like any pick but
    // is refused by canChoose().
    const QString identifier = index < characterCount() ? characterIDAtIndex(index) : QString();
    // Picking closes the menu (every menu up to the top one).
    for (QWidget* up = parentWidget(); up; up = up->parentWidget())
        if (auto* menu = qobject_cast<QMenu*>(up)) {
            // Submenus are children of their menu; the climb stops at the first parent that is not
            // a QMenu.
            for (QMenu* top = menu; top;) {
                top->close();
                top = qobject_cast<QMenu*>(top->parentWidget());
            }
            break;
        }
    if (delegate_ && canChoose(identifier)) delegate_->setThemeIdentifier(identifier);
}
