#pragma once

#include <QAbstractItemModel>
#include <vector>

#include "DataMappingViewController.h"

namespace vantor {

// One of the two trees of the mapping view as an item model: the JSON tree or the bean-side tree
// of a FieldTrees snapshot. Rows are made as the view asks for them (a row's parent, its place
// among its siblings and its child count come from the snapshot in constant time), nothing is
// copied out of the snapshot, and the model holds the snapshot it shows: it changes rows only
// inside a reset to the next snapshot. Both trees have the same rows, so an index of one has a
// twin of the same row and parent in the other; a side without a field in a row shows it blank.
class FieldTreeModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    // The text the Bean chooser shows as its title (the cell's type) for a bean-side type cell
    // with a chooser; an invalid value for any other cell.
    static constexpr int ChooserRole = Qt::UserRole + 1;
    // The row of the snapshot (FieldRow) of an index.
    static constexpr int FieldRowRole = Qt::UserRole + 2;

    FieldTreeModel(DataMappingViewController& controller, FieldSide side, QObject* parent = nullptr);

    FieldSide side() const { return m_side; }
    // Shows the controller's current snapshot.
    void reload();
    const FieldTreesPtr& trees() const { return m_trees; }
    MappingColumn columnKind(int column) const { return m_columns.at(static_cast<std::size_t>(column)); }
    int columnOf(MappingColumn kind) const;

    static FieldRow rowOf(const QModelIndex& index)
    {
        return index.isValid() ? static_cast<FieldRow>(index.internalId()) : kNoFieldRow;
    }
    // The index of a snapshot row in column `column`.
    QModelIndex indexOfRow(FieldRow row, int column = 0) const;
    // Redraws every shown cell (texts depend on the project, e.g. which types are Beans).
    void refreshCells();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A JSON row dragged onto its twin in the bean-side tree maps it (when the rules allow).
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::LinkAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::LinkAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

private:
    // The JSON row a drag carries, when it is one of this snapshot's.
    FieldRow draggedRow(const QMimeData* data) const;

    DataMappingViewController& m_controller;
    FieldSide m_side;
    FieldTreesPtr m_trees;
    std::vector<MappingColumn> m_columns;
};

}  // namespace vantor
