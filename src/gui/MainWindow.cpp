#include "MainWindow.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "ApiDetailView.h"
#include "BeanDetailView.h"
#include "DataMappingView.h"
#include "EnvironmentsDialog.h"
#include "ExportDialog.h"
#include "Icons.h"
#include "ImportDialog.h"
#include "ProjectDetailView.h"
#include "ProjectPanelView.h"
#include "QtText.h"
#include "QtUiHost.h"
#include "Resources.h"
#include "model/QEProject.h"
#include "runtime/AppContext.h"
#include "secrets/KeyringSecretStore.h"
#include "secrets/SecretStore.h"

namespace vantor {

namespace {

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

// The log panel's height while it is "hidden": its last lines stay in sight.
constexpr int kLogHidden = 80;
// Below this width of the middle, the navigator and the inspector give way (down to their
// least widths) to the mapping view's two trees.
constexpr int kComfortableMiddle = 560;
// In a window wider than this, the inspector grows by a fifth of the extra width (its tables
// and the request preview read better), the middle by the rest.
constexpr int kInspectorGrowsFrom = 1280;
constexpr int kInspectorGrowth = 5;
// Where the window's size and place are kept between runs (QMainWindow::saveGeometry, base64).
constexpr const char* kWindowGeometryKey = "VANTOR_WINDOW_GEOMETRY";

// The window's three panes. After the window changed its size, the side panes go back to the
// widths the user gave them, as far as the middle has room.
class PaneSplitter final : public QSplitter {
public:
    using QSplitter::QSplitter;
    std::function<void()> onResized;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QSplitter::resizeEvent(event);
        if (onResized)
            onResized();
    }
};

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
    // Secret values live in the keyring the program found (main), else for this session only.
    const SecretStoreChoice& secrets = AppContext::current().service<SecretStoreChoice>();
    if (secrets.store)
        m_controller->document().secrets().setStore(secrets.store);
    setMinimumSize(1000, 600);
    resize(1280, 800);
    if (auto geometry = AppContext::current().userDefaults().string(kWindowGeometryKey))
        restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(*geometry)));

    buildCentralArea();
    buildMenusAndToolbar();
    m_connection = m_controller->changed().connect([this](const WindowChange& c) { onWindowChange(c); });
    m_projectPanel->controller().changed().connect([this](const NavigatorChange& c) {
        if (c.kind == NavigatorChange::Kind::Selection)
            refreshActions();
    });

    m_controller->setOpensInBackground(AppContext::current().service<WindowStartOptions>().openInBackground);
    m_controller->windowDidLoad(openPath);
    showOpening();
    if (!secrets.notice.empty()) {
        auto* notice = new QLabel(qs(secrets.notice), this);
        notice->setObjectName(QStringLiteral("keyringNotice"));
        notice->setToolTip(qs(secrets.reason));
        statusBar()->addPermanentWidget(notice);
    }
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
    // The panes' splitter outlives the window logic it asks about its panes.
    static_cast<PaneSplitter*>(m_splitter)->onResized = nullptr;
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
    auto* panes = new PaneSplitter(Qt::Horizontal, this);
    panes->onResized = [this] { layoutPanes(); };
    m_splitter = panes;
    m_splitter->setObjectName(QStringLiteral("mainSplitter"));

    m_projectPanel = new ProjectPanelView(m_controller->projectPanelController(), m_splitter);
    auto* navigatorPane = m_projectPanel;
    navigatorPane->setMinimumWidth(QEWindowController::kNavigatorMinWidth);
    navigatorPane->setMaximumWidth(QEWindowController::kNavigatorMaxWidth);

    // The middle: the data mapping area over the log panel.
    m_mappingSplitter = new QSplitter(Qt::Vertical, m_splitter);
    m_mappingSplitter->setObjectName(QStringLiteral("mappingPane"));
    m_mappingPages = new QStackedWidget(m_mappingSplitter);
    m_mappingPages->setObjectName(QStringLiteral("dataMappingArea"));
    m_mappingPages->setMinimumHeight(200);
    m_mappingPages->addWidget(placeholderLabel(QStringLiteral("dataMappingEmpty"), m_mappingPages));
    static_cast<QLabel*>(m_mappingPages->widget(0))->setText(tr("Select an Api in the navigator."));
    m_log = new QTextEdit(m_mappingSplitter);
    m_log->setObjectName(QStringLiteral("logPanel"));
    m_log->setPlaceholderText(tr("Request log"));
    m_log->setMinimumHeight(QEWindowController::kLogMinHeight);
    m_mappingView = new DataMappingView(m_controller->dataMappingController(), m_log, m_mappingPages);
    m_mappingPages->addWidget(m_mappingView);
    m_mappingConnection = m_controller->dataMappingController().changed().connect([this](const DataMappingChange& c) {
        if (c.kind == DataMappingChange::Kind::Api)
            m_mappingPages->setCurrentIndex(m_controller->dataMappingController().api() ? 1 : 0);
    });
    m_mappingSplitter->addWidget(m_mappingPages);
    m_mappingSplitter->addWidget(m_log);
    m_mappingSplitter->setStretchFactor(0, 1);
    m_mappingSplitter->setStretchFactor(1, 0);
    // The log panel folds into the bottom edge; the mapping area stays.
    m_mappingSplitter->setCollapsible(0, false);
    m_mappingSplitter->setCollapsible(1, true);

    // The inspector: the detail view of the selected project, Api or Bean.
    m_inspector = new QWidget(m_splitter);
    m_inspector->setObjectName(QStringLiteral("inspectorPane"));
    m_inspector->setMinimumWidth(QEWindowController::kInspectorWidth);
    m_inspector->setMaximumWidth(QEWindowController::kInspectorMaxWidth);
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
    // The side panes keep their widths as the window changes size; the middle takes the rest.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setStretchFactor(2, 0);
    // The navigator and the inspector fold into the window's sides; the middle stays.
    m_splitter->setCollapsible(0, true);
    m_splitter->setCollapsible(1, false);
    m_splitter->setCollapsible(2, true);
    const int navigator = m_controller->paneSize(0);
    const int inspector = m_controller->paneSize(2);
    m_splitter->setSizes({navigator, width() - navigator - inspector, inspector});
    setCentralWidget(m_splitter);

    // A pane's edge dragged by the user: once let go, the pane keeps the size it was given, or
    // is hidden when folded shut (the sizes it passed on the way count for nothing). The
    // application-wide filter (see the constructor) sees the handles' releases.
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease &&
        (watched == m_splitter->handle(1) || watched == m_splitter->handle(2) ||
         watched == m_mappingSplitter->handle(1))) {
        // A handle that does not move the panes while dragging moves them on this release,
        // after this filter: the sizes are read once it has.
        QMetaObject::invokeMethod(
            this, [this, watched] { paneDragEnded(watched); }, Qt::QueuedConnection);
    }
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

void MainWindow::paneDragEnded(QObject* handle)
{
    const QList<int> sizes = m_splitter->sizes();
    if (handle == m_splitter->handle(1) && m_controller->outlineExpanded()) {
        m_controller->paneResized(0, sizes.at(0));
    } else if (handle == m_splitter->handle(2) && m_controller->inspectorExpanded()) {
        // Kept as the width it would have in a window of the usual size.
        m_controller->paneResized(2, sizes.at(2) > 0 ? std::max(1, sizes.at(2) - inspectorGrowth()) : 0);
    } else if (handle == m_mappingSplitter->handle(1)) {
        const int log = m_mappingSplitter->sizes().at(1);
        if (m_controller->logExpanded()) {
            m_controller->paneResized(1, log);
        } else if (log > kLogHidden) {
            // Pulled open from its hidden height: shown again, at the height it was given.
            m_controller->paneResized(1, log);
            m_controller->setSegmentSelected(1, true);
        }
    }
}

int MainWindow::inspectorGrowth() const
{
    return std::max(0, m_splitter->width() - kInspectorGrowsFrom) / kInspectorGrowth;
}

void MainWindow::layoutPanes()
{
    if (!m_mappingSplitter)
        return;  // still being built
    const QList<int> sizes = m_splitter->sizes();
    const int total = sizes.at(0) + sizes.at(1) + sizes.at(2);
    if (total <= 0)
        return;  // not laid out yet
    int navigator = m_controller->outlineExpanded() ? m_controller->paneSize(0) : 0;
    int inspector = m_controller->inspectorExpanded() ? std::min(m_controller->paneSize(2) + inspectorGrowth(),
                                                                 QEWindowController::kInspectorMaxWidth)
                                                      : 0;
    // In a narrow window the side panes give way to the middle, the navigator first, as far as
    // their least widths.
    const int middle = std::max(kComfortableMiddle, m_mappingSplitter->minimumSizeHint().width());
    int over = navigator + inspector + middle - total;
    if (over > 0 && navigator > 0) {
        const int give = std::min(over, navigator - QEWindowController::kNavigatorMinWidth);
        navigator -= give;
        over -= give;
    }
    if (over > 0 && inspector > 0)
        inspector -= std::min(over, inspector - QEWindowController::kInspectorWidth);
    const QList<int> wanted{navigator, std::max(0, total - navigator - inspector), inspector};
    if (wanted != sizes)
        m_splitter->setSizes(wanted);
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
        file, tr("Import..."), "importAction", 0, [this] { importFile(); },
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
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
    addCommand(
        help, tr("Vantor Help"), "userGuideAction", 0, [this] { showUserGuide(); },
        QKeySequence(QKeySequence::HelpContents));
    addCommand(
        help, tr("Keyboard Shortcuts"), "shortcutsAction", 0, [this] { showShortcuts(); },
        QKeySequence(Qt::CTRL | Qt::Key_Slash));
    addCommand(help, tr("Vantor Home Page"), "homePageAction", 0, [&c] { c.openHomePage(); });
    help->addSeparator();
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
    toolbar->addSeparator();
    // The environment the requests of the project in view use, and its editor.
    m_environmentCombo = new QComboBox(toolbar);
    m_environmentCombo->setObjectName(QStringLiteral("environmentCombo"));
    m_environmentCombo->setToolTip(tr("The environment whose variables ${NAME} stands for"));
    m_environmentCombo->setMinimumWidth(150);
    m_environmentCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    toolbar->addWidget(m_environmentCombo);
    QAction* environments = project->addAction(tr("Environments..."), this, [this] { showEnvironments(); });
    environments->setObjectName(QStringLiteral("manageEnvironmentsAction"));
    environments->setIcon(icons::icon(QStringLiteral("icon_edit")));
    toolbar->addAction(environments);
    connect(m_environmentCombo, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            m_controller->environments().choose(static_cast<std::size_t>(index));
    });
    m_controller->environments().changed().connect([this](const EnvironmentsChange& change) {
        if (change.kind == EnvironmentsChange::Kind::Project || change.kind == EnvironmentsChange::Kind::Choices ||
            change.kind == EnvironmentsChange::Kind::Values)
            showEnvironmentChoices();
    });
    showEnvironmentChoices();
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

void MainWindow::showEnvironmentChoices()
{
    EnvironmentsController& environments = m_controller->environments();
    const QSignalBlocker blocker(m_environmentCombo);
    m_environmentCombo->clear();
    for (const auto& name : environments.choices())
        m_environmentCombo->addItem(qs(name));
    m_environmentCombo->setCurrentIndex(static_cast<int>(environments.chosen()));
    m_environmentCombo->setEnabled(environments.project() != nullptr);
}

void MainWindow::importFile()
{
    // Any file: the format is told from its content.
    const auto path = m_host->chooseOpenFile(FileDialogOptions{"Import", {}, {}});
    if (!path)
        return;
    ImportController controller(*m_host, m_controller->projects());
    controller.openFile(*path);
    ImportDialog dialog(controller, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const ProjectList made = controller.importNow();
    if (!made.empty())
        m_controller->projectPanelController().selectItems({made.front()});
}

void MainWindow::showEnvironments()
{
    if (!m_controller->environments().project()) {
        m_host->runAlert(Alert::notice("Select a project, or one of its Apis or Beans, to edit its environments."));
        return;
    }
    EnvironmentsDialog dialog(m_controller->environments(), this);
    dialog.exec();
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
            action->setText(qs(title));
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
        case WindowChange::Kind::Opening:
            showOpening();
            break;
    }
}

void MainWindow::showOpening()
{
    // A workspace being read in the background says so in the status bar, with a busy bar; the
    // status bar is made for it only then, and goes when it has nothing else to show.
    const auto& path = m_controller->openingPath();
    if (!path && !m_opening)
        return;
    if (!m_opening) {
        m_opening = new QWidget(this);
        m_opening->setObjectName(QStringLiteral("openingIndicator"));
        auto* layout = new QHBoxLayout(m_opening);
        layout->setContentsMargins(0, 0, 0, 0);
        m_openingLabel = new QLabel(m_opening);
        auto* busy = new QProgressBar(m_opening);
        busy->setRange(0, 0);
        busy->setMaximumWidth(160);
        busy->setMaximumHeight(14);
        layout->addWidget(m_openingLabel);
        layout->addWidget(busy);
        statusBar()->addWidget(m_opening);
    }
    if (path)
        m_openingLabel->setText(tr("Opening %1\u2026").arg(QFileInfo(qs(*path)).fileName()));
    m_opening->setVisible(path.has_value());
    statusBar()->setVisible(path.has_value() || findChild<QLabel*>(QStringLiteral("keyringNotice")) != nullptr);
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
    // A pane that shows again comes back at the width it had.
    layoutPanes();
    const QList<int> sizes = m_mappingSplitter->sizes();
    // Before the window first shows, the splitter has no height of its own yet.
    const int height = m_mappingSplitter->isVisible() ? sizes.at(0) + sizes.at(1) : 600;
    // Hidden, the log panel keeps a few lines in sight; folded shut at its edge, it stays shut.
    const int log = m_controller->logExpanded() ? m_controller->paneSize(1) : std::min(sizes.at(1), kLogHidden);
    const int shown = std::clamp(log, 0, std::max(0, height - m_mappingPages->minimumHeight()));
    if (sizes.at(1) != shown)
        m_mappingSplitter->setSizes({height - shown, shown});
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
    if (!m_controller->windowShouldClose()) {
        event->ignore();
        return;
    }
    // The next run opens the window where and as large as this one was.
    UserDefaults& defaults = AppContext::current().userDefaults();
    defaults.setString(kWindowGeometryKey, saveGeometry().toBase64().toStdString());
    defaults.synchronize();
    event->accept();
}

// ---------------------------------------------------------------- help

void MainWindow::showShortcuts()
{
    // Made from the menus themselves, so the list is never out of step with them.
    struct Row {
        QString menu, command, keys;
    };
    std::vector<Row> rows;
    for (QAction* top : menuBar()->actions()) {
        QMenu* menu = top->menu();
        if (!menu)
            continue;
        const QString menuName = top->text().remove(QLatin1Char('&'));
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || a->menu() || a->shortcut().isEmpty())
                continue;
            rows.push_back(
                {menuName, a->text().remove(QLatin1Char('&')), a->shortcut().toString(QKeySequence::NativeText)});
        }
    }
    rows.push_back(
        {tr("Navigator"), tr("Rename the selected row"), QKeySequence(Qt::Key_F2).toString(QKeySequence::NativeText)});
    rows.push_back({tr("Mapping view"), tr("Next match / previous match"), tr("Enter / Shift+Enter")});

    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("shortcutsDialog"));
    dialog->setWindowTitle(tr("Keyboard Shortcuts"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    auto* table = new QTableWidget(static_cast<int>(rows.size()), 3, dialog);
    table->setObjectName(QStringLiteral("shortcutsTable"));
    table->setHorizontalHeaderLabels({tr("Menu"), tr("Command"), tr("Shortcut")});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int r = static_cast<int>(i);
        table->setItem(r, 0, new QTableWidgetItem(rows[i].menu));
        table->setItem(r, 1, new QTableWidgetItem(rows[i].command));
        table->setItem(r, 2, new QTableWidgetItem(rows[i].keys));
    }
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    layout->addWidget(buttons);
    dialog->resize(520, 560);
    dialog->show();
}

void MainWindow::showUserGuide()
{
    if (auto* open = findChild<QDialog*>(QStringLiteral("userGuideWindow"))) {
        open->raise();
        open->activateWindow();
        return;
    }
    const std::string_view guide = resources::find("README.md").value_or(std::string_view());
    QString text = qs(guide);
    // The pictures of the guide live beside it in the source tree; here their captions stand in.
    static const QRegularExpression picture(QStringLiteral("!\\[([^\\]]*)\\]\\([^)]*\\)"));
    text.replace(picture, QStringLiteral("*(Picture: \\1)*"));
    auto* window = new QDialog(this);
    window->setObjectName(QStringLiteral("userGuideWindow"));
    window->setWindowTitle(tr("Vantor Help"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(window);
    auto* browser = new QTextBrowser(window);
    browser->setObjectName(QStringLiteral("userGuideText"));
    browser->setOpenExternalLinks(true);
    browser->setMarkdown(text);
    layout->addWidget(browser);
    window->resize(760, 640);
    window->show();
}

}  // namespace vantor
