#include "MainWindow.h"

#include <QLabel>
#include <QSplitter>

namespace vantor {

MainWindow::MainWindow(QWidget* parent)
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

    m_controller->resetTitle();
}

MainWindow::~MainWindow() = default;

}  // namespace vantor
