#pragma once

#include <QWidget>

#include "ProjectPanelViewController.h"

class QLineEdit;
class QMenu;
class QToolButton;
class QTreeView;

namespace vantor {

class ProjectTreeModel;

// The navigator on screen: the tree of projects, Api and Bean folders, Apis and Beans over a
// ProjectTreeModel, its context menu, the add and remove buttons and the search field under it.
// It shows what ProjectPanelViewController says and forwards clicks, keys and edits to it.
class ProjectPanelView final : public QWidget {
    Q_OBJECT
public:
    explicit ProjectPanelView(ProjectPanelViewController& controller, QWidget* parent = nullptr);
    ~ProjectPanelView() override;

    ProjectPanelViewController& controller() { return m_controller; }
    QTreeView* tree() const { return m_tree; }
    ProjectTreeModel* model() const { return m_model; }
    QLineEdit* searchField() const { return m_search; }
    // The context menu for a point of the tree's viewport, built afresh (the caller owns it).
    QMenu* buildContextMenu(const QPoint& viewportPos, QWidget* parent);

private:
    void onChange(const NavigatorChange& change);
    void showSelection();
    void restoreExpansion(const QModelIndex& index);
    void selectionChangedByUser();
    void updateButtons();

    ProjectPanelViewController& m_controller;
    ProjectTreeModel* m_model;
    QTreeView* m_tree;
    QLineEdit* m_search;
    QToolButton* m_addButton;
    QToolButton* m_removeButton;
    std::uint64_t m_connection = 0;
    // Set while the view follows the controller, so that what the tree does in answer (a
    // selection dropping removed rows) is not taken for the user's doing.
    int m_following = 0;
};

}  // namespace vantor
