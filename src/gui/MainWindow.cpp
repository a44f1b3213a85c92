#include "MainWindow.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "ApiDetailView.h"
#include "BeanDetailView.h"
#include "DataMappingView.h"
#include "ExportDialog.h"
#include "Icons.h"
#include "ProjectDetailView.h"
#include "ProjectPanelView.h"
#include "QtUiHost.h"
#include "model/QEProject.h"

namespace vantor {

namespace {

QString q(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A quiet text in the middle of an empty area.
QLabel* placeholderLabel(const QString& objectName, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    label->setMargin(16);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    return label;
}

constexpr int kNavigatorWidth = 240;
constexpr int kLogShown = 200;
constexpr int kLogHidden = 80;

}  // namespace

MainWindow::MainWindow(const std::optional<std::string>& openPath, UiHost* host, QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowIcon(icons::icon(QStringLiteral("vantor")));
    if (!host) {
        m_ownHost = std::make_unique<QtUiHost>(this);
        host = m_ownHost.get();
    }
    m_host = host;
    m_controller = std::make_unique<QEWindowController>(*m_host);
    setMinimumSize(1000, 600);
    resize(1280, 800);

    buildCentralArea();
    buildMenusAndToolbar();
    m_connection = m_controller->changed().connect([this](const WindowChange& c) { onWindowChange(c); });
    m_projectPanel->controller().changed().connect([this](const NavigatorChange& c) {
        if (c.kind == NavigatorChange::Kind::Selection)
            refreshActions();
    });

    m_controller->windowDidLoad(openPath);
    showViews();
    applyPanels();
    refreshActions();

    // Everything recorded while one event is handled forms one undo step; Undo and Redo follow.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this, [this] {
        AppContext::current().undoManager().endEventGroup();
        m_undo->setEnabled(m_controller->canUndo());
        m_redo->setEnabled(m_controller->canRedo());
        m_copyAsCurl->setEnabled(m_controller->canCopyAsCurl());
    });
    // Unsaved changes of a workspace that has a file are written every 20 seconds.
    m_autoSaveTimer.setInterval(static_cast<int>(QEWindowController::kAutoSaveInterval * 1000));
    connect(&m_autoSaveTimer, &QTimer::timeout, this, [this] { m_controller->autoSaveAll(); });
    m_autoSaveTimer.start();

    // Nothing but a window manager hands the keyboard back to a window once a dialog over it
    // has closed; without one (a bare X server, a kiosk), or with one that leaves it to the
    // application, the window would ignore every key, Quit included, until clicked.
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow()
{
    qApp->removeEventFilter(this);
    m_controller->changed().disconnect(m_connection);
    // The navigator's and the detail views' widgets listen to their controllers; they go first.
    delete m_projectPanel;
    m_projectPanel = nullptr;
    delete m_projectView;
    delete m_apiView;
    delete m_beanView;
    m_projectView = nullptr;
    m_apiView = nullptr;
    m_beanView = nullptr;
    m_controller->dataMappingController().changed().disconnect(m_mappingConnection);
    delete m_mappingView;
    m_mappingView = nullptr;
}

void MainWindow::buildCentralArea()
{
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("mainSplitter"));
    m_splitter->setChildrenCollapsible(false);

    m_projectPanel = new ProjectPanelView(m_controller->projectPanelController(), m_splitter);
    auto* navigatorPane = m_projectPanel;
    navigatorPane->setMinimumWidth(200);
    navigatorPane->setMaximumWidth(400);

    // The middle: the data mapping area over the log panel.
    m_mappingSplitter = new QSplitter(Qt::Vertical, m_splitter);
    m_mappingSplitter->setObjectName(QStringLiteral("mappingPane"));
    m_mappingSplitter->setChildrenCollapsible(false);
    m_mappingPages = new QStackedWidget(m_mappingSplitter);
    m_mappingPages->setObjectName(QStringLiteral("dataMappingArea"));
    m_mappingPages->setMinimumHeight(200);
    m_mappingPages->addWidget(placeholderLabel(QStringLiteral("dataMappingEmpty"), m_mappingPages));
    static_cast<QLabel*>(m_mappingPages->widget(0))->setText(tr("Select an Api in the navigator."));
    m_log = new QTextEdit(m_mappingSplitter);
    m_log->setObjectName(QStringLiteral("logPanel"));
    m_log->setPlaceholderText(tr("Request log"));
    m_log->setMinimumHeight(60);
    m_mappingView = new DataMappingView(m_controller->dataMappingController(), m_log, m_mappingPages);
    m_mappingPages->addWidget(m_mappingView);
    m_mappingConnection = m_controller->dataMappingController().changed().connect([this](const DataMappingChange& c) {
        if (c.kind == DataMappingChange::Kind::Api)
            m_mappingPages->setCurrentIndex(m_controller->dataMappingController().api() ? 1 : 0);
    });
    m_mappingSplitter->addWidget(m_mappingPages);
    m_mappingSplitter->addWidget(m_log);
    m_mappingSplitter->setStretchFactor(0, 1);

    // The inspector: the detail view of the selected project, Api or Bean.
    m_inspector = new QWidget(m_splitter);
    m_inspector->setObjectName(QStringLiteral("inspectorPane"));
    m_inspector->setFixedWidth(QEWindowController::kInspectorWidth);
    auto* inspectorLayout = new QVBoxLayout(m_inspector);
    inspectorLayout->setContentsMargins(0, 0, 0, 0);
    m_inspectorPages = new QStackedWidget(m_inspector);
    m_inspectorPages->setObjectName(QStringLiteral("inspector"));
    auto* empty = placeholderLabel(QStringLiteral("inspectorEmpty"), m_inspectorPages);
    empty->setText(tr("No Selection"));
    m_inspectorPages->addWidget(empty);
    inspectorLayout->addWidget(m_inspectorPages);

    m_splitter->addWidget(navigatorPane);
    m_splitter->addWidget(m_mappingSplitter);
    m_splitter->addWidget(m_inspector);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setStretchFactor(2, 0);
    m_splitter->setSizes({kNavigatorWidth, 1280 - kNavigatorWidth - QEWindowController::kInspectorWidth,
                          QEWindowController::kInspectorWidth});
    setCentralWidget(m_splitter);
}

QAction* MainWindow::addCommand(QMenu* menu, const QString& text, const char* objectName, int tag,
                                std::function<void()> run, const QKeySequence& shortcut, const QString& iconName)
{
    auto* action = new QAction(text, this);
    action->setObjectName(QString::fromLatin1(objectName));
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    if (!iconName.isEmpty())
        action->setIcon(icons::icon(iconName));
    // A command may change what can be undone or run next; the menus follow at once.
    connect(action, &QAction::triggered, this, [this, run = std::move(run)] {
        run();
        refreshActions();
    });
    menu->addAction(action);
    if (tag)
        m_tagged[tag] = action;
    return action;
}

void MainWindow::editCommand(EditCommand command)
{
    QWidget* focus = QApplication::focusWidget();
    if (focus == m_projectPanel->tree()) {
        ProjectPanelViewController& nav = m_controller->projectPanelController();
        switch (command) {
            case EditCommand::Copy:
                nav.copySelection();
                break;
            case EditCommand::Cut:
                nav.cutSelection();
                break;
            case EditCommand::Paste:
                nav.pasteFromClipboard();
                break;
            case EditCommand::Delete:
                nav.deleteSelection();
                break;
        }
        return;
    }
    InspectorResponder responder;
    if (m_apiView && m_apiView->isVisible())
        if (auto t = m_apiView->tableOf(focus))
            responder = *t;
    if (m_beanView && m_beanView->isVisible())
        if (auto t = m_beanView->tableOf(focus))
            responder = *t;
    if (m_projectView && m_projectView->isVisible())
        if (auto t = m_projectView->tableOf(focus))
            responder = *t;
    if (!std::holds_alternative<std::monostate>(responder)) {
        m_controller->editCommand(command, responder);
        return;
    }
    // Text fields do it themselves.
    const char* slot = "del";
    switch (command) {
        case EditCommand::Copy:
            slot = "copy";
            break;
        case EditCommand::Cut:
            slot = "cut";
            break;
        case EditCommand::Paste:
            slot = "paste";
            break;
        case EditCommand::Delete:
            break;
    }
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        QMetaObject::invokeMethod(line, slot);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
        if (command == EditCommand::Delete)
            plain->textCursor().removeSelectedText();
        else
            QMetaObject::invokeMethod(plain, slot);
    } else if (auto* rich = qobject_cast<QTextEdit*>(focus)) {
        if (command == EditCommand::Delete)
            rich->textCursor().removeSelectedText();
        else
            QMetaObject::invokeMethod(rich, slot);
    }
}

void MainWindow::buildMenusAndToolbar()
{
    QEWindowController& c = *m_controller;
    ProjectPanelViewController& nav = m_controller->projectPanelController();

    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    addCommand(
        file, tr("New"), "newAction", 0, [&c] { c.newDocument(); }, QKeySequence::New);
    addCommand(
        file, tr("Open..."), "openAction", 0, [&c] { c.openDocument(); }, QKeySequence::Open);
    m_recentMenu = file->addMenu(tr("Open Recent"));
    m_recentMenu->setObjectName(QStringLiteral("recentMenu"));
    connect(m_recentMenu, &QMenu::aboutToShow, this, [this] { rebuildRecentMenu(); });
    file->addSeparator();
    addCommand(
        file, tr("Save"), "saveAction", 0, [&c] { c.saveDocument(); }, QKeySequence::Save);
    addCommand(
        file, tr("Save As..."), "saveAsAction", 0, [&c] { c.saveDocumentAs(); },
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    file->addSeparator();
    addCommand(
        file, tr("Quit"), "quitAction", 0, [this] { close(); }, QKeySequence::Quit);

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    edit->setObjectName(QStringLiteral("editMenu"));
    m_undo = addCommand(
        edit, tr("Undo"), "undoAction", 0, [&c] { c.undo(); }, QKeySequence::Undo);
    m_redo = addCommand(
        edit, tr("Redo"), "redoAction", 0, [&c] { c.redo(); }, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    edit->addSeparator();
    addCommand(
        edit, tr("Cut"), "cutAction", 0, [this] { editCommand(EditCommand::Cut); }, QKeySequence::Cut);
    addCommand(
        edit, tr("Copy"), "copyAction", 0, [this] { editCommand(EditCommand::Copy); }, QKeySequence::Copy);
    addCommand(
        edit, tr("Paste"), "pasteAction", 0, [this] { editCommand(EditCommand::Paste); }, QKeySequence::Paste);
    addCommand(
        edit, tr("Delete"), "deleteAction", 0, [this] { editCommand(EditCommand::Delete); }, QKeySequence::Delete);
    m_copyAsCurl = addCommand(
        edit, tr("Copy as cURL"), "copyAsCurlAction", 0, [&c] { c.copyAsCurl(); },
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    connect(edit, &QMenu::aboutToShow, this, [this] { refreshActions(); });
    edit->addSeparator();
    addCommand(
        edit, tr("Rename"), "renameAction", 0,
        [this] {
            QTreeView* tree = m_projectPanel->tree();
            tree->setFocus();
            tree->edit(tree->currentIndex());
        },
        QKeySequence(Qt::Key_F2));
    addCommand(
        edit, tr("Filter"), "findAction", 0,
        [this] {
            // Find in the response where the mapping view has the focus, else the navigator's
            // filter.
            QWidget* focus = QApplication::focusWidget();
            if (focus && m_mappingView->isVisible() && m_mappingView->isAncestorOf(focus)) {
                m_mappingView->focusFind();
                return;
            }
            m_projectPanel->searchField()->setFocus();
            m_projectPanel->searchField()->selectAll();
        },
        QKeySequence::Find);

    QMenu* project = menuBar()->addMenu(tr("&Project"));
    project->setObjectName(QStringLiteral("projectMenu"));
    addCommand(
        project, tr("Add Project"), "addProjectAction", ProjectPanelViewController::kMenuAddProject,
        [&nav] { nav.addProjectFromMenu(); }, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    addCommand(
        project, tr("Add Api"), "addApiAction", ProjectPanelViewController::kMenuAddApi,
        [&nav] { nav.addApiFromTopMenu(); }, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    addCommand(
        project, tr("Add Bean"), "addBeanAction", ProjectPanelViewController::kMenuAddBean,
        [&nav] { nav.addBeanFromTopMenu(); }, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B));
    project->addSeparator();
    QAction* start = addCommand(
        project, tr("Run"), "startApiAction", QEWindowController::kStartApiTag, [&c] { c.startApi(); },
        QKeySequence(Qt::CTRL | Qt::Key_R), QStringLiteral("toolbar_start"));
    QAction* startAll = addCommand(
        project, tr("Run All"), "startAllApiAction", QEWindowController::kStartAllApiTag, [&c] { c.startAllApi(); },
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), QStringLiteral("toolbar_startall"));
    QAction* stop = addCommand(
        project, tr("Stop"), "stopApiAction", QEWindowController::kStopApiTag, [&c] { c.stopApi(); },
        QKeySequence(Qt::CTRL | Qt::Key_Period), QStringLiteral("toolbar_stop"));
    project->addSeparator();
    QAction* exportAction = addCommand(
        project, tr("Export..."), "exportAction", QEWindowController::kExportTag, [&c] { c.exportAction(); },
        QKeySequence(Qt::CTRL | Qt::Key_E), QStringLiteral("toolbar_export"));
    c.onOpenExportDialog = [this](const ExportPreselection& pre) {
        ExportSettingController controller(*m_host, pre.projects, pre.selectedProject, pre.apis, pre.beans);
        ExportDialog dialog(controller, this);
        dialog.exec();
    };

    QMenu* mapping = menuBar()->addMenu(tr("&Mapping"));
    mapping->setObjectName(QStringLiteral("mappingMenu"));
    QAction* create = addCommand(
        mapping, tr("Create Object"), "createObjectAction", QEWindowController::kCreateBeanObjectTag,
        [&c] { c.createBeanObject(); }, {}, QStringLiteral("toolbar_createobject"));
    QAction* map = addCommand(
        mapping, tr("Add Mapping"), "addMappingAction", QEWindowController::kMappingFieldTag,
        [&c] { c.mappingFieldAction(); }, {}, QStringLiteral("toolbar_addmapping"));
    QAction* remove = addCommand(
        mapping, tr("Remove Property"), "removePropertyAction", QEWindowController::kRemovePropertyTag,
        [&c] { c.removePropertyAction(); }, {}, QStringLiteral("toolbar_removeproperty"));
    QAction* smart = addCommand(
        mapping, tr("Smart Mapping"), "smartAction", QEWindowController::kSmartTag, [&c] { c.smartAction(); }, {},
        QStringLiteral("toolbar_smart"));

    QMenu* view = menuBar()->addMenu(tr("&View"));
    view->setObjectName(QStringLiteral("viewMenu"));
    addCommand(
        view, {}, "projectNavigatorItem", QEWindowController::kProjectNavigatorTag, [&c] { c.menuExpandNavigator(); },
        QKeySequence(Qt::CTRL | Qt::Key_0));
    addCommand(
        view, {}, "logPanelItem", QEWindowController::kLogPanelTag, [&c] { c.menuExpandLog(); },
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Y));
    addCommand(
        view, {}, "inspectorItem", QEWindowController::kInspectorTag, [&c] { c.menuExpandInspector(); },
        QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_0));

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    addCommand(help, tr("About Vantor"), "aboutAction", 0, [this] {
        QMessageBox::about(this, tr("About Vantor"),
                           tr("<b>Vantor</b> %1<p>A workbench for JSON HTTP APIs: run them, map their responses "
                              "to model classes and export client code.</p>")
                               .arg(QApplication::applicationVersion()));
    });

    auto* toolbar = addToolBar(tr("Toolbar"));
    toolbar->setObjectName(QStringLiteral("mainToolBar"));
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar->setIconSize(QSize(22, 22));
    for (QAction* a : {start, stop, startAll})
        toolbar->addAction(a);
    toolbar->addSeparator();
    for (QAction* a : {create, map, remove, smart})
        toolbar->addAction(a);
    toolbar->addSeparator();
    toolbar->addAction(exportAction);
    auto* spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);

    // The panel switch: three toggles, navigator, log panel and inspector.
    auto* panelSwitch = new QWidget(toolbar);
    panelSwitch->setObjectName(QStringLiteral("panelSwitch"));
    auto* switchLayout = new QHBoxLayout(panelSwitch);
    switchLayout->setContentsMargins(0, 0, 8, 0);
    switchLayout->setSpacing(0);
    const char* names[] = {"panel_navigator", "panel_log", "panel_inspector"};
    const char* tips[] = {"Project Navigator", "Log Panel", "Inspector"};
    for (int i = 0; i < 3; ++i) {
        auto* button = new QToolButton(panelSwitch);
        button->setObjectName(QStringLiteral("panelSwitch%1").arg(i));
        button->setCheckable(true);
        button->setChecked(true);
        button->setIcon(icons::icon(QString::fromLatin1(names[i])));
        button->setIconSize(QSize(20, 20));
        button->setToolTip(tr(tips[i]));
        connect(button, &QToolButton::toggled, this, [this, i](bool on) {
            if (m_controller->isSegmentSelected(i) != on)
                m_controller->setSegmentSelected(i, on);
        });
        switchLayout->addWidget(button);
        m_panelButtons[static_cast<std::size_t>(i)] = button;
    }
    toolbar->addWidget(panelSwitch);
}

void MainWindow::rebuildRecentMenu()
{
    m_recentMenu->clear();
    const QStringList recent = QSettings().value(QStringLiteral("recentFiles")).toStringList();
    for (const QString& path : recent) {
        m_recentMenu->addAction(path, this, [this, path] { m_controller->openDocumentAt(path.toStdString()); });
    }
    if (recent.isEmpty())
        m_recentMenu->addAction(tr("No Recent Workspaces"))->setEnabled(false);
}

void MainWindow::refreshActions()
{
    for (auto& [tag, action] : m_tagged) {
        action->setEnabled(m_controller->validateMenuItem(tag));
        const std::string title = m_controller->panelMenuTitle(tag);
        if (!title.empty())
            action->setText(q(title));
    }
    m_undo->setEnabled(m_controller->canUndo());
    m_redo->setEnabled(m_controller->canRedo());
    m_copyAsCurl->setEnabled(m_controller->canCopyAsCurl());
}

void MainWindow::onWindowChange(const WindowChange& change)
{
    switch (change.kind) {
        case WindowChange::Kind::Commands:
            refreshActions();
            break;
        case WindowChange::Kind::Views:
            showViews();
            break;
        case WindowChange::Kind::Panels:
            applyPanels();
            refreshActions();
            break;
    }
}

void MainWindow::showViews()
{
    // The detail views are made the first time they show; the data mapping view comes with its
    // own part of the window, until then its area says what it would show.
    switch (m_controller->detailView()) {
        case DetailView::None:
            m_inspectorPages->setCurrentIndex(0);
            break;
        case DetailView::Project:
            if (!m_projectView) {
                m_projectView = new ProjectDetailView(*m_controller->projectDetailController(), m_inspectorPages);
                m_inspectorPages->addWidget(m_projectView);
            }
            m_inspectorPages->setCurrentWidget(m_projectView);
            break;
        case DetailView::Api:
            if (!m_apiView) {
                m_apiView = new ApiDetailView(*m_controller->apiDetailController(), m_inspectorPages);
                m_inspectorPages->addWidget(m_apiView);
            }
            m_inspectorPages->setCurrentWidget(m_apiView);
            break;
        case DetailView::Bean:
            if (!m_beanView) {
                m_beanView = new BeanDetailView(*m_controller->beanDetailController(), m_inspectorPages);
                m_inspectorPages->addWidget(m_beanView);
            }
            m_inspectorPages->setCurrentWidget(m_beanView);
            break;
    }
    // The mapping view shows the Api the navigator selected last, while it is in the workspace.
    m_mappingPages->setCurrentIndex(m_controller->dataMappingController().api() ? 1 : 0);
}

void MainWindow::applyPanels()
{
    m_projectPanel->setVisible(m_controller->outlineExpanded());
    m_inspector->setVisible(m_controller->inspectorExpanded());
    const int height = std::max(m_mappingSplitter->height(), 600);
    const int log = m_controller->logExpanded() ? kLogShown : kLogHidden;
    m_mappingSplitter->setSizes({height - log, log});
    for (int i = 0; i < 3; ++i) {
        QToolButton* button = m_panelButtons[static_cast<std::size_t>(i)];
        const QSignalBlocker block(button);
        button->setChecked(m_controller->isSegmentSelected(i));
    }
}

void MainWindow::openHandedOverFile(const QString& path)
{
    activate();
    m_controller->openFile(path.toStdString());
}

void MainWindow::activate()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Hide && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && widget->isModal() && widget != this) {
            // The window the dialog was over: its parent's, or this one for a dialog without
            // a parent. Once the hide is through, when it is clear who is active.
            QPointer<QWidget> owner = widget->parentWidget() ? widget->parentWidget()->window() : this;
            QTimer::singleShot(0, this, [this, owner] {
                if (owner)
                    returnActivation(owner);
            });
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::returnActivation(QWidget* owner)
{
    if (!owner->isVisible() || owner->isActiveWindow())
        return;
    // Another modal dialog still up (one over the dialog that closed, or the next one) keeps
    // the keyboard; so does a visible window the user went on to.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != owner)
        return;
    QWidget* active = QApplication::activeWindow();
    if (active && active != owner && active->isVisible())
        return;
    owner->activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_controller->windowShouldClose())
        event->accept();
    else
        event->ignore();
}

}  // namespace vantor
