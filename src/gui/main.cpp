#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QStyleFactory>

#include "MainWindow.h"
#include "QtDispatcher.h"
#include "runtime/AppContext.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vantor"));
    QApplication::setApplicationName(QStringLiteral("Vantor"));
    QApplication::setApplicationVersion(QStringLiteral(VANTOR_VERSION));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    vantor::AppContext context;
    context.setDispatcher(std::make_shared<vantor::QtDispatcher>(&app));
    // Everything recorded while one event is handled forms one undo step.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &app,
                     [&context] { context.undoManager().endEventGroup(); });

    vantor::MainWindow window;
    window.show();
    return app.exec();
}
