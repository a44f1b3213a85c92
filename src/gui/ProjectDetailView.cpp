/*
 * Builds the inspector's project view and keeps it in step with ProjectDetailViewController, which
 * holds the rows, the selection and the chosen page. User input goes to the controller as calls;
 * what is shown comes back through changed() to onChange, which updates tables, fields or pages
 * and then the buttons. The tables draw their cells through ObjectTableModel callbacks that ask
 * the controller, so the view stores no rows of its own. While onChange runs, m_following is above
 * zero and selection signals are not sent back.
 */
#include "ProjectDetailView.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "AuthSettingsPanel.h"
#include "BasicInfoPanel.h"
#include "InspectorWidgets.h"

namespace vantor {

namespace {

// Segment 0 is the "Common" page, where the view starts.
int segment(int tab)
{
    // Every tab other than kCommonPage gives 1. The number serves both the switch and m_pages, so
    // the order of the pages added in the constructor must match the switch's segments.
    return tab == ProjectDetailViewController::kCommonPage ? 0 : 1;
}

}  // namespace

ProjectDetailView::ProjectDetailView(ProjectDetailViewController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("projectDetailView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    m_switch = new PageSwitch(tr("Common"), tr("Project"), QStringLiteral("projectPageSwitch"), this);
    m_switch->onSwitch = [this] { m_controller.tabAction(); };
    layout->addWidget(m_switch);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("projectPages"));
    m_basicInfo = new BasicInfoPanel(m_controller.basicInfoView(), QStringLiteral("project"), m_pages);
    m_pages->addWidget(m_basicInfo);
    auto* scroll = new QScrollArea(m_pages);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the page, which buildProjectPage makes without a parent.
    scroll->setWidget(buildProjectPage());
    m_pages->addWidget(scroll);
    layout->addWidget(m_pages, 1);

    // onChange uses the tables, fields and buttons without null checks, so the connection comes
    // after they are built. The Project change passed by hand then fills the view with the
    // controller's present state.
    m_connection = m_controller.changed().connect([this](const ProjectDetailChange& c) { onChange(c); });
    onChange({ProjectDetailChange::Kind::Project});
}

ProjectDetailView::~ProjectDetailView()
{
    // The connected lambda holds this view's pointer, so it must be gone before the view is. The
    // controller is held by reference and has to outlive the view.
    m_controller.changed().disconnect(m_connection);
}

// Files the new model and view under index(t), so the values of ProjectTable must stay within the
// four slots of m_models and m_tables.
QTableView* ProjectDetailView::addTable(ProjectTable t, const QString& objectName, QWidget* parent)
{
    ObjectTableModel::Source source;
    for (const auto& title : ProjectDetailViewController::columnTitles(t))
        source.headers << qs(title);
    source.count = [this, t] { return m_controller.rowCount(t); };
    // Asks the controller anew for each cell. A row outside the present list gives an empty text:
    // with 3 rows, row 2 is the last one read and row 3 gives none.
    source.text = [this, t](int row, int column) {
        const auto rows = m_controller.rows(t);
        if (row < 0 || static_cast<std::size_t>(row) >= rows.size())
            return QString();
        return qs(ProjectDetailViewController::cellText(t, *rows[static_cast<std::size_t>(row)],
                                                        static_cast<std::size_t>(column)));
    };
    m_models[index(t)] = new ObjectTableModel(std::move(source), this);
    QTableView* view = makeInspectorTable(objectName, m_models[index(t)], parent);
    m_tables[index(t)] = view;
    // The selection model belongs to the model the view has now; a later setModel would bring a
    // new one and leave this connection on the old.
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, t, view] {
        if (!m_following)
            m_controller.selectionDidChange(t, selectedRows(view));
        showEnabling();
    });
    if (t == ProjectTable::GetParams || t == ProjectTable::PostDatas) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [this, t, view](const QPoint& pos) {
            QMenu menu(view);
            const bool selected = !m_controller.selectedRows(t).empty();
            const std::pair<QString, EditCommand> items[] = {{tr("Cut"), EditCommand::Cut},
                                                             {tr("Copy"), EditCommand::Copy},
                                                             {tr("Paste"), EditCommand::Paste},
                                                             {tr("Delete"), EditCommand::Delete}};
            for (const auto& [text, command] : items) {
                const EditCommand c = command;
                QAction* a = menu.addAction(text, this, [this, t, c] { m_controller.editCommand(c, t); });
                // Cut, Copy and Delete need a selected row; Paste works without one, as in an
                // empty table.
                a->setEnabled(selected || c == EditCommand::Paste);
            }
            // exec returns only after the menu has closed, so the menu can live on the stack. A
            // scroll area reports pos in viewport coordinates, hence the mapping from the
            // viewport.
            menu.exec(view->viewport()->mapToGlobal(pos));
        });
    }
    return view;
}

QWidget* ProjectDetailView::buildProjectPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("projectPage"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(2);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_baseUrl = new QLineEdit(page);
    m_baseUrl->setObjectName(QStringLiteral("projectBaseUrlField"));
    m_baseUrl->setPlaceholderText(QStringLiteral("https://api.example.com/v1"));
    m_website = new QLineEdit(page);
    m_website->setObjectName(QStringLiteral("projectWebsiteField"));
    form->addRow(tr("&Base URL"), m_baseUrl);
    form->addRow(tr("&Web Site"), m_website);
    // The authentication the Apis take unless they name their own: the choice, its fields below.
    auto* auth = new AuthSettingsPanel(m_controller.auth(), page);
    auth->chooser()->setToolTip(tr("How the project's Apis authenticate unless they name their own"));
    form->addRow(tr("&Auth"), auth->chooser());
    form->addRow(QString(), auth->details());
    layout->addLayout(form);
    // editingFinished comes on Return or when the focus leaves, so the controller gets the
    // finished text and not one call per key.
    connect(m_baseUrl, &QLineEdit::editingFinished, this,
            [this] { m_controller.baseUrlEditingEnded(ss(m_baseUrl->text())); });
    connect(m_website, &QLineEdit::editingFinished, this,
            [this] { m_controller.websiteUrlEditingEnded(ss(m_website->text())); });

    struct Section {
        ProjectTable table;
        QString title, tableName, prefix;
        int addTag, removeTag;
    };
    const Section sections[] = {
        {ProjectTable::GetParams, tr("Common GET Parameters"), QStringLiteral("commonGetParamsTable"),
         QStringLiteral("CommonGetParam"), ProjectDetailViewController::kAddGetParamTag,
         ProjectDetailViewController::kRemoveGetParamTag},
        {ProjectTable::PostDatas, tr("Common POST Data"), QStringLiteral("commonPostDatasTable"),
         QStringLiteral("CommonPostData"), ProjectDetailViewController::kAddPostDataTag,
         ProjectDetailViewController::kRemovePostDataTag},
    };
    std::size_t b = 0;
    // Each pass fills two slots of m_paramButtons: GET takes 0 and 1, POST takes 2 and 3.
    // showEnabling relies on these positions, so the order of the sections matters. The prefix
    // makes the object names, such as addCommonGetParamButton.
    for (const auto& s : sections) {
        auto* add = smallButton(QStringLiteral("icon_add"), QStringLiteral("add") + s.prefix + QStringLiteral("Button"),
                                tr("Add"), page);
        auto* remove = smallButton(QStringLiteral("icon_remove"),
                                   QStringLiteral("remove") + s.prefix + QStringLiteral("Button"), tr("Remove"), page);
        auto* edit = smallButton(QStringLiteral("icon_edit"),
                                 QStringLiteral("edit") + s.prefix + QStringLiteral("Button"), tr("Edit..."), page);
        m_paramButtons[b++] = remove;
        m_paramButtons[b++] = edit;
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 6, 0, 0);
        row->addWidget(sectionLabel(s.title, page));
        row->addStretch(1);
        row->addWidget(add);
        row->addWidget(remove);
        row->addWidget(edit);
        layout->addLayout(row);
        QTableView* view = addTable(s.table, s.tableName, page);
        // 31 + 22 * 4 + 4 = 123 pixels, whatever the number of rows; the table scrolls beyond
        // that.
        view->setFixedHeight(31 + 22 * 4 + 4);
        fitColumns(view);
        layout->addWidget(view);
        // The lambdas outlive the local sections array, so they capture copies of the values and
        // not s.
        const int addTag = s.addTag, removeTag = s.removeTag;
        const bool isPost = s.table == ProjectTable::PostDatas;
        connect(add, &QToolButton::clicked, this, [this, addTag] { m_controller.editParamAction(addTag); });
        connect(remove, &QToolButton::clicked, this, [this, removeTag] { m_controller.editParamAction(removeTag); });
        auto open = [this, isPost] {
            if (isPost)
                m_controller.editPostDataAction();
            else
                m_controller.editGetParamAction();
        };
        connect(edit, &QToolButton::clicked, this, open);
        // Activating a row does the same as the Edit button. open passes no row, so the controller
        // must know from its own selection which one is meant.
        connect(view, &QTableView::activated, this, open);
    }
    const std::pair<ProjectTable, QString> lists[] = {{ProjectTable::Apis, tr("Apis")},
                                                      {ProjectTable::Beans, tr("Beans")}};
    for (const auto& [t, title] : lists) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 6, 0, 0);
        row->addWidget(sectionLabel(title, page));
        layout->addLayout(row);
        QTableView* view = addTable(
            t, t == ProjectTable::Apis ? QStringLiteral("projectApisTable") : QStringLiteral("projectBeansTable"),
            page);
        // At least 31 + 22 * 3 + 4 = 101 pixels; the stretch of 1 given to both lists shares the
        // page's spare height between them.
        view->setMinimumHeight(31 + 22 * 3 + 4);
        fitColumns(view);
        layout->addWidget(view, 1);
    }
    return page;
}

// Finds the table that is, or contains, the given widget, so a focused viewport or cell editor
// counts as its table. A null widget or one outside the tables gives nullopt.
std::optional<ProjectTable> ProjectDetailView::tableOf(const QWidget* widget) const
{
    for (ProjectTable t : {ProjectTable::GetParams, ProjectTable::PostDatas, ProjectTable::Apis, ProjectTable::Beans}) {
        const QTableView* view = m_tables[index(t)];
        if (widget && (widget == view || view->isAncestorOf(widget)))
            return t;
    }
    return std::nullopt;
}

void ProjectDetailView::onChange(const ProjectDetailChange& change)
{
    // Being a counter, it stays raised until the outermost of nested changes ends. It is lowered
    // by hand at the end, so a return from within the switch would stop the user's selections from
    // being reported from then on.
    ++m_following;
    switch (change.kind) {
        case ProjectDetailChange::Kind::Project:
            for (ProjectTable t :
                 {ProjectTable::GetParams, ProjectTable::PostDatas, ProjectTable::Apis, ProjectTable::Beans}) {
                // The reset drops the view's selection, so the model is reset first and the
                // controller's selection is put back after it.
                m_models[index(t)]->apply(RowChange::reset());
                selectRows(m_tables[index(t)], m_controller.selectedRows(t));
            }
            showFields();
            m_switch->setCurrent(segment(m_controller.currentTabIndex()));
            m_pages->setCurrentIndex(segment(m_controller.currentTabIndex()));
            setEnabled(m_controller.project() != nullptr);
            break;
        case ProjectDetailChange::Kind::Rows:
            // The selected row numbers count the new rows, so the model takes in the change before
            // they are selected.
            m_models[index(change.table)]->apply(change.rows);
            selectRows(m_tables[index(change.table)], m_controller.selectedRows(change.table));
            break;
        case ProjectDetailChange::Kind::Values:
            for (auto* model : m_models)
                model->refreshValues();
            break;
        case ProjectDetailChange::Kind::Selection:
            selectRows(m_tables[index(change.table)], m_controller.selectedRows(change.table));
            break;
        case ProjectDetailChange::Kind::Fields:
            showFields();
            break;
        case ProjectDetailChange::Kind::Pages:
            m_switch->setCurrent(segment(m_controller.currentTabIndex()));
            m_pages->setCurrentIndex(segment(m_controller.currentTabIndex()));
            break;
    }
    showEnabling();
    --m_following;
}

void ProjectDetailView::showFields()
{
    // Keeps text being typed: a field that has the focus and was modified isn't overwritten. Equal
    // text is skipped too, since setText would move the cursor to the end and clear the undo
    // history.
    auto show = [](QLineEdit* field, const std::string& text) {
        const QString shown = qs(text);
        if (field->text() != shown && !(field->hasFocus() && field->isModified()))
            field->setText(shown);
    };
    show(m_baseUrl, m_controller.baseUrlText());
    show(m_website, m_controller.websiteUrlText());
}

void ProjectDetailView::showEnabling()
{
    // Reads the controller's selection, not the view's, so a selection made by the user has to be
    // reported before this is called.
    const bool get = !m_controller.selectedRows(ProjectTable::GetParams).empty();
    const bool post = !m_controller.selectedRows(ProjectTable::PostDatas).empty();
    m_paramButtons[0]->setEnabled(get);
    m_paramButtons[1]->setEnabled(get);
    m_paramButtons[2]->setEnabled(post);
    m_paramButtons[3]->setEnabled(post);
}

}  // namespace vantor
