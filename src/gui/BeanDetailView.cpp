/*
 * Shows one Bean on two stacked pages: its basic information, and a page with the class name, a
 * table of properties and a table of connected Apis. Buttons, menus and fields call the
 * controller, and the widgets are brought up to date when its changed() signal reaches onChange.
 * The tables read their cells from the controller through callbacks. While onChange runs,
 * m_following keeps selections set by the code from being reported back as the user's.
 */
#include "BeanDetailView.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "BasicInfoPanel.h"
#include "InspectorWidgets.h"

namespace vantor {

namespace {

// Turns the controller's tab index into the position used by both the switch and the page stack:
// kCommonPage gives 0, and whatever else comes gives 1, so the result fits the two pages.
int segment(int tab)
{
    return tab == BeanDetailViewController::kCommonPage ? 0 : 1;
}

}  // namespace

BeanDetailView::BeanDetailView(BeanDetailViewController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("beanDetailView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    m_switch = new PageSwitch(tr("Common"), tr("Bean"), QStringLiteral("beanPageSwitch"), this);
    // No page number is passed on. The stack turns in onChange, which reads currentTabIndex()
    // again.
    m_switch->onSwitch = [this] { m_controller.tabAction(); };
    layout->addWidget(m_switch);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("beanPages"));
    // The basic information has to be added first, because segment() returns 0 for it and 1 for
    // the Bean page.
    m_basicInfo = new BasicInfoPanel(m_controller.basicInfoView(), QStringLiteral("bean"), m_pages);
    m_pages->addWidget(m_basicInfo);
    m_pages->addWidget(buildBeanPage());
    layout->addWidget(m_pages, 1);

    m_connection = m_controller.changed().connect([this](const BeanDetailChange& c) { onChange(c); });
    // The first fill takes the same path as a later change of Bean. It needs both tables, their
    // models and the buttons, so it comes after buildBeanPage().
    onChange({BeanDetailChange::Kind::Bean});
}

BeanDetailView::~BeanDetailView()
{
    m_controller.changed().disconnect(m_connection);
}

// Builds the model and the view of one table and files both under index(t), where onChange,
// tableOf and the header's accessors look them up. The caller places the returned view in a
// layout.
QTableView* BeanDetailView::addTable(BeanTable t, const QString& objectName, QWidget* parent)
{
    ObjectTableModel::Source source;
    for (const auto& title : BeanDetailViewController::columnTitles(t))
        source.headers << qs(title);
    // The callbacks ask the controller at the moment they are called, so row and column counts
    // must match its current state; onChange therefore applies row changes to the model before it
    // touches the selection.
    source.count = [this, t] { return m_controller.rowCount(t); };
    source.text = [this, t](int row, int column) {
        return qs(m_controller.cellText(t, static_cast<std::size_t>(row), static_cast<std::size_t>(column)));
    };
    m_models[index(t)] = new ObjectTableModel(std::move(source), this);
    QTableView* view = makeInspectorTable(objectName, m_models[index(t)], parent, t == BeanTable::Properties);
    m_tables[index(t)] = view;
    // Selections made by selectRows within onChange came from the controller and are not sent back
    // to it. The buttons are refreshed in both cases.
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, t, view] {
        if (!m_following)
            m_controller.selectionDidChange(t, selectedRows(view));
        showEnabling();
    });
    return view;
}

QWidget* BeanDetailView::buildBeanPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("beanPage"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(2);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_className = new ValidatedLineEdit(page);
    m_className->setObjectName(QStringLiteral("beanClassField"));
    m_className->onEditingEnded = [this](const QString& text) { return m_controller.beanNameEditingEnded(ss(text)); };
    form->addRow(tr("C&lass"), m_className);
    layout->addLayout(form);

    auto* add = smallButton(QStringLiteral("icon_add"), QStringLiteral("addPropertyButton"), tr("Add Property"), page);
    m_removeProperty =
        smallButton(QStringLiteral("icon_remove"), QStringLiteral("removePropertyButton"), tr("Remove"), page);
    m_editProperty =
        smallButton(QStringLiteral("icon_edit"), QStringLiteral("editPropertyButton"), tr("Edit..."), page);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 6, 0, 0);
    row->addWidget(sectionLabel(tr("Properties"), page));
    row->addStretch(1);
    row->addWidget(add);
    row->addWidget(m_removeProperty);
    row->addWidget(m_editProperty);
    layout->addLayout(row);
    QTableView* properties = addTable(BeanTable::Properties, QStringLiteral("propertiesTable"), page);
    fitColumns(properties);
    // Stretch 3 here against 2 for the Apis table: of 500 pixels to share, about 300 go to the
    // properties, as far as the size limits allow.
    layout->addWidget(properties, 3);
    connect(add, &QToolButton::clicked, this,
            [this] { m_controller.editAction(BeanDetailViewController::kAddPropertyTag); });
    connect(m_removeProperty, &QToolButton::clicked, this,
            [this] { m_controller.editAction(BeanDetailViewController::kRemovePropertiesTag); });
    connect(m_editProperty, &QToolButton::clicked, this,
            [this] { m_controller.editAction(BeanDetailViewController::kEditPropertyTag); });
    connect(properties, &QTableView::activated, this, [this] { m_controller.editPropertyAction(true); });
    properties->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(properties, &QWidget::customContextMenuRequested, this, [this, properties](const QPoint& pos) {
        QMenu menu(properties);
        const bool selected = !m_controller.selectedRows(BeanTable::Properties).empty();
        const std::pair<QString, EditCommand> items[] = {{tr("Cut"), EditCommand::Cut},
                                                         {tr("Copy"), EditCommand::Copy},
                                                         {tr("Paste"), EditCommand::Paste},
                                                         {tr("Delete"), EditCommand::Delete}};
        for (const auto& [text, command] : items) {
            // Before C++20 a lambda cannot capture a structured binding, so the command is copied
            // into a plain variable first.
            const EditCommand c = command;
            QAction* a = menu.addAction(text, this, [this, c] { m_controller.editCommand(c, BeanTable::Properties); });
            // Paste needs no selected row, so it stays available in an empty table; the other
            // three commands need at least one.
            a->setEnabled(selected || c == EditCommand::Paste);
        }
        // A scroll area reports the menu position in its viewport's coordinates, so the viewport
        // does the mapping. exec() returns after the menu closes, which lets the menu live on the
        // stack.
        menu.exec(properties->viewport()->mapToGlobal(pos));
    });

    m_removeConnected = smallButton(QStringLiteral("icon_remove"), QStringLiteral("removeConnectedApiButton"),
                                    tr("Remove the Mapping"), page);
    auto* apisRow = new QHBoxLayout;
    apisRow->setContentsMargins(0, 6, 0, 0);
    apisRow->addWidget(sectionLabel(tr("Connected Apis"), page));
    apisRow->addStretch(1);
    apisRow->addWidget(m_removeConnected);
    layout->addLayout(apisRow);
    QTableView* apis = addTable(BeanTable::ConnectedApis, QStringLiteral("connectedApisTable"), page);
    fitColumns(apis);
    layout->addWidget(apis, 2);
    connect(m_removeConnected, &QToolButton::clicked, this,
            [this] { m_controller.editAction(BeanDetailViewController::kRemoveConnectedApiTag); });
    return page;
}

// Finds the table that is the widget or contains it, such as for a focused viewport or cell
// editor. A null widget, or one outside both tables, gives nullopt.
std::optional<BeanTable> BeanDetailView::tableOf(const QWidget* widget) const
{
    for (BeanTable t : {BeanTable::Properties, BeanTable::ConnectedApis}) {
        const QTableView* view = m_tables[index(t)];
        if (widget && (widget == view || view->isAncestorOf(widget)))
            return t;
    }
    return std::nullopt;
}

void BeanDetailView::onChange(const BeanDetailChange& change)
{
    // A counter rather than a flag: if a step here sets off another change, the inner call ends at
    // 1 and the outer one stays guarded.
    ++m_following;
    switch (change.kind) {
        case BeanDetailChange::Kind::Bean:
            for (BeanTable t : {BeanTable::Properties, BeanTable::ConnectedApis}) {
                // Rows come before the selection, since the controller's selected row numbers
                // refer to the new rows.
                m_models[index(t)]->apply(RowChange::reset());
                selectRows(m_tables[index(t)], m_controller.selectedRows(t));
            }
            m_className->setText(qs(m_controller.beanNameText()));
            m_className->setModified(false);
            m_switch->setCurrent(segment(m_controller.currentTabIndex()));
            m_pages->setCurrentIndex(segment(m_controller.currentTabIndex()));
            // Without a Bean the whole view is disabled, including the page switch.
            setEnabled(m_controller.bean() != nullptr);
            break;
        case BeanDetailChange::Kind::Rows:
            m_models[index(change.table)]->apply(change.rows);
            selectRows(m_tables[index(change.table)], m_controller.selectedRows(change.table));
            break;
        case BeanDetailChange::Kind::Values:
            // Both tables are refreshed whatever change.table says; rows and selection stay as
            // they are.
            for (auto* model : m_models)
                model->refreshValues();
            break;
        case BeanDetailChange::Kind::Selection:
            selectRows(m_tables[index(change.table)], m_controller.selectedRows(change.table));
            break;
        case BeanDetailChange::Kind::ClassName:
            // A refused class name shows the old one again, whatever was typed.
            m_className->setText(qs(m_controller.beanNameText()));
            m_className->setModified(false);
            break;
        case BeanDetailChange::Kind::Pages:
            m_switch->setCurrent(segment(m_controller.currentTabIndex()));
            m_pages->setCurrentIndex(segment(m_controller.currentTabIndex()));
            break;
    }
    // A change that leaves the selection as it was sends no selection signal, so the buttons are
    // also refreshed here.
    showEnabling();
    --m_following;
}

void BeanDetailView::showEnabling()
{
    const bool property = !m_controller.selectedRows(BeanTable::Properties).empty();
    m_removeProperty->setEnabled(property);
    m_editProperty->setEnabled(property);
    m_removeConnected->setEnabled(!m_controller.selectedRows(BeanTable::ConnectedApis).empty());
}

}  // namespace vantor
