#pragma once

#include <QAbstractItemModel>
#include <memory>
#include <unordered_map>
#include <vector>

#include "ProjectPanelViewController.h"

namespace vantor {

// The navigator's tree as a Qt item model. The core announces its changes after they happened,
// while Qt needs to be told before; so the model keeps a node per row it has shown (what Qt's
// indexes point at) and applies the navigator's row changes to them as they come: the rows that
// came or went below a row, each run of adjacent rows with its own begin/end pair, so a single
// insertion or removal is one row insertion or removal, never a reset. rowCount, index and
// parent read the nodes in constant time.
class ProjectTreeModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    // The drawing of a row of this kind ("icon_api", ...); empty for the header row.
    static QString iconName(NavigatorKind kind);

    enum Role {
        KindRole = Qt::UserRole + 1,  // NavigatorKind as int
        StatusRole,                   // the name of an Api's status icon; empty when it has none
        BadgeRole,                    // a folder's child count as text, else empty
    };

    explicit ProjectTreeModel(ProjectPanelViewController& controller, QObject* parent = nullptr);
    ~ProjectTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    NavigatorItem itemAt(const QModelIndex& index) const;
    // The index of an item's row; invalid when the tree does not show it. The header entry is
    // the first top-level row.
    QModelIndex indexOf(const NavigatorItem& item) const;
    QModelIndex headerIndex() const;

    // Rows below `parent` (null: the top level) came (numbered as they are now) or went
    // (numbered as they were).
    void insertRows(const NavigatorItem& parent, const IndexSet& rows);
    void removeRows(const NavigatorItem& parent, const IndexSet& rows);
    // A new workspace: every row is new.
    void resetRows();
    // Tells the views that a row shows something new.
    void itemChanged(const NavigatorItem& item);
    void allItemsChanged();

private:
    struct Node {
        NavigatorItem object;
        bool header = false;
        Node* parent = nullptr;
        int row = 0;
        std::vector<std::unique_ptr<Node>> children;
    };

    Node* nodeAt(const QModelIndex& index) const;
    QModelIndex indexOfNode(const Node* node) const;
    std::vector<NavigatorItem> childrenOf(const Node& node) const;
    std::unique_ptr<Node> makeNode(const NavigatorItem& item, bool header, Node* parent);
    void buildChildren(Node& node);
    Node* nodeOf(const NavigatorItem& item);
    void forget(Node& node);
    static void renumber(Node& node, std::size_t from);
    void emitDataChanged(const Node& node);

    ProjectPanelViewController& m_controller;
    Node m_root;
    std::unordered_map<const QEObject*, Node*> m_nodes;
};

}  // namespace vantor
