/*
 * Shows an Api's response as two parallel trees, JSON fields beside Bean fields, or as text, with
 * a bar for running, finding and switching pages. User actions go to the
 * DataMappingViewController, and its changed() signal comes back through redraw, which updates
 * just the part concerned. A FieldRow names the same row in both trees, so expansion, selection
 * and scrolling can be carried from one to the other. While the code itself changes the trees,
 * m_applying is set, and the tree handlers then report nothing back.
 */
#include "DataMappingView.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "ColumnFitter.h"
#include "ElidedCellToolTip.h"
#include "ElidedLabel.h"
#include "FieldTreeModel.h"
#include "Icons.h"
#include "LongTextView.h"
#include "QtText.h"
#include "network/ApiRequest.h"

namespace vantor {

namespace {

// Appends styled runs to a text view.
void appendRichText(QTextEdit* view, const RichText& text)
{
    // A new cursor stands at the start of the document, so it is moved to the end; each insertion
    // then pushes it on, which keeps the runs in order.
    QTextCursor cursor(view->document());
    cursor.movePosition(QTextCursor::End);
    for (const TextRun& run : text.runs()) {
        QTextCharFormat format;
        // The sizes are those of a 72-dpi screen: as many pixels here.
        QFont font = view->font();
        // Rounds to the nearest pixel: 12.5 gives 13. A size below 0.5 would give 0, which
        // setPixelSize does not accept, so 1 is the least.
        font.setPixelSize(std::max(1, static_cast<int>(run.fontSize + 0.5)));
        font.setBold(run.bold);
        format.setFont(font);
        // A run without a colour sets no foreground and is drawn in the view's own text colour.
        if (run.color)
            format.setForeground(QColor(run.color->red, run.color->green, run.color->blue));
        cursor.insertText(qs(run.text), format);
    }
}

// Both trees are made here so that they share font, row settings and scroll mode. Their rows must
// line up, because one scroll offset is applied to both.
QTreeView* makeTree(const QString& name, QWidget* parent)
{
    auto* tree = new QTreeView(parent);
    tree->setObjectName(name);
    // Rows of one height, drawn as they come into sight: what keeps 100,000 children cheap.
    tree->setUniformRowHeights(true);
    // Scroll bar values are pixels in this mode. treeScrolled passes them to the controller and
    // applyScroll sets the stored offset on both trees.
    tree->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setAlternatingRowColors(true);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    tree->setMinimumWidth(200);
    tree->setAnimated(false);
    // A negative delay turns off opening by hovering, so dragging a JSON row across closed rows
    // leaves the tree as it is.
    tree->setAutoExpandDelay(-1);
    // Cells in the 12-point system font of the layouts, a point being one pixel here.
    QFont font = tree->font();
    font.setPixelSize(12);
    tree->setFont(font);
    tree->setIndentation(16);
    return tree;
}

}  // namespace

// ---------------------------------------------------------------- BeanTypeCellDelegate

void BeanTypeCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // ChooserRole carries the title of the current choice, and its being valid is what marks a row
    // with a choice. Other rows are drawn as ordinary cells.
    const QVariant chooser = index.data(FieldTreeModel::ChooserRole);
    if (!chooser.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The selection background first, then a pop-up button over the cell.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // Text and icon are drawn by the combo box label below; left in here, they would appear twice.
    background.text.clear();
    background.icon = QIcon();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    QStyleOptionComboBox combo;
    combo.rect = option.rect.adjusted(1, 1, -2, -1);
    // The enabled state is added to the cell's own state, so the button is not greyed when the
    // cell lacks it.
    combo.state = option.state | QStyle::State_Enabled;
    combo.currentText = chooser.toString();
    combo.currentIcon = index.data(Qt::DecorationRole).value<QIcon>();
    combo.iconSize = QSize(14, 14);
    combo.frame = true;
    combo.editable = false;
    style->drawComplexControl(QStyle::CC_ComboBox, &combo, painter, widget);
    style->drawControl(QStyle::CE_ComboBoxLabel, &combo, painter, widget);
}

QSize BeanTypeCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Gives the width that ColumnFitter reads for the Type column, so it has to allow for the
    // button and not just for the cell's text.
    const QVariant chooser = index.data(FieldTreeModel::ChooserRole);
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (!chooser.isValid())
        return size;
    // The pop-up button drawn in paint(), inset by 1 and 2 points, with its whole title.
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    QStyleOptionComboBox combo;
    combo.initFrom(widget);
    combo.currentText = chooser.toString();
    combo.iconSize = QSize(14, 14);
    combo.currentIcon = index.data(Qt::DecorationRole).value<QIcon>();
    combo.frame = true;
    QFont font = option.font;
    // The model may give a row its own font, which option.font does not contain. Attributes set by
    // the model win, and the rest come from the view's font.
    if (const QVariant bold = index.data(Qt::FontRole); bold.isValid())
        font = bold.value<QFont>().resolve(font);
    const QFontMetrics metrics(font);
    // Room for title and icon plus 4 pixels: a title 60 pixels wide needs 60 + 14 + 4 = 78. The
    // style then adds its frame and arrow.
    const QSize label(metrics.horizontalAdvance(combo.currentText) + combo.iconSize.width() + 4,
                      std::max(metrics.height(), combo.iconSize.height()));
    const QSize button = style->sizeFromContents(QStyle::CT_ComboBox, &combo, label, widget);
    // The 3 pixels are the insets of 1 and 2 that paint() leaves, so a button of 100 needs a cell
    // of 103. Height 0 leaves the row height alone, which matters because the trees use uniform
    // row heights.
    return size.expandedTo(QSize(button.width() + 3, 0));
}

// The trees have no edit triggers, so a choice is not made in a cell editor. A left-button release
// inside a chooser cell emits chooserClicked instead and is consumed; other events go to the base
// class.
bool BeanTypeCellDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                       const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonRelease && index.data(FieldTreeModel::ChooserRole).isValid()) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint())) {
            emit chooserClicked(index, option.rect);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// ---------------------------------------------------------------- DataMappingView

DataMappingView::DataMappingView(DataMappingViewController& controller, QTextEdit* logView, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_log(logView)
{
    setObjectName(QStringLiteral("dataMappingView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The bar: the Api, the pages, find and the progress of a build.
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("mappingBar"));
    m_bar = bar;
    auto* barRows = new QVBoxLayout(bar);
    barRows->setContentsMargins(8, 4, 8, 4);
    barRows->setSpacing(2);
    m_barTop = new QHBoxLayout;
    m_barSecond = new QHBoxLayout;
    barRows->addLayout(m_barTop);
    barRows->addLayout(m_barSecond);
    QHBoxLayout* barLayout = m_barTop;
    // Run: the window's Run command, here beside the Api it runs.
    m_runButton = new QToolButton(bar);
    m_runButton->setObjectName(QStringLiteral("mappingRunButton"));
    m_runButton->setText(tr("Run"));
    m_runButton->setToolTip(tr("Run the Api"));
    m_runButton->setAccessibleName(tr("Run"));
    m_runButton->setIcon(icons::icon(QStringLiteral("toolbar_start")));
    m_runButton->setToolButtonStyle(Qt::ToolButtonIconOnly);  // the bar's width is the address's
    m_runButton->setAutoRaise(true);
    connect(m_runButton, &QToolButton::clicked, this, [this] { m_controller.startApi(); });
    barLayout->addWidget(m_runButton);
    // The Api's name and address; a long address gives way, in its middle, to the controls
    // beside it.
    m_title = new ElidedLabel(bar, Qt::ElideMiddle);
    m_title->setObjectName(QStringLiteral("mappingTitle"));
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_title->setMinimumWidth(60);
    barLayout->addWidget(m_title, 1);

    // Find, the pages and the progress of a build: beside the title, or under it when the bar
    // is too narrow for both (arrangeBar).
    m_barControls = new QWidget(bar);
    m_barControls->setObjectName(QStringLiteral("mappingBarControls"));
    // From here barLayout is the layout inside m_barControls, so the widgets added below move
    // together when arrangeBar changes the rows.
    barLayout = new QHBoxLayout(m_barControls);
    barLayout->setContentsMargins(0, 0, 0, 0);
    // arrangeBar tells the present arrangement by whether the top row holds this widget, so the
    // bar starts out as one row.
    m_barTop->addWidget(m_barControls);
    bar->installEventFilter(this);

    m_progress = new QProgressBar(m_barControls);
    m_progress->setObjectName(QStringLiteral("mappingBuildProgress"));
    m_progress->setRange(0, 100);
    m_progress->setMaximumWidth(220);
    m_progress->setFormat(tr("Reading the response… %p%"));
    m_progress->setVisible(false);
    barLayout->addWidget(m_progress);

    m_notice = new QLabel(m_barControls);
    m_notice->setObjectName(QStringLiteral("mappingNotice"));
    // Plain text keeps angle brackets in a notice from being read as markup.
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setStyleSheet(QStringLiteral("color: rgb(160, 20, 35); font-weight: bold;"));
    m_notice->setVisible(false);
    barLayout->addWidget(m_notice);

    m_findField = new QLineEdit(m_barControls);
    m_findField->setObjectName(QStringLiteral("mappingFindField"));
    m_findField->setPlaceholderText(tr("Find in response"));
    m_findField->setClearButtonEnabled(true);
    m_findField->setMinimumWidth(120);
    m_findField->setMaximumWidth(240);
    m_findField->installEventFilter(this);
    barLayout->addWidget(m_findField);
    m_findCount = new QLabel(m_barControls);
    m_findCount->setObjectName(QStringLiteral("mappingFindCount"));
    m_findCount->setVisible(false);  // while there is nothing to count
    barLayout->addWidget(m_findCount);

    // A button group is exclusive by default, so one of the two segments stays pressed. showPage
    // sets which one from the controller's tab index.
    auto* segments = new QButtonGroup(bar);
    m_mappingSegment = new QToolButton(m_barControls);
    m_mappingSegment->setObjectName(QStringLiteral("mappingSegment"));
    m_mappingSegment->setText(tr("Mapping"));
    m_responseSegment = new QToolButton(m_barControls);
    m_responseSegment->setObjectName(QStringLiteral("responseSegment"));
    m_responseSegment->setText(tr("Response"));
    for (QToolButton* b : {m_mappingSegment, m_responseSegment}) {
        b->setCheckable(true);
        b->setAutoRaise(true);
        segments->addButton(b);
        barLayout->addWidget(b);
    }
    connect(m_mappingSegment, &QToolButton::clicked, this, [this] { m_controller.segmentAction(0); });
    connect(m_responseSegment, &QToolButton::clicked, this, [this] { m_controller.segmentAction(1); });
    m_tabButton = new QToolButton(m_barControls);
    m_tabButton->setObjectName(QStringLiteral("mappingTabButton"));
    m_tabButton->setToolTip(tr("Switch pages"));
    m_tabButton->setVisible(false);  // the segments do the same; kept for the keyboard (Ctrl+Tab)
    connect(m_tabButton, &QToolButton::clicked, this, [this] { m_controller.tabAction(true); });
    barLayout->addWidget(m_tabButton);
    layout->addWidget(bar);

    // The pages.
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("mappingPages"));
    m_treesSplitter = new QSplitter(Qt::Horizontal, m_pages);
    m_treesSplitter->setObjectName(QStringLiteral("mappingTreesSplitter"));
    m_treesSplitter->setChildrenCollapsible(false);
    m_jsonTree = makeTree(QStringLiteral("jsonTree"), m_treesSplitter);
    m_beanTree = makeTree(QStringLiteral("beanTree"), m_treesSplitter);
    m_jsonModel = new FieldTreeModel(m_controller, FieldSide::Json, this);
    m_beanModel = new FieldTreeModel(m_controller, FieldSide::Bean, this);
    m_jsonTree->setModel(m_jsonModel);
    m_beanTree->setModel(m_beanModel);
    // The tree does not take ownership of a column's delegate, so the tree is given as its parent.
    auto* delegate = new BeanTypeCellDelegate(m_beanTree);
    m_beanTree->setItemDelegateForColumn(m_beanModel->columnOf(MappingColumn::Type), delegate);
    connect(delegate, &BeanTypeCellDelegate::chooserClicked, this,
            [this](const QModelIndex& index, const QRect&) { openChooser(FieldTreeModel::rowOf(index)); });
    for (QTreeView* tree : {m_jsonTree, m_beanTree}) {
        // Names and types as wide as they are, the last column over the rest; a tree too
        // narrow for them scrolls sideways rather than cutting them.
        const FieldTreeModel* model = tree == m_jsonTree ? m_jsonModel : m_beanModel;
        std::vector<int> fitted{model->columnOf(MappingColumn::Name), model->columnOf(MappingColumn::Type)};
        // columnOf returns a negative number when a side has no such column, and that must not
        // reach the fitter as a column.
        if (model->columnOf(MappingColumn::Matching) >= 0)
            fitted.push_back(model->columnOf(MappingColumn::Matching));
        // The fitter connects to the tree's model in its constructor, so setModel has to come
        // first. Each finished fit also runs balanceTrees, since wider names or types change what
        // a tree needs.
        auto* fitter = new ColumnFitter(tree, tree->header(), ColumnFitter::Narrow::Scroll, fitted);
        connect(fitter, &ColumnFitter::fitted, this, &DataMappingView::balanceTrees);
        new ElidedCellToolTip(tree);
        // These handlers also fire when the code opens or closes rows; treeExpansion tells the two
        // apart by m_applying.
        connect(tree, &QTreeView::expanded, this, [this](const QModelIndex& i) { treeExpansion(i, true); });
        connect(tree, &QTreeView::collapsed, this, [this](const QModelIndex& i) { treeExpansion(i, false); });
        connect(tree->verticalScrollBar(), &QScrollBar::valueChanged, this, &DataMappingView::treeScrolled);
        connect(tree, &QTreeView::customContextMenuRequested, this,
                [this, tree](const QPoint& pos) { showContextMenu(tree, pos); });
    }
    // Selection models come with the models; they stay as the models reset.
    connect(m_jsonTree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { treeSelection(m_jsonTree); });
    connect(m_beanTree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { treeSelection(m_beanTree); });
    connect(m_jsonTree, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& i) { m_controller.viewFieldAction(FieldTreeModel::rowOf(i)); });
    // A JSON row dragged onto its twin maps it.
    m_jsonTree->setDragEnabled(true);
    m_jsonTree->setDragDropMode(QAbstractItemView::DragOnly);
    m_beanTree->setAcceptDrops(true);
    m_beanTree->setDropIndicatorShown(true);
    m_beanTree->setDragDropMode(QAbstractItemView::DropOnly);
    m_beanTree->setDefaultDropAction(Qt::LinkAction);
    m_treesSplitter->addWidget(m_jsonTree);
    m_treesSplitter->addWidget(m_beanTree);
    // Until the user moves the edge between the trees, each gets its names and types in sight.
    connect(m_treesSplitter, &QSplitter::splitterMoved, this, [this] { m_treesSplitByUser = true; });
    // splitterMoved comes from dragging and not from setSizes, so balanceTrees does not mark the
    // split as the user's. This filter adds the other trigger, a change of the splitter's own
    // size.
    m_treesSplitter->installEventFilter(this);
    // The trees are added before the response page because showPage uses the controller's tab
    // index directly as the position in the stack.
    m_pages->addWidget(m_treesSplitter);

    m_responsePage = new QWidget(m_pages);
    m_responsePage->setObjectName(QStringLiteral("responsePage"));
    auto* responseLayout = new QVBoxLayout(m_responsePage);
    responseLayout->setContentsMargins(0, 0, 0, 0);
    responseLayout->setSpacing(0);
    auto* formatBar = new QWidget(m_responsePage);
    formatBar->setObjectName(QStringLiteral("responseFormatBar"));
    auto* formatLayout = new QHBoxLayout(formatBar);
    formatLayout->setContentsMargins(8, 2, 8, 2);
    auto* formats = new QButtonGroup(formatBar);
    m_prettyButton = new QToolButton(formatBar);
    m_prettyButton->setObjectName(QStringLiteral("responsePrettyButton"));
    m_prettyButton->setText(tr("Pretty"));
    m_prettyButton->setToolTip(tr("JSON laid out with indents; the stored response is unchanged"));
    m_rawButton = new QToolButton(formatBar);
    m_rawButton->setObjectName(QStringLiteral("responseRawButton"));
    m_rawButton->setText(tr("Raw"));
    m_rawButton->setToolTip(tr("The response exactly as it came"));
    for (QToolButton* b : {m_prettyButton, m_rawButton}) {
        b->setCheckable(true);
        b->setAutoRaise(true);
        formats->addButton(b);
        formatLayout->addWidget(b);
    }
    formatLayout->addStretch(1);
    // The buttons change nothing in the text themselves. The controller is told, and the page is
    // drawn again when a Response change arrives.
    connect(m_prettyButton, &QToolButton::clicked, this, [this] { m_controller.setPrettyResponse(true); });
    connect(m_rawButton, &QToolButton::clicked, this, [this] { m_controller.setPrettyResponse(false); });
    responseLayout->addWidget(formatBar);
    m_response = new LongTextView(m_responsePage);
    m_response->setObjectName(QStringLiteral("responseText"));
    responseLayout->addWidget(m_response, 1);
    m_pages->addWidget(m_responsePage);
    layout->addWidget(m_pages, 1);

    // The log view is made elsewhere and may be null; then there is no log menu, and renderLog
    // returns at once. It is set up here but not placed in this view's layout.
    if (m_log) {
        m_log->setReadOnly(true);
        m_log->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(m_log, &QTextEdit::customContextMenuRequested, this, [this](const QPoint& pos) {
            // createStandardContextMenu hands the menu to the caller, so the unique_ptr deletes it
            // after exec() returns, together with the added action, which the menu owns.
            std::unique_ptr<QMenu> menu(m_log->createStandardContextMenu());
            menu->addSeparator();
            QAction* clear = menu->addAction(tr("Clear Log"));
            clear->setObjectName(QStringLiteral("clearLogAction"));
            clear->setEnabled(m_controller.api() != nullptr);
            connect(clear, &QAction::triggered, this, [this] { m_controller.clearLog(); });
            menu->exec(m_log->viewport()->mapToGlobal(pos));
        });
    }

    // Progress is polled ten times a second during a build. showBuilding starts this timer and
    // also stops it, so it does not run while nothing is being built.
    m_progressTimer.setInterval(100);
    connect(&m_progressTimer, &QTimer::timeout, this, [this] { showBuilding(); });
    // Each keystroke starts the 250 ms again, so four letters typed 100 ms apart lead to one
    // search, 250 ms after the last.
    m_findTimer.setSingleShot(true);
    m_findTimer.setInterval(250);
    connect(&m_findTimer, &QTimer::timeout, this, [this] { findTyped(); });
    // textEdited reports typing but not clear() or setText(), which is why the Escape handling
    // calls findTyped itself.
    connect(m_findField, &QLineEdit::textEdited, this, [this] { m_findTimer.start(); });

    m_connection = m_controller.changed().connect([this](const DataMappingChange& c) { redraw(c); });
    // An Api change covers title, Run button, page and progress. Trees and log have change kinds
    // of their own, so the first display asks for them separately.
    redraw({DataMappingChange::Kind::Api});
    reloadTrees();
    renderLog();
}

DataMappingView::~DataMappingView()
{
    // The lambda connected to the controller holds this view's address, so the connection has to
    // end with the view. The controller must still exist here.
    m_controller.changed().disconnect(m_connection);
}

void DataMappingView::redraw(const DataMappingChange& change)
{
    using Kind = DataMappingChange::Kind;
    switch (change.kind) {
        case Kind::Api:
            showTitle();
            showRun();
            showPage();
            showBuilding();
            break;
        case Kind::Title:
            showTitle();
            break;
        case Kind::Trees:
            reloadTrees();
            break;
        case Kind::Building:
            showBuilding();
            break;
        case Kind::Expansion:
            applyExpansion();
            break;
        case Kind::Selection:
            applySelection();
            break;
        case Kind::Scroll:
            applyScroll();
            break;
        case Kind::Page:
            showPage();
            break;
        case Kind::Response:
            // Rendering waits until the response page is in sight. The flag stays set on the
            // mapping page, and showPage does the work when the page is turned.
            m_responseDirty = true;
            if (m_controller.currentTabIndex() == DataMappingViewController::kResponsePage)
                renderResponse();
            break;
        case Kind::Log:
            renderLog();
            break;
        case Kind::Run:
            showRun();
            break;
        case Kind::Find:
            showFindState();
            // A find change without a row updates just the count. With a row, its parents are
            // opened and it is selected first, so that centring works on the final layout. The
            // scroll happens outside those guards, so treeScrolled can report the new position to
            // the controller.
            if (change.row != kNoFieldRow) {
                applyExpansion();
                applySelection();
                const QModelIndex index = m_jsonModel->indexOfRow(change.row);
                m_jsonTree->scrollTo(index, QAbstractItemView::PositionAtCenter);
            }
            break;
    }
}

// Takes over new trees in a fixed order: the models first, since expansion and selection look
// their rows up in them, then the open rows, then the selection. The scroll offset follows from
// the event loop.
void DataMappingView::reloadTrees()
{
    const QString notice = qs(m_controller.treesNotice());
    m_notice->setText(notice);
    m_notice->setVisible(!notice.isEmpty());
    // Reloading drops the trees' selections. Unguarded, treeSelection would report that as the
    // user's choice and the controller would lose its selected row before applySelection could
    // restore it.
    m_applying = true;
    m_jsonModel->reload();
    m_beanModel->reload();
    applyExpansion();
    applySelection();
    m_applying = false;
    showFindState();
    // The scroll range follows the rows once the trees have laid them out.
    QTimer::singleShot(0, this, [this] { applyScroll(); });
}

void DataMappingView::applyExpansion()
{
    // The old value is put back rather than false, because reloadTrees calls this with the guard
    // already set and still has the selection to apply.
    const bool was = m_applying;
    m_applying = true;
    // Rows the trees show open that the controller has closed, then the controller's open rows,
    // parents first.
    for (FieldTreeModel* model : {m_jsonModel, m_beanModel}) {
        QTreeView* tree = model == m_jsonModel ? m_jsonTree : m_beanTree;
        for (FieldRow row : m_controller.expandedRows()) {
            const QModelIndex index = model->indexOfRow(row);
            if (index.isValid() && !tree->isExpanded(index))
                tree->expand(index);
        }
    }
    m_applying = was;
}

// Puts the controller's selected row into both trees. A tree that does not have the row, or
// kNoFieldRow, ends up with no selection.
void DataMappingView::applySelection()
{
    const bool was = m_applying;
    m_applying = true;
    const FieldRow row = m_controller.selectedRow();
    for (FieldTreeModel* model : {m_jsonModel, m_beanModel}) {
        QTreeView* tree = model == m_jsonModel ? m_jsonTree : m_beanTree;
        const QModelIndex index = model->indexOfRow(row);
        if (!index.isValid()) {
            tree->selectionModel()->clear();
            continue;
        }
        // Nothing is done where the row is already selected and current, because setting the
        // current index can scroll the tree under the user.
        if (tree->selectionModel()->isRowSelected(index.row(), index.parent()) && tree->currentIndex() == index)
            continue;
        tree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    m_applying = was;
}

// A scroll bar cuts the value to its own range: with an offset of 900, a tree that ends at 600
// stops at 600. The guard keeps that 600 from going back to the controller as a new position.
void DataMappingView::applyScroll()
{
    const bool was = m_applying;
    m_applying = true;
    const int y = static_cast<int>(m_controller.yOffset());
    for (QTreeView* tree : {m_jsonTree, m_beanTree})
        tree->verticalScrollBar()->setValue(y);
    m_applying = was;
}

// Handles a row the user opened or closed. The controller is told first, and both trees are then
// set to what isExpanded(row) answers, so the clicked tree is also put back if the controller
// decided otherwise.
void DataMappingView::treeExpansion(const QModelIndex& index, bool expanded)
{
    if (m_applying)
        return;
    const FieldRow row = FieldTreeModel::rowOf(index);
    m_controller.rowExpansionChanged(row, expanded);
    // The twin follows (also when the controller knew already: a tree's own expand-all).
    const bool was = m_applying;
    // Opening the twin emits expanded in the other tree, which would call this method again; the
    // guard ends that at the first line.
    m_applying = true;
    for (FieldTreeModel* model : {m_jsonModel, m_beanModel}) {
        QTreeView* tree = model == m_jsonModel ? m_jsonTree : m_beanTree;
        const QModelIndex twin = model->indexOfRow(row);
        if (twin.isValid() && tree->isExpanded(twin) != m_controller.isExpanded(row))
            tree->setExpanded(twin, m_controller.isExpanded(row));
    }
    m_applying = was;
}

// Handles a selection made in one tree. The twin is not selected here: that follows when the
// controller announces a Selection change. An empty selection is passed on as kNoFieldRow.
void DataMappingView::treeSelection(QTreeView* tree)
{
    if (m_applying)
        return;
    const QModelIndexList rows = tree->selectionModel()->selectedRows();
    m_controller.selectRow(rows.isEmpty() ? kNoFieldRow : FieldTreeModel::rowOf(rows.front()));
    if (rows.isEmpty())
        applySelection();  // a tree that lost its selection clears the other one too
}

// The value is a pixel offset. The other tree is not touched here; it moves in applyScroll when a
// Scroll change arrives.
void DataMappingView::treeScrolled(int value)
{
    if (m_applying)
        return;
    m_controller.scrolled(value);
}

void DataMappingView::showTitle()
{
    const auto& api = m_controller.api();
    QString title;
    if (api) {
        title = qs(api->name());
        // The address as the run sends it (and the request preview shows it): variables filled in,
        // secrets masked.
        const ApiRequest built = buildApiRequest(*api);
        // Without a built address the request's own URL text is used, and if that is missing as
        // well the name stands alone. With no Api the title is empty.
        if (built.address)
            title += QStringLiteral("   ") + qs(maskSecrets(*built.address, built.secretTexts));
        else if (const auto url = api->requestUrlString())
            title += QStringLiteral("   ") + qs(*url);
    }
    m_title->setFullText(title);
}

void DataMappingView::showRun()
{
    m_runButton->setEnabled(m_controller.canStartApi());
}

// Brings stack, segments and page button in line with the controller's tab index. It serves
// clicks, keyboard switching and a change of Api alike, so none of them has to set widgets itself.
void DataMappingView::showPage()
{
    const int tab = m_controller.currentTabIndex();
    m_pages->setCurrentIndex(tab);
    m_mappingSegment->setChecked(tab == DataMappingViewController::kMappingPage);
    m_responseSegment->setChecked(tab == DataMappingViewController::kResponsePage);
    m_tabButton->setText(qs(m_controller.tabButtonTitle()));
    // Catches up on a response that arrived while the mapping page was in sight; renderResponse
    // clears the flag, so turning pages again costs nothing.
    if (tab == DataMappingViewController::kResponsePage && m_responseDirty)
        renderResponse();
}

void DataMappingView::showBuilding()
{
    const bool building = m_controller.isBuilding();
    m_progress->setVisible(building);
    if (building) {
        // The bar runs from 0 to 100 and the controller's figure is ten times finer: 455 shows as
        // 45%.
        m_progress->setValue(static_cast<int>(m_controller.buildProgress() / 10));
        // This method is also the timer's own handler. Starting an active timer again would
        // restart its interval, so it is started just once per build.
        if (!m_progressTimer.isActive())
            m_progressTimer.start();
    } else {
        m_progressTimer.stop();
    }
}

void DataMappingView::showFindState()
{
    QString text;
    if (m_controller.isFinding())
        text = tr("Searching…");
    else if (!m_controller.findText().empty()) {
        // The index counts from zero, so the first of 12 matches shows as "1 of 12". QLocale
        // writes the figures with the user's digit grouping. A search text without a current match
        // shows "No matches".
        if (auto current = m_controller.currentMatchIndex())
            text = tr("%1 of %2")
                       .arg(QLocale().toString(static_cast<qulonglong>(*current + 1)),
                            QLocale().toString(static_cast<qulonglong>(m_controller.findMatchCount())));
        else
            text = tr("No matches");
    }
    m_findCount->setText(text);
    // With no search text and no search running the text is empty, and the hidden label gives its
    // room back to the bar.
    m_findCount->setVisible(!text.isEmpty());
}

void DataMappingView::renderResponse()
{
    // Cleared before the work, so the flag stands for responses that arrive after this one.
    m_responseDirty = false;
    showResponseFormat();
    // Made ready by the controller (off the main thread when large): showing it is cheap.
    m_response->setDisplayText(m_controller.responseDisplay());
    // An image response is shown as the picture, right after its line under the body heading.
    const std::string& bytes = m_controller.responseImage();
    QImage image;
    if (!bytes.empty() &&
        image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()))) {
        // The picture goes after the marker text in the display, and without that marker none is
        // inserted. Its width limit is the page less 40 pixels but at least 200: a page of 900
        // allows 860, and one of 220 allows 200.
        const qsizetype at = m_response->indexOf(u"[An image: ");
        // Large pictures are shown at most as wide as the page, in proportion.
        if (at >= 0)
            m_response->insertImageAfter(at, image, std::max(200, m_response->viewport()->width() - 40));
    }
}

// Sets the two format buttons from the controller. For a body that cannot be laid out both are
// disabled, with Raw shown as pressed.
void DataMappingView::showResponseFormat()
{
    const bool json = m_controller.responseCanBePretty();
    m_prettyButton->setEnabled(json);
    m_rawButton->setEnabled(json);
    // A body that is not JSON shows as it came.
    const bool pretty = json ? m_controller.responseIsPretty() : false;
    // The pressed button of an exclusive group ignores setChecked(false). Switching to Raw
    // therefore takes effect with the second call, which releases Pretty.
    m_prettyButton->setChecked(pretty);
    m_rawButton->setChecked(!pretty);
}

void DataMappingView::renderLog()
{
    if (!m_log)
        return;
    // The log is written anew on each change rather than added to, so a cleared log needs no
    // special case: no runs are left to insert.
    m_log->clear();
    RichText log = m_controller.logText();
    appendRichText(m_log, log);
    // Moving the cursor to the end also scrolls the newest lines into sight.
    m_log->moveCursor(QTextCursor::End);
}

// The old text is selected, so typing replaces it while Return can still step through its matches.
void DataMappingView::focusFind()
{
    m_findField->setFocus(Qt::ShortcutFocusReason);
    m_findField->selectAll();
}

// Reached from the timer, from Return and from Escape. m_searched holds the text last handed to
// the controller, so a late timer with the same text does not start the search again. An empty
// text is passed on too.
void DataMappingView::findTyped()
{
    const std::string text = m_findField->text().toStdString();
    if (text == m_searched)
        return;
    m_searched = text;
    m_controller.find(text);
    showFindState();
}

void DataMappingView::findReturn(bool backwards)
{
    // Return does not wait for the 250 ms. Typing "id" and pressing Return at once searches for
    // it; the next Return goes to the following match, and Shift+Return to the one before.
    m_findTimer.stop();
    if (m_findField->text().toStdString() != m_searched) {
        findTyped();
        return;
    }
    if (backwards)
        m_controller.findPrevious();
    else
        m_controller.findNext();
}

// Measures what a tree would like: `core` shows names and types whole, `full` adds the last
// column. With a name of 150, a type of 80, a frame of 20 and a rest of 200, core is 250 and full
// is 450.
DataMappingView::TreeWidths DataMappingView::treeWidths(QTreeView* tree) const
{
    const FieldTreeModel* model = tree == m_jsonTree ? m_jsonModel : m_beanModel;
    const int name = tree->columnWidth(model->columnOf(MappingColumn::Name));
    const int type = tree->columnWidth(model->columnOf(MappingColumn::Type));
    // The last column (values, or how a row is linked) is stretched: its cells say what it needs.
    const int last = model->columnCount() - 1;
    // QTreeView makes sizeHintForColumn protected, while it is public in QAbstractItemView, hence
    // the cast to the base class.
    const int cells = static_cast<const QAbstractItemView*>(tree)->sizeHintForColumn(last);
    // At least the width of the column's title, and at most kLongestValueShown, so one very long
    // value cannot claim the room of the other tree.
    const int rest = std::min(std::max(cells, tree->header()->sectionSizeHint(last)), kLongestValueShown);
    // With the tree's frame and scroll bar around its viewport.
    const int frame = tree->width() - tree->viewport()->width();
    return {name + type + frame, name + type + frame + rest};
}

// Divides the splitter between the trees until the user has moved its edge. It runs after each
// column fit and, queued, after a resize of the splitter.
void DataMappingView::balanceTrees()
{
    if (m_treesSplitByUser)
        return;
    const QList<int> sizes = m_treesSplitter->sizes();
    const int total = sizes.at(0) + sizes.at(1);
    // Before the first layout both sizes can be 0, and there is nothing to divide yet.
    if (total <= 0)
        return;
    // Names and types come first: each tree gets the width of its own. What is left goes to the
    // last columns (values, how rows are linked) as far as their cells need it, the narrower
    // first, then evenly; a shortfall is shared evenly. No tree gets less than its least width.
    const TreeWidths json = treeWidths(m_jsonTree);
    const TreeWidths bean = treeWidths(m_beanTree);
    int first;
    // Either the names and types do not fit, or everything does; the difference is halved in both
    // cases. With cores 300 and 260 and a total of 500, the JSON tree gets 300 - 30 = 270. With
    // full widths 400 and 300 and a total of 900, it gets 400 + 100 = 500.
    if (total <= json.core + bean.core || total >= json.full + bean.full) {
        const int jsonWant = total <= json.core + bean.core ? json.core : json.full;
        const int beanWant = total <= json.core + bean.core ? bean.core : bean.full;
        first = jsonWant + (total - jsonWant - beanWant) / 2;
    } else {
        // The tree that needs less for its last column has all of it, as far as half goes.
        const int jsonMore = json.full - json.core;
        const int beanMore = bean.full - bean.core;
        const int left = total - json.core - bean.core;
        if (beanMore <= left / 2)
            first = json.core + left - beanMore;
        else if (jsonMore <= left / 2)
            first = json.core + jsonMore;
        else
            first = json.core + left / 2;
    }
    // makeTree gives both trees the same least width, so one value serves both ends. std::clamp
    // needs an upper bound not below the lower: with a total of 300 and a least width of 200, the
    // bound 100 is raised to 200.
    const int least = m_jsonTree->minimumWidth();
    first = std::clamp(first, least, std::max(least, total - least));
    // New sizes resize the viewports, which makes the fitters fit and call this method again.
    // Leaving equal sizes alone ends that round.
    if (first != sizes.at(0))
        m_treesSplitter->setSizes({first, total - first});
}

void DataMappingView::arrangeBar()
{
    // One row from this width on; below it the title has a row of its own.
    constexpr int kOneRow = 640;
    // A bar of 640 pixels still has one row; at 639 the controls go below the title.
    const bool oneRow = m_bar->width() >= kOneRow;
    // indexOf gives -1 when the top row does not hold the controls. Most resizes do not cross the
    // limit and end here without touching the layouts.
    if (oneRow == (m_barTop->indexOf(m_barControls) >= 0))
        return;
    if (oneRow) {
        m_barSecond->removeWidget(m_barControls);
        // takeAt hands over the item, so it has to be deleted here. Left in place, the stretches
        // would pile up with each change between one row and two.
        while (QLayoutItem* item = m_barSecond->takeAt(0))
            delete item;  // the stretch that kept them to the right
        m_barTop->addWidget(m_barControls);
    } else {
        m_barTop->removeWidget(m_barControls);
        m_barSecond->addStretch(1);
        m_barSecond->addWidget(m_barControls);
    }
}

bool DataMappingView::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees a resize after the widget has its new size, so arrangeBar can read the bar's
    // width straight away.
    if (watched == m_bar && event->type() == QEvent::Resize)
        arrangeBar();
    // The splitter has not handled its resize yet when the filter sees it, so its sizes are still
    // the old ones. The queued call runs after it has laid out the trees.
    if (watched == m_treesSplitter && event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(this, &DataMappingView::balanceTrees, Qt::QueuedConnection);
    if (watched == m_findField && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Key_Return is the main key and Key_Enter the one on the number pad. Returning true keeps
        // the field from handling the key as well.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            findReturn(key->modifiers() & Qt::ShiftModifier);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            // clear() does not emit textEdited, so the empty search is sent directly. If the timer
            // was still running, findTyped finds the text unchanged and returns.
            m_findField->clear();
            findTyped();
            m_jsonTree->setFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QStringList DataMappingView::chooserTitles() const
{
    QStringList titles;
    for (const std::string& item : m_controller.chooserItems())
        titles << qs(item);
    return titles;
}

void DataMappingView::chooseBeanType(FieldRow row, const QString& title)
{
    const QModelIndex index = m_beanModel->indexOfRow(row, m_beanModel->columnOf(MappingColumn::Type));
    // The title shown until now is read before the controller is told, because it is passed along
    // with the new one.
    const QString last = index.data(FieldTreeModel::ChooserRole).toString();
    m_controller.beanTypeChosen(row, title.toStdString(), last.toStdString());
    // The trees follow the change when rebuilt; a refused choice leaves the title as it was.
    m_beanTree->viewport()->update();
}

void DataMappingView::openChooser(FieldRow row)
{
    const QModelIndex index = m_beanModel->indexOfRow(row, m_beanModel->columnOf(MappingColumn::Type));
    // A row that is not in the Bean tree, or one that offers no choice, opens no menu.
    if (!index.isValid() || !index.data(FieldTreeModel::ChooserRole).isValid())
        return;
    const QString current = index.data(FieldTreeModel::ChooserRole).toString();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("beanChooserMenu"));
    for (const QString& title : chooserTitles()) {
        QAction* action = menu.addAction(title);
        action->setCheckable(true);
        action->setChecked(title == current);
    }
    const QRect rect = m_beanTree->visualRect(index);
    // exec() runs an event loop of its own, in which the trees may be reloaded. The row is
    // therefore passed on rather than the index, and chooseBeanType looks the index up again.
    QAction* chosen = menu.exec(m_beanTree->viewport()->mapToGlobal(rect.bottomLeft()));
    if (chosen)
        chooseBeanType(row, chosen->text());
}

void DataMappingView::showContextMenu(QTreeView* tree, const QPoint& pos)
{
    const QModelIndex index = tree->indexAt(pos);
    if (!index.isValid())
        return;
    // The clicked row is selected first, because the enabling is asked for and the mapping
    // commands are run without naming a row.
    m_controller.selectRow(FieldTreeModel::rowOf(index));
    const auto enabling = m_controller.mappingCommandEnabling();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("mappingContextMenu"));
    // The callback is captured by value, since the parameter is gone once the helper returns while
    // the action runs later, inside menu.exec(). A null icon name gives an entry without an icon.
    auto add = [&](const QString& text, const char* icon, bool enabled, std::function<void()> run) {
        QAction* action = menu.addAction(icon ? icons::icon(QString::fromLatin1(icon)) : QIcon(), text);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, [run] { run(); });
    };
    auto& c = m_controller;
    add(tr("Add Mapping"), "toolbar_addmapping", enabling.addMapping, [&c] { c.mappingField(); });
    add(tr("Smart Mapping"), "toolbar_smart", enabling.smart, [&c] { c.smartAction(); });
    add(tr("Create Object"), "toolbar_createobject", enabling.createObject, [&c] { c.createBeanObject(); });
    add(tr("Remove Property"), "toolbar_removeproperty", enabling.removeProperty, [&c] { c.removeProperty(); });
    // Viewing a value is offered on the JSON side alone, and enabled for strings and numbers. A
    // row without a field on that side leaves the entry disabled.
    if (tree == m_jsonTree) {
        menu.addSeparator();
        const FieldRow row = FieldTreeModel::rowOf(index);
        const FieldRef field = c.trees()->field(row, FieldSide::Json);
        add(tr("View Value"), nullptr, field && (field.isType("String") || field.isType("Number")),
            [&c, row] { c.viewFieldAction(row); });
    }
    menu.exec(tree->viewport()->mapToGlobal(pos));
}

}  // namespace vantor
