#pragma once
// The table model of the theme manager window: one row per theme collection
// of the registry, in the user's order, with its icon, display title and an
// on/off check box, whose rows the user reorders by dragging them.
//
// A drag carries the dragged row numbers as a property list (an array of
// numbers) under kTableRowsPboardType; a drop always goes above the row it is
// proposed on and moves the rows there together, in their old relative
// order (collections cannot be copied, so a copy-only drag moves them too,
// and a drop from another table is refused). isChangingSelection follows the
// table's selection: when it turns false (after every drop) the registry's
// order is saved. Row numbers read from a drag are range-checked.
//
// The reorder algorithms are generic over any list, for the table and tests.
// Main thread only.
#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QVariantList>
#include <algorithm>
#include <utility>

class QTableView;
class ThemeManager;

class RowDragArrayController : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr const char* kTableRowsPboardType = "application/x-quiver-table-rows";
    static constexpr const char* kThemeEditorCharacterPboardType = "application/x-quiver-theme-editor-character";
    enum Column { TitleColumn = 0, ButtonColumn = 1 };

    explicit RowDragArrayController(ThemeManager* registry, QObject* parent = nullptr);

    // Follows the table's selection (isChangingSelection) and lets it drag.
    void setTableView(QTableView* table);
    bool draggingEnabled() const { return draggingEnabled_; }
    void setDraggingEnabled(bool enabled) { draggingEnabled_ = enabled; }
    bool isChangingSelection() const { return changingSelection_; }
    bool isDraggingSelection() const { return draggingSelection_; }
    void tableViewSelectionIsChanging();
    void tableViewSelectionDidChange();

    // ---- the table's model
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    // ---- the algorithms
    // The row numbers of a drag as sorted distinct rows below count; numbers
    // out of range (or not numbers) are left out.
    static QList<int> indexSetFromRows(const QVariantList& rows, int count);
    // How many of the indexes lie below row.
    static int rowsAboveRow(int row, const QList<int>& indexes);

    // Moves the objects at the indexes to the place above destination,
    // together and in their old relative order (indexes out of range are left
    // out). Answers the row the first of them now takes.
    template <class List>
    static int moveObjectsInArrangedObjectsFromIndexes(List& list, QList<int> indexes, int destination) {
        const int count = int(list.size());
        indexes = validIndexes(indexes, count);
        int d = std::clamp(destination, 0, count);
        const int first = d - rowsAboveRow(d, indexes);
        int m = 0;
        for (auto it = indexes.crbegin(); it != indexes.crend(); ++it) {
            const int i = *it;
            const int from = i < d ? i : i + m;
            if (i < d) --d;
            else ++m;
            auto object = std::move(list[from]);
            list.erase(list.begin() + from);
            list.insert(list.begin() + d, std::move(object));
        }
        return first;
    }

    // Inserts copies of the objects at the indexes before destination,
    // together and in their old relative order.
    template <class List>
    static void copyObjectsInArrangedObjectsFromIndexes(List& list, QList<int> indexes, int destination) {
        indexes = validIndexes(indexes, int(list.size()));
        const int d = std::clamp(destination, 0, int(list.size()));
        int c = 0;
        for (auto it = indexes.crbegin(); it != indexes.crend(); ++it) {
            const int source = *it >= d ? *it + c++ : *it;
            auto copy = list[source];
            list.insert(list.begin() + d, std::move(copy));
        }
    }

signals:
    void isChangingSelectionChanged(bool changing);

private:
    static QList<int> validIndexes(QList<int> indexes, int count);

    QPointer<ThemeManager> registry_;
    QPointer<QTableView> table_;
    bool draggingEnabled_ = true;
    bool changingSelection_ = false;
    bool draggingSelection_ = false;
};
