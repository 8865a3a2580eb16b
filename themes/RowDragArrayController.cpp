/*
 * Shows the registry's theme collections in a table and turns drags within that table into moves
 * in the registry. No rows are kept here: each answer is read from the registry, and its change
 * signal resets the model. A drag leaves through mimeData as row numbers and comes back through
 * dropMimeData, which cleans them with indexSetFromRows, has the registry move the entries and
 * selects them at their new place. The end of a selection change is what saves the order, so a
 * drop has to move first and end the change afterwards.
 */
#include "themes/RowDragArrayController.h"

#include "platform/PropertyList.h"
#include "themes/CharacterThemeEntry.h"
#include "themes/ThemeManager.h"

#include <QItemSelectionModel>
#include <QMimeData>
#include <QPixmap>
#include <QTableView>

RowDragArrayController::RowDragArrayController(ThemeManager* registry, QObject* parent)
    : QAbstractTableModel(parent), registry_(registry) {
    if (registry_)
        connect(registry_, &ThemeManager::characterThemeEntriesChanged, this, [this] {
            // The registry has already changed when it signals, so nothing stands between the two
            // calls; the reset makes attached views read all rows again and forget their
            // selection.
            beginResetModel();
            endResetModel();
        });
    // The registry keeps the order the table shows once a change of the
    // selection (a drop's among them) is over.
    connect(this, &RowDragArrayController::isChangingSelectionChanged, this, [this](bool changing) {
        if (!changing && registry_) registry_->saveCharacterThemeOrder();
    });
}

void RowDragArrayController::setTableView(QTableView* table) {
    table_ = table;
    if (!table) return;
    // Must come before the connection below, because setModel gives the view a new selection
    // model.
    table->setModel(this);
    table->setDragEnabled(draggingEnabled_);
    table->setAcceptDrops(true);
    table->setDropIndicatorShown(true);
    table->setDragDropMode(QAbstractItemView::DragDrop);
    table->setDefaultDropAction(Qt::MoveAction);
    table->setDragDropOverwriteMode(false);
    // Both steps run for each change, so an ordinary click also ends in a save of the order.
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        tableViewSelectionIsChanging();
        tableViewSelectionDidChange();
    });
}

void RowDragArrayController::tableViewSelectionIsChanging() {
    // Nested calls pass silently: listeners hear one true and one false per change, however often
    // the two methods are called.
    if (changingSelection_) return;
    changingSelection_ = true;
    emit isChangingSelectionChanged(true);
}

void RowDragArrayController::tableViewSelectionDidChange() {
    if (!changingSelection_) return;
    changingSelection_ = false;
    emit isChangingSelectionChanged(false);
}

// ---------------------------------------------------------------- model

int RowDragArrayController::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !registry_ ? 0 : int(registry_->characterThemeEntries().size());
}

int RowDragArrayController::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant RowDragArrayController::data(const QModelIndex& index, int role) const {
    // rowCount is 0 once the registry is gone, so this test also guards the use of registry_
    // below; setData relies on the same.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const CharacterThemeEntry* entry = registry_->characterThemeEntries().at(index.row());
    if (index.column() != TitleColumn) return {};
    switch (role) {
    case Qt::DisplayRole: return entry->title();
    case Qt::DecorationRole: return QPixmap::fromImage(entry->icon());
    case Qt::CheckStateRole: return entry->on() ? Qt::Checked : Qt::Unchecked;
    case Qt::ToolTipRole: return entry->editable() ? entry->path() : QVariant();
    default: return {};
    }
}

bool RowDragArrayController::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= rowCount() || index.column() != TitleColumn || role != Qt::CheckStateRole)
        return false;
    // Anything but Qt::Checked, a partial check included, switches the collection off.
    registry_->characterThemeEntries().at(index.row())->setOn(value.toInt() == Qt::Checked);
    emit dataChanged(index, index, {Qt::CheckStateRole, Qt::DisplayRole});
    return true;
}

Qt::ItemFlags RowDragArrayController::flags(const QModelIndex& index) const {
    // Drops between rows or on the empty area have the invalid root index as their parent, so it
    // must accept them too.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    if (draggingEnabled_) flags |= Qt::ItemIsDragEnabled;
    if (index.column() == TitleColumn) flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QStringList RowDragArrayController::mimeTypes() const {
    return {QString::fromLatin1(kTableRowsPboardType), QString::fromLatin1(kThemeEditorCharacterPboardType)};
}

QMimeData* RowDragArrayController::mimeData(const QModelIndexList& indexes) const {
    if (!draggingEnabled_) return nullptr;
    QVariantList rows;
    // A selected row arrives as one index per column; counting the title column alone lists it
    // once.
    for (const QModelIndex& index : indexes)
        if (index.column() == TitleColumn) rows.append(index.row());
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kTableRowsPboardType), platform::writeXmlPropertyList(rows));
    data->setData(QString::fromLatin1(kThemeEditorCharacterPboardType), {});
    // The property exists only on this object in this process, so a drag from elsewhere fails the
    // comparison in canDropMimeData even if it offers the same format.
    data->setProperty("quiverSourceModel", QVariant::fromValue<QObject*>(const_cast<RowDragArrayController*>(this)));
    return data;
}

bool RowDragArrayController::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                                             const QModelIndex&) const {
    // Only rows of this very table: collections cannot be copied elsewhere.
    return data && data->hasFormat(QString::fromLatin1(kTableRowsPboardType)) &&
           data->property("quiverSourceModel").value<QObject*>() == this;
}

bool RowDragArrayController::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                          const QModelIndex& parent) {
    if (!registry_ || !canDropMimeData(data, action, row, column, parent)) return false;
    // A drop on a row goes above it; one past the rows goes to the end.
    if (row < 0) row = parent.isValid() ? parent.row() : rowCount();
    row = std::max(row, 0);
    const QList<int> rows = indexSetFromRows(
        platform::readPropertyList(data->data(QString::fromLatin1(kTableRowsPboardType))).toList(), rowCount());
    if (rows.isEmpty()) return false;
    draggingSelection_ = true;
    // Opens the change before the move. The select call below normally closes it through the
    // selectionChanged connection; if the selection stays the same, the explicit call after it
    // does. Either way the save happens once, after the move.
    tableViewSelectionIsChanging();
    const int first = registry_->moveCharacterThemeEntries(rows, row);
    if (table_) {
        QItemSelection selection(index(first, 0), index(first + int(rows.size()) - 1, columnCount() - 1));
        table_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    tableViewSelectionDidChange();
    draggingSelection_ = false;
    return true;
}

// ---------------------------------------------------------------- algorithms

QList<int> RowDragArrayController::indexSetFromRows(const QVariantList& rows, int count) {
    QList<int> indexes;
    for (const QVariant& value : rows) {
        bool ok = false;
        const qlonglong row = value.toLongLong(&ok);
        // The range is tested on the 64-bit value, before narrowing: 4294967297 would otherwise
        // turn into row 1.
        if (ok && row >= 0 && row < count) indexes.append(int(row));
    }
    return validIndexes(indexes, count);
}

int RowDragArrayController::rowsAboveRow(int row, const QList<int>& indexes) {
    // Gives the landing row of a move: taking rows 1 and 3 of A B C D E above row 4 removes two
    // rows before the target, so the block starts at 4 - 2 = 2, giving A C B D E.
    return int(std::count_if(indexes.begin(), indexes.end(), [row](int i) { return i < row; }));
}

QList<int> RowDragArrayController::validIndexes(QList<int> indexes, int count) {
    indexes.removeIf([count](int i) { return i < 0 || i >= count; });
    // std::unique drops only neighbouring duplicates, so sorting comes first: 3, 0, 3, 9 with a
    // count of 5 becomes 0, 3. The move and copy loops need this ascending, distinct order, since
    // they walk it from the back.
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    return indexes;
}
