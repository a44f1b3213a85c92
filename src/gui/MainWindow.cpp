#include "MainWindow.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QSplitter>

namespace vantor {

MainWindow::MainWindow(const std::optional<std::string>& openPath, QWidget* parent)
    : QMainWindow(parent), m_host(this), m_controller(std::make_unique<QEWindowController>(m_host))
{
    setObjectName(QStringLiteral("mainWindow"));
    setMinimumSize(1000, 600);
    resize(1200, 760);

    // Navigator | detail view | inspector; later work fills the three panes.
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("mainSplitter"));
    splitter->setChildrenCollapsible(false);
    for (const char* name : {"navigatorPane", "detailPane", "inspectorPane"}) {
        auto* pane = new QWidget(splitter);
        pane->setObjectName(QString::fromLatin1(name));
        pane->setMinimumWidth(200);
        splitter->addWidget(pane);
    }
    splitter->setStretchFactor(1, 1);
    setCentralWidget(splitter);
    buildMenus();

    m_controller->windowDidLoad(openPath);
    // Unsaved changes of a workspace that has a file are written every 20 seconds.
    m_autoSaveTimer.setInterval(static_cast<int>(QEWindowController::kAutoSaveInterval * 1000));
    connect(&m_autoSaveTimer, &QTimer::timeout, this, [this] { m_controller->autoSaveAll(); });
    m_autoSaveTimer.start();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    auto add = [&](const QString& text, QKeySequence::StandardKey key, void (QEWindowController::*command)()) {
        QAction* action = file->addAction(text);
        action->setShortcut(key);
        connect(action, &QAction::triggered, this, [this, command] { (m_controller.get()->*command)(); });
    };
    add(tr("New"), QKeySequence::New, &QEWindowController::newDocument);
    add(tr("Open..."), QKeySequence::Open, &QEWindowController::openDocument);
    add(tr("Save"), QKeySequence::Save, &QEWindowController::saveDocument);
    add(tr("Save As..."), QKeySequence::SaveAs, &QEWindowController::saveDocumentAs);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_controller->windowShouldClose())
        event->accept();
    else
        event->ignore();
}

}  // namespace vantor
