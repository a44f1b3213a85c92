/*
 * Serves one side of the mapping trees to a Qt view straight from a snapshot, without node
 * objects: the snapshot's row number travels in the internal id of an index, and rowOf reads it
 * back to ask for parents, children and cells. Structure comes from m_trees, but texts, colours
 * and icons come from the controller, so data gives cells only while both hold the same snapshot.
 * Once the controller has new trees, reload must run before cells show again. Dragging joins two
 * instances: the JSON one writes revision and row, the bean one takes them on the same row.
 */
#include "FieldTreeModel.h"

#include <QColor>
#include <QFont>
#include <QMimeData>

#include "Icons.h"
#include "QtText.h"

namespace vantor {

namespace {
const QString kRowMime = QStringLiteral("application/x-vantor-field-row");
}  // namespace

// The snapshot is taken at once, so the model can be read before the first reload. The order of
// m_columns is the column order of the view, and columnKind and columnOf translate by it.
FieldTreeModel::FieldTreeModel(DataMappingViewController& controller, FieldSide side, QObject* parent)
    : QAbstractItemModel(parent), m_controller(controller), m_side(side), m_trees(controller.trees())
{
    // The JSON tree shows the values, the bean-side tree how each row is linked.
    if (side == FieldSide::Json)
        m_columns = {MappingColumn::Name, MappingColumn::Type, MappingColumn::Value};
    else
        m_columns = {MappingColumn::Name, MappingColumn::Type, MappingColumn::Matching};
}

void FieldTreeModel::reload()
{
    // Indexes hold row numbers of the old snapshot, so the swap has to sit between the two reset
    // calls, where views drop them.
    beginResetModel();
    m_trees = m_controller.trees();
    endResetModel();
}

void FieldTreeModel::refreshCells()
{
    if (rowCount() == 0)
        return;
    // A view repaints all it shows on any change of its top-level rows.
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int FieldTreeModel::columnOf(MappingColumn kind) const
{
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i] == kind)
            return static_cast<int>(i);
    // This side has no such column: Matching in the JSON tree, for example, or Value in the
    // bean-side one.
    return -1;
}

QModelIndex FieldTreeModel::indexOfRow(FieldRow row, int column) const
{
    if (!m_trees || row >= m_trees->rowCount())
        return {};
    return createIndex(static_cast<int>(m_trees->rowInParent(row)), column, static_cast<quintptr>(row));
}

QModelIndex FieldTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= columnCount() || (parent.isValid() && parent.model() != this))
        return {};
    if (!parent.isValid()) {
        if (static_cast<std::size_t>(row) >= m_trees->topCount())
            return {};
        // Top-level rows come first in the snapshot, so the position among them is the snapshot
        // row itself; deeper rows have to be looked up with childRow.
        return createIndex(row, column, static_cast<quintptr>(row));
    }
    const FieldRow p = rowOf(parent);
    if (static_cast<std::size_t>(row) >= m_trees->childRowCount(p))
        return {};
    return createIndex(row, column, static_cast<quintptr>(m_trees->childRow(p, static_cast<std::size_t>(row))));
}

QModelIndex FieldTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    const FieldRow p = m_trees->parentRow(rowOf(child));
    if (p == kNoFieldRow)
        return {};
    // The parent is given in column 0, the only column for which rowCount reports children.
    return createIndex(static_cast<int>(m_trees->rowInParent(p)), 0, static_cast<quintptr>(p));
}

int FieldTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return static_cast<int>(m_trees->topCount());
    if (parent.column() != 0)
        return 0;
    return static_cast<int>(m_trees->childRowCount(rowOf(parent)));
}

int FieldTreeModel::columnCount(const QModelIndex&) const
{
    return static_cast<int>(m_columns.size());
}

bool FieldTreeModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

QVariant FieldTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.model() != this)
        return {};
    const FieldRow row = rowOf(index);
    // Answered from the index alone, before the snapshots are compared, so it works even while the
    // controller is ahead of the model.
    if (role == FieldRowRole)
        return QVariant::fromValue(static_cast<quint32>(row));
    if (role != Qt::DisplayRole && role != Qt::ForegroundRole && role != Qt::FontRole && role != Qt::DecorationRole &&
        role != Qt::ToolTipRole && role != ChooserRole)
        return {};
    // The controller reads the snapshot the model shows: they change together.
    if (m_controller.trees() != m_trees)
        return {};
    const MappingCell cell = m_controller.cell(row, m_side, columnKind(index.column()));
    switch (role) {
        case Qt::DisplayRole:
            return qs(cell.text);
        case Qt::ToolTipRole:
            // Only a long text gets a tooltip: a size of 60 gives none, 61 gives the whole text.
            return cell.text.size() > 60 ? QVariant(qs(cell.text)) : QVariant();
        case ChooserRole:
            return cell.chooser ? QVariant(qs(cell.text)) : QVariant();
        case Qt::ForegroundRole:
            return QColor(cell.color.red, cell.color.green, cell.color.blue);
        case Qt::FontRole:
            if (cell.bold) {
                QFont font;
                font.setBold(true);
                return font;
            }
            return {};
        case Qt::DecorationRole:
            return cell.icon.empty() ? QVariant() : QVariant(icons::icon(qs(cell.icon)));
        default:
            return {};
    }
}

QVariant FieldTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return {};
    return qs(DataMappingViewController::columnTitle(columnKind(section)));
}

Qt::ItemFlags FieldTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (rowCount(index) == 0 && index.column() == 0)
        f |= Qt::ItemNeverHasChildren;
    if (m_trees->hasField(rowOf(index), m_side))
        f |= m_side == FieldSide::Json ? Qt::ItemIsDragEnabled : Qt::ItemIsDropEnabled;
    return f;
}

QStringList FieldTreeModel::mimeTypes() const
{
    return {kRowMime};
}

QMimeData* FieldTreeModel::mimeData(const QModelIndexList& indexes) const
{
    if (m_side != FieldSide::Json || indexes.isEmpty())
        return nullptr;
    // The payload is two decimal numbers with a space between, such as "7 12" for row 12 of
    // revision 7, which draggedRow parses. Of several indexes only the first counts.
    auto* data = new QMimeData();
    // The snapshot's revision with the row: a drop onto newer trees is not taken.
    data->setData(kRowMime, QByteArray::number(static_cast<qulonglong>(m_trees->revision())) + ' ' +
                                QByteArray::number(rowOf(indexes.front())));
    return data;
}

FieldRow FieldTreeModel::draggedRow(const QMimeData* data) const
{
    if (!data || !data->hasFormat(kRowMime))
        return kNoFieldRow;
    const QList<QByteArray> parts = data->data(kRowMime).split(' ');
    bool revisionOk = false, rowOk = false;
    // The size is tested first so that both parts exist. A failed conversion yields 0, which would
    // match a revision of 0, hence the separate revisionOk, set by the comparison before it is
    // read.
    if (parts.size() != 2 || parts[0].toULongLong(&revisionOk) != m_trees->revision() || !revisionOk)
        return kNoFieldRow;
    const auto row = static_cast<FieldRow>(parts[1].toULong(&rowOk));
    return rowOk && row < m_trees->rowCount() ? row : kNoFieldRow;
}

bool FieldTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                     const QModelIndex& parent) const
{
    // Only onto a row (not between rows), and only onto the dragged row's twin.
    if (m_side != FieldSide::Bean || row != -1 || !parent.isValid())
        return false;
    const FieldRow dragged = draggedRow(data);
    // Both sides number their rows alike, so twins have equal numbers; draggedRow has already
    // refused a row of another revision.
    return dragged != kNoFieldRow && dragged == rowOf(parent);
}

bool FieldTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                  const QModelIndex& parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    // The mapping action takes no row, so the drop target is made the selected row first.
    m_controller.selectRow(rowOf(parent));
    m_controller.mappingJsonFieldToBeanFieldAction();
    // Nothing is inserted here: the trees are rebuilt from the mapping.
    return false;
}

}  // namespace vantor
