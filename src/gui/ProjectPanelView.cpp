/*
 * Shows the project tree with its add and remove buttons and filter field, and passes what the
 * user does to ProjectPanelViewController. The controller answers with NavigatorChange messages,
 * which onChange applies to the model and the tree. The selection, the open rows and the scroll
 * offset are the controller's, and the tree is set to match. While m_following is raised,
 * selection and scroll signals are taken as effects of such a change and not sent back; expansion
 * signals are sent in both cases.
 */
#include "ProjectPanelView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "Icons.h"
#include "ProjectOutlineView.h"
#include "ProjectRowDelegate.h"
#include "ProjectTreeModel.h"
#include "QtText.h"

namespace vantor {

ProjectPanelView::ProjectPanelView(ProjectPanelViewController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("projectPanel"));
    m_model = new ProjectTreeModel(controller, this);

    auto* tree = new ProjectOutlineView(this);
    m_tree = tree;
    m_tree->setObjectName(QStringLiteral("projectTree"));
    // The model must be set before the selection model is connected below, since setModel replaces
    // the selection model.
    m_tree->setModel(m_model);
    m_tree->setItemDelegate(new ProjectRowDelegate(m_tree));
    m_tree->setHeaderHidden(true);
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Rename with F2, a double-click or the menu; a click on the selected row only selects, so
    // that Delete right after it removes the row and not the text of its name.
    m_tree->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::DoubleClicked);
    m_tree->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Lets the tree measure one row for all, so the delegate must give every row the same height.
    m_tree->setUniformRowHeights(true);
    m_tree->setAnimated(false);
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setIndentation(14);

    m_addButton = new QToolButton(this);
    m_addButton->setObjectName(QStringLiteral("projectAddButton"));
    m_addButton->setIcon(icons::icon(QStringLiteral("icon_add")));
    m_addButton->setToolTip(tr("Add"));
    m_addButton->setAutoRaise(true);
    m_removeButton = new QToolButton(this);
    m_removeButton->setObjectName(QStringLiteral("projectRemoveButton"));
    m_removeButton->setIcon(icons::icon(QStringLiteral("icon_remove")));
    m_removeButton->setToolTip(tr("Remove"));
    m_removeButton->setAutoRaise(true);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("projectSearchField"));
    m_search->setPlaceholderText(tr("Filter"));
    m_search->setClearButtonEnabled(true);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(4, 4, 4, 4);
    bottom->setSpacing(2);
    bottom->addWidget(m_addButton);
    bottom->addWidget(m_removeButton);
    bottom->addWidget(m_search, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tree, 1);
    layout->addLayout(bottom);

    m_connection = m_controller.changed().connect([this](const NavigatorChange& c) { onChange(c); });

    connect(m_tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionChangedByUser(); });
    // Also comes when restoreExpansion opens a row, which tells the controller of a state it
    // already has, so itemExpansionChanged must accept a repeated state.
    connect(m_tree, &QTreeView::expanded, this,
            [this](const QModelIndex& index) { m_controller.itemExpansionChanged(m_model->itemAt(index), true); });
    connect(m_tree, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { m_controller.itemExpansionChanged(m_model->itemAt(index), false); });
    connect(m_tree->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_following)
            m_controller.scrolled(value);
    });
    connect(tree, &ProjectOutlineView::contextMenuAt, this, [this](const QPoint& pos) {
        QMenu* menu = buildContextMenu(pos, this);
        menu->exec(m_tree->viewport()->mapToGlobal(pos));
        // Deletion waits for the event loop, after the handler of the chosen entry is done.
        menu->deleteLater();
    });
    connect(m_search, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_controller.setSearchText(text.toStdString()); });
    connect(m_addButton, &QToolButton::clicked, this, [this] { m_controller.addButtonAction(); });
    connect(m_removeButton, &QToolButton::clicked, this, [this] { m_controller.removeButtonAction(); });

    // Comes after the connection to changed(), so that changes announced while loading reach the
    // tree. The buttons are then set once, whether or not a Buttons change came.
    m_controller.viewDidLoad();
    updateButtons();
}

ProjectPanelView::~ProjectPanelView()
{
    // The connected lambda holds this view's pointer, so it must not be called once the view is
    // gone.
    m_controller.changed().disconnect(m_connection);
}

QMenu* ProjectPanelView::buildContextMenu(const QPoint& viewportPos, QWidget* parent)
{
    const QModelIndex index = m_tree->indexAt(viewportPos);
    // A point below the last row gives an invalid index; the false passed along with its item
    // tells the controller that no row was hit.
    const auto entries = m_controller.contextMenu(m_model->itemAt(index), index.isValid());
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("projectContextMenu"));
    for (const auto& entry : entries) {
        if (!entry.command) {
            menu->addSeparator();
            continue;
        }
        const auto command = *entry.command;
        menu->addAction(qs(entry.title), this, [this, command] { m_controller.runMenuCommand(command); });
    }
    return menu;
}

void ProjectPanelView::onChange(const NavigatorChange& change)
{
    Following following(m_following);
    switch (change.kind) {
        case NavigatorChange::Kind::Reset:
            m_model->resetRows();
            restoreExpansion({});
            showSelection();
            break;
        case NavigatorChange::Kind::Inserted:
            m_model->insertRows(change.item, change.rows);
            // change.rows are positions after the insertion, so each index is looked up once the
            // model has the rows. A null change.item means rows at the top level.
            for (std::size_t row : change.rows)
                restoreExpansion(m_model->index(static_cast<int>(row), 0,
                                                change.item ? m_model->indexOf(change.item) : QModelIndex()));
            break;
        case NavigatorChange::Kind::Removed:
            m_model->removeRows(change.item, change.rows);
            break;
        case NavigatorChange::Kind::Item:
            m_model->itemChanged(change.item);
            break;
        case NavigatorChange::Kind::AllItems:
            m_model->allItemsChanged();
            break;
        case NavigatorChange::Kind::Selection:
            showSelection();
            break;
        case NavigatorChange::Kind::Expand: {
            const QModelIndex index = m_model->indexOf(change.item);
            if (index.isValid())
                m_tree->expand(index);
            break;
        }
        case NavigatorChange::Kind::EditName: {
            const QModelIndex index = m_model->indexOf(change.item);
            if (index.isValid()) {
                m_tree->scrollTo(index);
                // NoUpdate makes the row current for the editor and leaves the selection as it is.
                m_tree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
                m_tree->edit(index);
            }
            break;
        }
        case NavigatorChange::Kind::ScrollTo: {
            const QModelIndex index = m_model->indexOf(change.item);
            if (index.isValid())
                m_tree->scrollTo(index);
            break;
        }
        case NavigatorChange::Kind::ScrollOffset:
            // The scroll bar limits the value to its present range, so the rows must be in place
            // before this change comes.
            m_tree->verticalScrollBar()->setValue(static_cast<int>(m_controller.scrollOffset()));
            break;
        case NavigatorChange::Kind::Buttons:
            updateButtons();
            break;
    }
}

void ProjectPanelView::restoreExpansion(const QModelIndex& index)
{
    // New rows come collapsed; those the navigator has open are opened again, with their rows.
    if (index.isValid()) {
        // A closed row ends its branch. With A open and its children B closed and C open, A is
        // expanded, B is left with its rows unvisited, and C is expanded.
        if (!m_controller.isExpanded(m_model->itemAt(index)))
            return;
        m_tree->expand(index);
    }
    for (int row = 0, rows = m_model->rowCount(index); row < rows; ++row)
        restoreExpansion(m_model->index(row, 0, index));
}

void ProjectPanelView::showSelection()
{
    QItemSelection selection;
    // Items without a row in the tree are left out. The rest are applied in one select call, so
    // the old selection is replaced in a single step; an empty list clears it.
    for (const auto& item : m_controller.selection()) {
        const QModelIndex index = m_model->indexOf(item);
        if (index.isValid())
            selection.select(index, index);
    }
    QItemSelectionModel* model = m_tree->selectionModel();
    model->select(selection, QItemSelectionModel::ClearAndSelect);
    // Set after the selection and with NoUpdate, so that making the primary item current doesn't
    // reduce a multiple selection to one row.
    const QModelIndex primary = m_model->indexOf(m_controller.primarySelectedItem());
    if (m_controller.primarySelectedItem() && primary.isValid()) {
        model->setCurrentIndex(primary, QItemSelectionModel::NoUpdate);
        m_tree->scrollTo(primary);
    }
}

void ProjectPanelView::selectionChangedByUser()
{
    if (m_following)
        return;
    // Offers the rows the user selected, none if the selection was cleared, along with the item of
    // the current row, which need not be one of the selected.
    std::vector<NavigatorItem> proposed;
    for (const QModelIndex& index : m_tree->selectionModel()->selectedRows())
        proposed.push_back(m_model->itemAt(index));
    m_controller.selectionProposed(std::move(proposed), m_model->itemAt(m_tree->selectionModel()->currentIndex()));
}

void ProjectPanelView::updateButtons()
{
    m_addButton->setEnabled(m_controller.addButtonEnabled());
    m_removeButton->setEnabled(m_controller.removeButtonEnabled());
}

}  // namespace vantor
