#include "themes/RecentThemeMenuItemView.h"

#include "platform/Resources.h"
#include "themes/CharacterThemeEntry.h"
#include "themes/ThemeManager.h"

#include <QFont>
#include <QPainter>

namespace {

constexpr int kGridHeight = 64;

} // namespace

RecentThemeMenuItemView::RecentThemeMenuItemView(int width, int, QWidget* parent) : ThemeMenuItemView(parent) {
    const int height = characterCount() > 5 ? 100 : 60;
    setFixedSize(width, height);
    // The grid lies at the bottom (10, 0, w - 20, 64 in points from the
    // bottom left); its rows of 40-point cells set its own height.
    collectionView_ = new TrellisCollectionView(this);
    collectionView_->setFrame(QRect(10, height - kGridHeight, width - 20, kGridHeight));
    collectionView_->setDataSource(this);
    collectionView_->setDelegate(this);
    collectionView_->setAllowsSelection(true);
    collectionView_->reloadData();
    collectionView_->move(10, height - collectionView_->height());
}

quint64 RecentThemeMenuItemView::characterCount() const {
    const CharacterThemeEntry* recents = ThemeManager::sharedManager()->recentEntry();
    return recents ? quint64(recents->characters().size()) : 0;
}

QString RecentThemeMenuItemView::characterIDAtIndex(quint64 index) const {
    const CharacterThemeEntry* recents = ThemeManager::sharedManager()->recentEntry();
    if (!recents || index >= quint64(recents->characters().size())) return {};
    return recents->characters().at(qsizetype(index)).toMap().value(QStringLiteral("ID")).toString();
}

bool RecentThemeMenuItemView::canChoose(const QString& identifier) const {
    // A recent character whose sample picture is gone cannot be chosen.
    return !identifier.isEmpty() &&
           !ThemeManager::sharedManager()->imageForThemeID(identifier, EdgeAnchor(4), nullptr).isNull();
}

void RecentThemeMenuItemView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QFont font = this->font();
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::WindowText));
    // The title's baseline 18 points below the top, 20 from the left.
    painter.drawText(QPointF(20, 18), tr_(QStringLiteral("ThemeCollectionTitleRecents")));
}
