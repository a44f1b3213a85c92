/*
 * Builds the inspector's Api view from Qt widgets and keeps it in step with an
 * ApiDetailViewController. The constructor assembles two stacks of pages in a splitter, subscribes
 * to the controller's changes and then plays one full change to itself to fill everything in. User
 * input travels from widget signals into controller calls; the answer comes back as an
 * ApiDetailChange, which onChange turns into calls of the show functions, and these read the
 * controller afresh. While onChange runs, m_following is above zero, so that selections and check
 * marks set by the view itself are not reported as the user's.
 */
#include "ApiDetailView.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "BasicInfoPanel.h"
#include "InspectorWidgets.h"
#include "RequestSettingsPanel.h"

namespace vantor {

namespace {

// Segment 0 of each switch is the page the view starts on.
int upperSegment(int tab)
{
    // A tab index other than kApiPage falls to segment 1, so an unexpected value still selects an
    // existing page.
    return tab == ApiDetailViewController::kApiPage ? 0 : 1;
}
// The result indexes both the switch and the stacked widget, so it has to match the order in which
// the constructor adds the pages: results first, parameter groups second.
int lowerSegment(int tab)
{
    return tab == ApiDetailViewController::kResultsPage ? 0 : 1;
}

// The stretch between the title and the buttons pushes the buttons to the right edge. The row has
// no parent when it is returned; the caller must add it to another layout, which then owns it.
QHBoxLayout* titleRow(QLabel* title, std::initializer_list<QWidget*> buttons)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 3, 0, 0);
    row->setSpacing(2);
    row->addWidget(title);
    row->addStretch(1);
    for (QWidget* b : buttons)
        row->addWidget(b);
    return row;
}

}  // namespace

// All widgets have to exist before the last two statements, because the show functions use the
// member pointers without testing them for null.
ApiDetailView::ApiDetailView(ApiDetailViewController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("apiDetailView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("apiDetailSplitter"));
    splitter->setChildrenCollapsible(false);

    // Upper part: the Api page or the basic information.
    auto* upper = new QWidget(splitter);
    auto* upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(8, 6, 8, 0);
    upperLayout->setSpacing(4);
    m_upperSwitch = new PageSwitch(tr("Api"), tr("Common"), QStringLiteral("apiPageSwitch"), upper);
    // A click only informs the controller. The stack below is turned in showPages, from the tab
    // index the controller reports.
    m_upperSwitch->onSwitch = [this] { m_controller.tabAction(); };
    upperLayout->addWidget(m_upperSwitch);
    m_upperPages = new QStackedWidget(upper);
    m_upperPages->setObjectName(QStringLiteral("apiUpperPages"));
    auto* scroll = new QScrollArea(m_upperPages);
    // The page takes the width of the scroll area, so with the horizontal bar switched off only
    // vertical scrolling remains when the window is low.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // buildApiPage returns a widget without a parent; setWidget makes the scroll area its owner.
    scroll->setWidget(buildApiPage());
    // The scroll area becomes page 0 and the basic information page 1, the numbers upperSegment
    // returns.
    m_upperPages->addWidget(scroll);
    m_basicInfo = new BasicInfoPanel(m_controller.basicInfoView(), QStringLiteral("api"), m_upperPages);
    m_upperPages->addWidget(m_basicInfo);
    upperLayout->addWidget(m_upperPages, 1);

    // Lower part: the results or the parameter groups.
    auto* lower = new QWidget(splitter);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(8, 2, 8, 6);
    lowerLayout->setSpacing(2);
    m_lowerSwitch = new PageSwitch(tr("Results"), tr("Param Groups"), QStringLiteral("apiBottomSwitch"), lower);
    m_lowerSwitch->onSwitch = [this] { m_controller.bottomTabAction(); };
    lowerLayout->addWidget(m_lowerSwitch);
    m_lowerPages = new QStackedWidget(lower);
    m_lowerPages->setObjectName(QStringLiteral("apiLowerPages"));
    m_lowerPages->addWidget(buildResultsPage());
    m_lowerPages->addWidget(buildGroupsPage());
    lowerLayout->addWidget(m_lowerPages, 1);

    splitter->addWidget(upper);
    splitter->addWidget(lower);
    // The results take a fifth of the height (at least one row of them); the request and its
    // preview the rest.
    splitter->setStretchFactor(0, 4);
    splitter->setStretchFactor(1, 1);
    // Stretch factors govern how a later resize is shared out. These first sizes give the same
    // division at once: 560 of 700 is four fifths.
    splitter->setSizes({560, 140});
    layout->addWidget(splitter);

    // Subscribed only now, so no change can reach a half-built view. The returned id is what the
    // destructor needs to end the subscription.
    m_connection = m_controller.changed().connect([this](const ApiDetailChange& c) { onChange(c); });
    // A full change made up here fills the tables, fields, preview, pages and checks from the
    // controller's present state, without waiting for it to announce something.
    onChange({ApiDetailChange::Kind::Api});
}

// The controller is held by reference and must still be alive here. Without the disconnect, its
// next change would call a lambda that holds a pointer to a destroyed view.
ApiDetailView::~ApiDetailView()
{
    m_controller.changed().disconnect(m_connection);
}

// The model is given functions instead of data: the row count, text and colour are asked of the
// controller at the moment of each call, so no copy of the rows is kept here that could go stale.
ObjectTableModel* ApiDetailView::makeModel(ApiTable table)
{
    ObjectTableModel::Source source;
    // The titles are copied once, so the columns of a table stay the same for the life of its
    // model.
    for (const auto& title : ApiDetailViewController::columnTitles(table))
        source.headers << qs(title);
    source.count = [this, table] { return m_controller.rowCount(table); };
    source.text = [this, table](int row, int column) {
        // The rows are fetched again for each cell and the index is checked against them, since
        // the controller's list may already be shorter than what the table last drew. With three
        // rows, row 3 yields an empty text instead of reading past the end.
        const auto rows = m_controller.rows(table);
        if (row < 0 || static_cast<std::size_t>(row) >= rows.size())
            return QString();
        return qs(ApiDetailViewController::cellText(table, *rows[static_cast<std::size_t>(row)],
                                                    static_cast<std::size_t>(column)));
    };
    source.color = [this, table](int row, int column) {
        const auto rows = m_controller.rows(table);
        if (row < 0 || static_cast<std::size_t>(row) >= rows.size())
            return QColor();
        const auto color = ApiDetailViewController::cellColor(table, *rows[static_cast<std::size_t>(row)],
                                                              static_cast<std::size_t>(column));
        // An invalid QColor tells the model that the controller names no colour for this cell.
        return color ? QColor(color->red, color->green, color->blue) : QColor();
    };
    // As a child of the view, the model is deleted with it; the array entry is a plain pointer
    // through which onChange reaches the model.
    auto* model = new ObjectTableModel(std::move(source), this);
    m_models[index(table)] = model;
    return model;
}

// Stores the model and the table under the same index. Call it once for each ApiTable: a second
// call would overwrite both pointers, and the first table would get no more updates.
QTableView* ApiDetailView::addTable(ApiTable t, const QString& objectName, QWidget* parent)
{
    const bool multi = t == ApiTable::GetParams || t == ApiTable::PostDatas;
    QTableView* view = makeInspectorTable(objectName, makeModel(t), parent, multi);
    m_tables[index(t)] = view;
    // A view gets its selection model along with its data model, and setModel would replace it.
    // This connection therefore needs the model to be in place already and not to be exchanged
    // later.
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, t, view] {
        if (!m_following)
            m_controller.selectionDidChange(t, selectedRows(view));
    });
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this, t, view](const QPoint& pos) {
        // A new menu is built for each opening, because its entries are enabled by the selection
        // of that moment. exec returns once the menu is closed, so it can be deleted directly
        // afterwards.
        QMenu* menu = buildContextMenu(t, view);
        // For a scrolling view the signal's position is relative to the viewport. Mapped through
        // the view itself, the menu would open too high by the height of the header.
        menu->exec(view->viewport()->mapToGlobal(pos));
        delete menu;
    });
    return view;
}

namespace {

// Picks the section whose title row also carries the body chooser.
bool isPostSection(ApiTable table)
{
    return table == ApiTable::PostDatas;
}

}  // namespace

// Lays the page out from top to bottom: the address form, a block for each parameter section, then
// the preview. The parts of the RequestSettingsPanel are placed one by one among the page's own
// widgets; the panel as a whole is not added to the layout. The page is returned without a parent.
QWidget* ApiDetailView::buildApiPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("apiPage"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(2);

    auto* form = new QFormLayout;
    // In some platform styles form fields keep to their size hint; this lets the address and path
    // rows use the full width everywhere.
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setVerticalSpacing(3);
    m_url = new QLineEdit(page);
    m_url->setObjectName(QStringLiteral("apiUrlField"));
    m_url->setPlaceholderText(QStringLiteral("${PROJECT_BASEURL}/path?"));
    m_path = new QLineEdit(page);
    m_path->setObjectName(QStringLiteral("apiPathField"));
    // The method stands before the address, the authentication beside the path; the body's
    // kind heads the POST data, the raw body's editor below them.
    m_requestSettings = new RequestSettingsPanel(m_controller.requestSettings(), page);
    auto* urlRow = new QHBoxLayout;
    urlRow->setSpacing(3);
    urlRow->addWidget(m_requestSettings->methodChooser());
    urlRow->addWidget(m_url, 1);
    auto* pathRow = new QHBoxLayout;
    pathRow->setSpacing(3);
    pathRow->addWidget(m_path, 1);
    pathRow->addWidget(m_requestSettings->authChooser());
    // The choosers keep to the height of the fields beside them.
    for (QWidget* chooser : {static_cast<QWidget*>(m_requestSettings->methodChooser()),
                             static_cast<QWidget*>(m_requestSettings->authChooser())})
        chooser->setMaximumHeight(m_url->sizeHint().height());
    // The mnemonics in the labels need a buddy to move the focus to. It is set by hand because the
    // rows hold layouts, and a form layout can pair a label by itself only with a single widget.
    auto* urlLabel = new QLabel(tr("&URL"), page);
    urlLabel->setBuddy(m_url);
    auto* pathLabel = new QLabel(tr("Pa&th"), page);
    pathLabel->setBuddy(m_path);
    form->addRow(urlLabel, urlRow);
    form->addRow(pathLabel, pathRow);
    layout->addLayout(form);
    layout->addWidget(m_requestSettings->methodNote());
    layout->addWidget(m_requestSettings->authDetails());
    // textEdited comes from typing and not from setText, so showFields can fill a field without a
    // call back to the controller. editingFinished follows on Enter or when the focus leaves, and
    // passes the complete text.
    connect(m_url, &QLineEdit::textEdited, this, [this](const QString& t) { m_controller.urlEdited(ss(t)); });
    connect(m_url, &QLineEdit::editingFinished, this, [this] { m_controller.urlEditingEnded(ss(m_url->text())); });
    connect(m_path, &QLineEdit::textEdited, this, [this](const QString& t) { m_controller.pathEdited(ss(t)); });
    connect(m_path, &QLineEdit::editingFinished, this, [this] { m_controller.pathEditingEnded(ss(m_path->text())); });

    // The two sections differ only in these values, so one loop builds both. remove and edit are
    // the addresses of member pointers, filled in by the loop because showEnabling needs those
    // buttons later; the Add button is not kept, as nothing changes it afterwards.
    struct ParamSection {
        ApiTable table;
        QString title, tableName, prefix;
        int addTag, removeTag;
        QToolButton** remove;
        QToolButton** edit;
    };
    const ParamSection sections[] = {
        {ApiTable::GetParams, tr("GET Parameters"), QStringLiteral("getParamsTable"), QStringLiteral("GetParam"),
         ApiDetailViewController::kAddGetParamTag, ApiDetailViewController::kRemoveGetParamTag, &m_removeGet,
         &m_editGet},
        {ApiTable::PostDatas, tr("POST Data"), QStringLiteral("postDatasTable"), QStringLiteral("PostData"),
         ApiDetailViewController::kAddPostDataTag, ApiDetailViewController::kRemovePostDataTag, &m_removePost,
         &m_editPost},
    };
    for (const auto& s : sections) {
        // The prefix completes the object names: GetParam gives addGetParamButton,
        // removeGetParamButton and editGetParamButton.
        auto* add = smallButton(QStringLiteral("icon_add"), QStringLiteral("add") + s.prefix + QStringLiteral("Button"),
                                tr("Add"), page);
        *s.remove = smallButton(QStringLiteral("icon_remove"),
                                QStringLiteral("remove") + s.prefix + QStringLiteral("Button"), tr("Remove"), page);
        *s.edit = smallButton(QStringLiteral("icon_edit"), QStringLiteral("edit") + s.prefix + QStringLiteral("Button"),
                              tr("Edit..."), page);
        // The limit is the Add button's height hint, but at least 20 pixels: a hint of 16 gives
        // 20, a hint of 24 gives 24.
        if (isPostSection(s.table)) {
            // The chooser keeps to the height of the title row's buttons.
            m_requestSettings->bodyChooser()->setMaximumHeight(std::max(add->sizeHint().height(), 20));
        }
        if (isPostSection(s.table))
            layout->addLayout(
                titleRow(sectionLabel(s.title, page), {m_requestSettings->bodyChooser(), add, *s.remove, *s.edit}));
        else
            layout->addLayout(titleRow(sectionLabel(s.title, page), {add, *s.remove, *s.edit}));
        QTableView* view = addTable(s.table, s.tableName, page);
        // As tall as its rows (one to four), under a lower header, so the preview below keeps the
        // room left.
        view->horizontalHeader()->setFixedHeight(27);
        fitHeightToRows(view, 1, 4);
        fitColumns(view);
        layout->addWidget(view);
        // Copied into locals so that the lambdas can hold plain values; the array of sections is
        // gone when a button is clicked.
        const int addTag = s.addTag, removeTag = s.removeTag;
        const bool isPost = s.table == ApiTable::PostDatas;
        connect(add, &QToolButton::clicked, this, [this, addTag] { m_controller.editParamAction(addTag); });
        connect(*s.remove, &QToolButton::clicked, this, [this, removeTag] { m_controller.editParamAction(removeTag); });
        // Shared by the Edit button and by activating a row, so both open the same editor. Qt
        // drops signal arguments the lambda does not take, so the activated index is not passed
        // on.
        auto open = [this, isPost] {
            if (isPost)
                m_controller.editPostDataAction();
            else
                m_controller.editGetParamAction();
        };
        connect(*s.edit, &QToolButton::clicked, this, open);
        connect(view, &QTableView::activated, this, open);  // double-click or Enter
        if (isPost)
            layout->addWidget(m_requestSettings->bodyDetails());
    }

    // The headers are sent as the end of the preview shows them: their count and their editor
    // sit on the preview's title row.
    m_headers = new QLabel(tr("Headers"), page);
    m_headers->setObjectName(QStringLiteral("headersSummary"));
    auto* editHeaders = new QPushButton(tr("Edit &Headers..."), page);
    editHeaders->setObjectName(QStringLiteral("editHeadersButton"));
    connect(editHeaders, &QPushButton::clicked, this, [this] { m_controller.editHeaders(); });
    QHBoxLayout* previewRow = titleRow(sectionLabel(tr("Request Preview"), page), {m_headers, editHeaders});
    // Replaces the spacing of 2 set by titleRow, which would put the header count too close to the
    // button.
    previewRow->setSpacing(6);
    layout->addLayout(previewRow);
    m_preview = new QTextEdit(page);
    m_preview->setObjectName(QStringLiteral("requestPreview"));
    m_preview->setReadOnly(true);
    m_preview->setLineWrapMode(QTextEdit::WidgetWidth);
    // A long address or value without spaces is broken wherever the line ends, so it stays
    // readable without scrolling sideways.
    m_preview->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The preview is the one item on the page added with a stretch and takes the height left over.
    // When less than 100 pixels remain, it keeps these and the page scrolls instead.
    m_preview->setMinimumHeight(100);
    m_preview->document()->setDocumentMargin(2);
    // Tab moves on to the next widget, so keyboard users do not get stuck in the preview.
    m_preview->setTabChangesFocus(true);
    m_preview->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_preview, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu* menu = m_preview->createStandardContextMenu();
        menu->addSeparator();
        // Without a table this menu holds just the cURL entry. addAction only lists an action in
        // the second menu and leaves its owner unchanged, so own has to live until exec has
        // returned; as a child of menu it is deleted together with it.
        QMenu* own = buildContextMenu(std::nullopt, menu);
        for (QAction* a : own->actions())
            menu->addAction(a);
        menu->exec(m_preview->viewport()->mapToGlobal(pos));
        delete menu;
    });
    layout->addWidget(m_preview, 1);
    return page;
}

// The page has no parent until the constructor adds it to the lower stack, which then owns it.
QWidget* ApiDetailView::buildResultsPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(2);
    QTableView* view = addTable(ApiTable::Results, QStringLiteral("resultsTable"), page);
    fitColumns(view);
    // Makes 57 pixels in all. The splitter does not let its parts collapse, so the table cannot be
    // dragged smaller than this.
    view->setMinimumHeight(31 + 22 + 4);
    layout->addWidget(view, 1);
    auto* row = new QHBoxLayout;
    m_removeResult =
        smallButton(QStringLiteral("icon_remove"), QStringLiteral("removeResultButton"), tr("Remove Result"), page);
    connect(m_removeResult, &QToolButton::clicked, this, [this] { m_controller.removeResultAction(); });
    m_autoCreate = new QCheckBox(tr("New result for every run"), page);
    m_autoCreate->setObjectName(QStringLiteral("autoCreateResultCheck"));
    // toggled is raised by setChecked as well as by a click, so the guard keeps showChecks from
    // sending the controller its own state.
    connect(m_autoCreate, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_following)
            m_controller.checkAction(ApiDetailViewController::kAutoCreateResultTag, on);
    });
    row->addWidget(m_removeResult);
    row->addStretch(1);
    row->addWidget(m_autoCreate);
    layout->addLayout(row);
    return page;
}

// The counterpart of buildResultsPage for the second lower page. The Add button needs no member,
// since it is usable whenever the view is.
QWidget* ApiDetailView::buildGroupsPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(2);
    QTableView* view = addTable(ApiTable::ParamGroups, QStringLiteral("paramGroupsTable"), page);
    fitColumns(view);
    layout->addWidget(view, 1);
    auto* row = new QHBoxLayout;
    auto* add =
        smallButton(QStringLiteral("icon_add"), QStringLiteral("addParamGroupButton"), tr("Add Parameter Group"), page);
    m_removeGroup = smallButton(QStringLiteral("icon_remove"), QStringLiteral("removeParamGroupButton"),
                                tr("Remove Parameter Group"), page);
    connect(add, &QToolButton::clicked, this, [this] { m_controller.addParamGroupAction(); });
    connect(m_removeGroup, &QToolButton::clicked, this, [this] { m_controller.removeParamGroupAction(); });
    m_dupGroup = new QCheckBox(tr("Copy the selected group"), page);
    m_dupGroup->setObjectName(QStringLiteral("dupSelectedGroupCheck"));
    // The Add button passes no word about copying; the controller learns the state of this box
    // through the call made here.
    connect(m_dupGroup, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_following)
            m_controller.checkAction(ApiDetailViewController::kDupSelectedGroupTag, on);
    });
    row->addWidget(add);
    row->addWidget(m_removeGroup);
    row->addStretch(1);
    row->addWidget(m_dupGroup);
    layout->addLayout(row);
    return page;
}

// Children count as their table too, because the focus may be on the viewport or on an open cell
// editor. A null widget belongs to no table. The tables do not contain one another, so the order
// of the search does not matter.
std::optional<ApiTable> ApiDetailView::tableOf(const QWidget* widget) const
{
    for (ApiTable t : {ApiTable::GetParams, ApiTable::PostDatas, ApiTable::Results, ApiTable::ParamGroups}) {
        const QTableView* view = m_tables[index(t)];
        if (widget && (widget == view || view->isAncestorOf(widget)))
            return t;
    }
    return std::nullopt;
}

QMenu* ApiDetailView::buildContextMenu(std::optional<ApiTable> table, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("apiContextMenu"));
    if (table) {
        const ApiTable t = *table;
        const bool params = t == ApiTable::GetParams || t == ApiTable::PostDatas;
        // Asked of the controller and not of the table, so the entries agree with what the
        // commands will work on.
        const bool selected = !m_controller.selectedRows(t).empty();
        // The outer lambda may capture by reference, as it is used only within this function. The
        // inner one runs when an entry is chosen, after the function has returned, and so copies
        // the table and the command.
        auto add = [&](const QString& text, EditCommand command, bool enabled) {
            QAction* a = menu->addAction(text, this, [this, t, command] { m_controller.editCommand(command, t); });
            a->setEnabled(enabled);
        };
        // Results and parameter groups get no Cut or Delete here; the buttons below their tables
        // remove them.
        if (params)
            add(tr("Cut"), EditCommand::Cut, selected);
        add(tr("Copy"), EditCommand::Copy, selected);
        // Enabled without a look at the clipboard, so the controller can receive the command
        // whatever the clipboard holds.
        add(tr("Paste"), EditCommand::Paste, true);
        if (params)
            add(tr("Delete"), EditCommand::Delete, selected);
        menu->addSeparator();
    }
    QAction* curl = menu->addAction(tr("Copy as cURL"), this, [this] { m_controller.copyAsCurl(); });
    curl->setObjectName(QStringLiteral("copyAsCurlMenuItem"));
    curl->setEnabled(m_controller.canCopyAsCurl());
    return menu;
}

void ApiDetailView::onChange(const ApiDetailChange& change)
{
    // A count and not a flag, since an update may cause another change before this one is done:
    // the inner call goes from 1 to 2 and back to 1, and the outer one stays guarded. A return
    // added before the decrement would leave the view deaf to selections and check marks.
    ++m_following;
    switch (change.kind) {
        case ApiDetailChange::Kind::Api:
            // In each table the model is reset before the selection is shown, because the rows to
            // select have to exist first and a reset drops the old selection.
            for (ApiTable t : {ApiTable::GetParams, ApiTable::PostDatas, ApiTable::Results, ApiTable::ParamGroups}) {
                m_models[index(t)]->apply(RowChange::reset());
                showSelection(t);
            }
            showFields();
            setRichText(m_preview, m_controller.preview());
            showPages();
            showChecks();
            showEnabling();
            break;
        case ApiDetailChange::Kind::Rows:
            // The same order as for a full change: rows, then selection. The buttons come last, as
            // they depend on both.
            m_models[index(change.table)]->apply(change.rows);
            showSelection(change.table);
            showEnabling();
            break;
        // This kind is applied to no particular table, so all four models read their cells again.
        // Rows and selections stay as they are.
        case ApiDetailChange::Kind::Values:
            for (auto* model : m_models)
                model->refreshValues();
            showEnabling();
            break;
        // Marks the rows only. The Remove and Edit buttons are brought up to date by the kinds
        // that call showEnabling.
        case ApiDetailChange::Kind::Selection:
            showSelection(change.table);
            break;
        case ApiDetailChange::Kind::Fields:
            showFields();
            break;
        case ApiDetailChange::Kind::Preview:
            setRichText(m_preview, m_controller.preview());
            break;
        case ApiDetailChange::Kind::Pages:
            showPages();
            break;
        case ApiDetailChange::Kind::Checks:
            showChecks();
            break;
        case ApiDetailChange::Kind::Enabling:
            showEnabling();
            break;
    }
    --m_following;
}

// Must run inside onChange, where m_following holds back the selectionChanged signal this can
// raise.
void ApiDetailView::showSelection(ApiTable t)
{
    selectRows(m_tables[index(t)], m_controller.selectedRows(t));
}

void ApiDetailView::showFields()
{
    // setText would move the cursor to the end and clear the undo history, so an equal text is
    // left alone. A field that has the focus but was not typed in is still updated, for instance
    // when another Api is chosen.
    auto show = [](QLineEdit* field, const std::string& text) {
        const QString shown = qs(text);
        // Never under the user's fingers: a field being typed in keeps what is typed.
        if (field->text() != shown && !(field->hasFocus() && field->isModified()))
            field->setText(shown);
    };
    show(m_url, m_controller.urlText());
    show(m_path, m_controller.pathText());
}

// Switch and stack are set from the same segment, so the highlighted button and the visible page
// cannot differ.
void ApiDetailView::showPages()
{
    m_upperSwitch->setCurrent(upperSegment(m_controller.currentTabIndex()));
    m_upperPages->setCurrentIndex(upperSegment(m_controller.currentTabIndex()));
    m_lowerSwitch->setCurrent(lowerSegment(m_controller.currentBottomTabIndex()));
    m_lowerPages->setCurrentIndex(lowerSegment(m_controller.currentBottomTabIndex()));
}

void ApiDetailView::showChecks()
{
    m_autoCreate->setChecked(m_controller.autoCreateResultChecked());
    m_dupGroup->setChecked(m_controller.dupSelectedGroupChecked());
}

void ApiDetailView::showEnabling()
{
    const bool hasApi = m_controller.api() != nullptr;
    // Disabling the view disables all its children, whatever is set on them below. Once an Api is
    // there again, each child returns to its own setting. The controller is asked the questions
    // below even without an Api and has to be able to answer them then.
    setEnabled(hasApi);
    m_tables[index(ApiTable::Results)]->setEnabled(m_controller.resultsEnabled());
    m_removeResult->setEnabled(m_controller.canRemoveResult());
    m_removeGroup->setEnabled(m_controller.canRemoveParamGroup());
    // One selected row is enough for both Remove and Edit, and several do not disable Edit.
    const bool get = !m_controller.selectedRows(ApiTable::GetParams).empty();
    const bool post = !m_controller.selectedRows(ApiTable::PostDatas).empty();
    m_removeGet->setEnabled(get);
    m_editGet->setEnabled(get);
    m_removePost->setEnabled(post);
    m_editPost->setEnabled(post);
    const std::size_t headers = m_controller.headerCount();
    // Three headers read "Headers (3)"; with none, the number is left out.
    m_headers->setText(headers ? tr("Headers (%1)").arg(headers) : tr("Headers"));
}

}  // namespace vantor
