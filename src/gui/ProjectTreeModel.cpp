/*
 * Mirrors the navigator's tree in nodes of its own, so Qt can be told before the mirror changes
 * although the controller has changed already. Building and inserting ask the controller for items
 * and make nodes recursively, while removing works from the nodes alone. An index carries a Node
 * pointer, a node knows its parent and row, and m_nodes leads from an object to its node; a row
 * change must bring all of these up to date between its begin and end calls. Texts and flags are
 * not stored but worked out whenever Qt asks.
 */
#include "ProjectTreeModel.h"

#include "Icons.h"
#include "QtText.h"
#include "model/QEProject.h"

namespace vantor {

// These are the plain names; the row delegate adds the suffix for a selected row. The switch has
// no default, so a compiler that checks enum switches points out a kind added without a drawing.
QString ProjectTreeModel::iconName(NavigatorKind kind)
{
    switch (kind) {
        case NavigatorKind::Project:
            return QStringLiteral("icon_project");
        case NavigatorKind::ApiFolder:
            return QStringLiteral("icon_apifolder");
        case NavigatorKind::BeanFolder:
            return QStringLiteral("icon_beanfolder");
        case NavigatorKind::Api:
            return QStringLiteral("icon_api");
        case NavigatorKind::Bean:
            return QStringLiteral("icon_bean");
        case NavigatorKind::Header:
            break;
    }
    return {};
}

ProjectTreeModel::ProjectTreeModel(ProjectPanelViewController& controller, QObject* parent)
    : QAbstractItemModel(parent), m_controller(controller)
{
    // Needs no begin and end of a reset, as no view can be attached to a model still being
    // constructed.
    buildChildren(m_root);
}

ProjectTreeModel::~ProjectTreeModel() = default;

// Asks the controller for the present state, which may already differ from node.children;
// insertRows lives on that difference. The root and the header both hold a null object, so the
// root is told by its address and the header by its flag.
std::vector<NavigatorItem> ProjectTreeModel::childrenOf(const Node& node) const
{
    if (&node == &m_root)
        return m_controller.rootItems();
    if (node.header)
        return {};
    return m_controller.childItems(node.object);
}

// Builds the whole subtree below the item before it returns. The header has no object and so gets
// no entry in m_nodes.
std::unique_ptr<ProjectTreeModel::Node> ProjectTreeModel::makeNode(const NavigatorItem& item, bool header, Node* parent)
{
    // Allocated on its own so that its address stays the same when the parent's vector grows or
    // shifts; Qt's indexes, m_nodes and the children's parent pointers all hold that address.
    auto node = std::make_unique<Node>();
    node->object = item;
    node->header = header;
    node->parent = parent;
    if (item)
        m_nodes[item.get()] = node.get();
    buildChildren(*node);
    return node;
}

// Appends, so the node must not have children yet; resetRows clears the root first for this
// reason.
void ProjectTreeModel::buildChildren(Node& node)
{
    for (const auto& item : childrenOf(node)) {
        // Only at the top level does a null item stand for the header row.
        const bool header = &node == &m_root && !item;
        node.children.push_back(makeNode(item, header, &node));
    }
    renumber(node, 0);
}

// The stored row lets indexOfNode answer without a search. A change at row n shifts the siblings
// from n on and leaves those before it alone, so counting starts at `from`.
void ProjectTreeModel::renumber(Node& node, std::size_t from)
{
    for (std::size_t i = from; i < node.children.size(); ++i)
        node.children[i]->row = static_cast<int>(i);
}

// Takes a whole subtree out of m_nodes. It has to run while the nodes still exist, or the map
// would keep pointers to freed ones for nodeOf and indexOf to hand out.
void ProjectTreeModel::forget(Node& node)
{
    if (node.object) {
        auto it = m_nodes.find(node.object.get());
        // Only an entry that points at this very node goes. makeNode overwrites entries, so when
        // an object got a new row before its old one was removed, the entry already belongs to the
        // new node and must stay.
        if (it != m_nodes.end() && it->second == &node)
            m_nodes.erase(it);
    }
    for (auto& child : node.children)
        forget(*child);
}

// The map is emptied whole, which spares a forget per node, and before buildChildren fills it
// again. A reset makes views drop their selection and expansion, so the row changes below use it
// only as a fallback.
void ProjectTreeModel::resetRows()
{
    beginResetModel();
    m_root.children.clear();
    m_nodes.clear();
    buildChildren(m_root);
    endResetModel();
}

// Null means the top level here, while indexOf takes null for the header row. A null result means
// that the tree has no row for the item.
ProjectTreeModel::Node* ProjectTreeModel::nodeOf(const NavigatorItem& item)
{
    if (!item)
        return &m_root;
    auto it = m_nodes.find(item.get());
    return it == m_nodes.end() ? nullptr : it->second;
}

void ProjectTreeModel::insertRows(const NavigatorItem& parent, const IndexSet& rows)
{
    Node* node = nodeOf(parent);
    // Rows below a row the tree does not show come with that row.
    if (!node || rows.empty())
        return;
    const std::vector<NavigatorItem> items = childrenOf(*node);
    // The controller holds the new state and the nodes the old one, so the sizes must differ by
    // exactly the rows announced: 3 nodes and rows {1, 2} need 5 items. Taking back() as the
    // largest row relies on ascending order.
    if (items.size() != node->children.size() + rows.size() || rows.back() >= items.size()) {
        resetRows();  // told something the navigator does not say: start afresh rather than show it wrong
        return;
    }
    const QModelIndex parentIndex = indexOfNode(node);
    // Runs of adjacent rows, from the top: each run's rows are numbered as they are after it.
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t j = i + 1;
        // Rows {1, 2, 5} make two runs, 1 to 2 and then 5. Going down from the top, the first run
        // has already shifted the later rows when row 5 is inserted, so 5 is its final place.
        while (j < rows.size() && rows[j] == rows[j - 1] + 1)
            ++j;
        const std::size_t first = rows[i];
        beginInsertRows(parentIndex, static_cast<int>(first), static_cast<int>(rows[j - 1]));
        for (std::size_t r = first; r <= rows[j - 1]; ++r) {
            const bool header = node == &m_root && !items[r];
            node->children.insert(node->children.begin() + static_cast<std::ptrdiff_t>(r),
                                  makeNode(items[r], header, node));
        }
        // Must come before endInsertRows, since views answer that by asking for indexes and
        // parents, which read these numbers.
        renumber(*node, first);
        endInsertRows();
        i = j;
    }
}

// The controller no longer has these rows, so the work is done on the nodes alone, with the
// numbers from before the removal.
void ProjectTreeModel::removeRows(const NavigatorItem& parent, const IndexSet& rows)
{
    Node* node = nodeOf(parent);
    if (!node || rows.empty())
        return;
    if (rows.back() >= node->children.size()) {
        resetRows();
        return;
    }
    const QModelIndex parentIndex = indexOfNode(node);
    // Runs of adjacent rows, from the bottom, so the rows above keep their numbers.
    for (std::size_t j = rows.size(); j > 0;) {
        // Rows {1, 2, 5} are taken as 5 first and then 1 to 2; j marks the end of what is still to
        // be removed.
        std::size_t i = j - 1;
        while (i > 0 && rows[i - 1] + 1 == rows[i])
            --i;
        const std::size_t first = rows[i];
        const std::size_t last = rows[j - 1];
        beginRemoveRows(parentIndex, static_cast<int>(first), static_cast<int>(last));
        for (std::size_t r = first; r <= last; ++r)
            forget(*node->children[r]);
        // Frees the nodes with everything below them, so the forget calls have to be done by now.
        node->children.erase(node->children.begin() + static_cast<std::ptrdiff_t>(first),
                             node->children.begin() + static_cast<std::ptrdiff_t>(last + 1));
        renumber(*node, first);
        endRemoveRows();
        j = i;
    }
}

// An invalid index is Qt's way of naming the top level, hence the root. A valid one must come from
// this model and its node must still exist, as the pointer is used unchecked.
ProjectTreeModel::Node* ProjectTreeModel::nodeAt(const QModelIndex& index) const
{
    if (!index.isValid())
        return const_cast<Node*>(&m_root);
    return static_cast<Node*>(index.internalPointer());
}

// The reverse of nodeAt: the root has no index of its own and becomes the invalid one, which also
// makes parent() right for top-level rows.
QModelIndex ProjectTreeModel::indexOfNode(const Node* node) const
{
    if (!node || node == &m_root)
        return {};
    return createIndex(node->row, 0, const_cast<Node*>(node));
}

QModelIndex ProjectTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    const Node* node = nodeAt(parent);
    if (static_cast<std::size_t>(row) >= node->children.size())
        return {};
    return createIndex(row, 0, node->children[static_cast<std::size_t>(row)].get());
}

QModelIndex ProjectTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    return indexOfNode(nodeAt(child)->parent);
}

int ProjectTreeModel::rowCount(const QModelIndex& parent) const
{
    // In Qt's convention only column 0 has children. An invalid parent has column -1 and passes,
    // so the top level is counted.
    if (parent.column() > 0)
        return 0;
    return static_cast<int>(nodeAt(parent)->children.size());
}

int ProjectTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool ProjectTreeModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

NavigatorItem ProjectTreeModel::itemAt(const QModelIndex& index) const
{
    if (!index.isValid())
        return nullptr;
    return nodeAt(index)->object;
}

QModelIndex ProjectTreeModel::indexOf(const NavigatorItem& item) const
{
    if (!item)
        return headerIndex();
    auto it = m_nodes.find(item.get());
    return it == m_nodes.end() ? QModelIndex() : indexOfNode(it->second);
}

// Searches the top-level rows for the flagged one, as the header has no object to look up; invalid
// when there is none.
QModelIndex ProjectTreeModel::headerIndex() const
{
    for (const auto& child : m_root.children)
        if (child->header)
            return indexOfNode(child.get());
    return {};
}

QVariant ProjectTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Node* node = nodeAt(index);
    // Null for the header, so a case that dereferences it, such as the tool tip, has to deal with
    // Header first.
    const NavigatorItem& item = node->object;
    const NavigatorKind kind = node->header ? NavigatorKind::Header : ProjectPanelViewController::kindOf(item);
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return qs(ProjectPanelViewController::displayText(node->header ? nullptr : item));
        case Qt::ToolTipRole: {
            if (kind == NavigatorKind::Header)
                return {};
            // An unnamed object falls back to its display text; a status, if there is one, follows
            // on a second line.
            std::string tip = item->name().empty() ? ProjectPanelViewController::displayText(item) : item->name();
            const std::string status = ProjectPanelViewController::statusText(item);
            if (!status.empty())
                tip += "\n" + status;
            return qs(tip);
        }
        case Qt::DecorationRole:
            return kind == NavigatorKind::Header ? QVariant() : QVariant(icons::icon(iconName(kind)));
        case KindRole:
            return static_cast<int>(kind);
        case StatusRole:
            return kind == NavigatorKind::Api ? QVariant(qs(ProjectPanelViewController::statusIconName(item)))
                                              : QVariant();
        case BadgeRole: {
            // An empty optional means no badge, which is not the same as a count of 0: that one is
            // shown as "0".
            auto count = node->header ? std::nullopt : ProjectPanelViewController::badgeCount(item);
            return count ? QString::number(static_cast<qulonglong>(*count)) : QString();
        }
        default:
            return {};
    }
}

// Hands the new name to the controller; the model itself stores no text. Afterwards the row is
// looked up through the object, and for an object without a row indexOf gives an invalid index and
// nodeAt the root, hence the test against m_root before anything is announced.
bool ProjectTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const Node* node = nodeAt(index);
    if (node->header)
        return false;
    const QByteArray text = value.toString().toUtf8();
    if (!m_controller.renameItem(node->object, std::string(text.constData(), static_cast<std::size_t>(text.size()))))
        return false;
    // The model may have refused the name: the row shows whatever the object holds now.
    if (Node* shown = nodeAt(indexOf(node->object)); shown && shown != &m_root)
        emitDataChanged(*shown);
    return true;
}

Qt::ItemFlags ProjectTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The header flag is tested before each controller call below, because its object is null.
    const Node* node = nodeAt(index);
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!node->header && ProjectPanelViewController::isNameEditable(node->object))
        f |= Qt::ItemIsEditable;
    const NavigatorKind kind = node->header ? NavigatorKind::Header : ProjectPanelViewController::kindOf(node->object);
    // These kinds are leaves for good. Folders and projects go without the flag even while empty,
    // because rows may still be inserted below them.
    if (kind == NavigatorKind::Header || kind == NavigatorKind::Api || kind == NavigatorKind::Bean)
        f |= Qt::ItemNeverHasChildren;
    return f;
}

// No roles are named, which Qt reads as any of them may have changed.
void ProjectTreeModel::emitDataChanged(const Node& node)
{
    const QModelIndex i = indexOfNode(&node);
    emit dataChanged(i, i);
}

void ProjectTreeModel::itemChanged(const NavigatorItem& item)
{
    if (!item)
        return;
    // An item without a row needs no signal: its data is read afresh once a row for it appears.
    auto it = m_nodes.find(item.get());
    if (it != m_nodes.end())
        emitDataChanged(*it->second);
}

void ProjectTreeModel::allItemsChanged()
{
    // One range per parent, so the views redraw names without losing anything.
    std::vector<const Node*> parents{&m_root};
    // Walks the tree with a stack instead of recursion; the order of the parents does not matter,
    // since each range stands alone.
    while (!parents.empty()) {
        const Node* node = parents.back();
        parents.pop_back();
        // Without children the last row would come out as -1 and give an invalid index.
        if (node->children.empty())
            continue;
        const QModelIndex parentIndex = indexOfNode(node);
        emit dataChanged(index(0, 0, parentIndex), index(static_cast<int>(node->children.size()) - 1, 0, parentIndex));
        for (const auto& child : node->children)
            parents.push_back(child.get());
    }
}

}  // namespace vantor
