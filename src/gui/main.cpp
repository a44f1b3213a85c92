#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QStyleFactory>

#include "MainWindow.h"
#include "QtDispatcher.h"
#include "QtUserDefaults.h"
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
    context.setUserDefaults(std::make_unique<vantor::QtUserDefaults>());
    // Everything recorded while one event is handled forms one undo step.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &app,
                     [&context] { context.undoManager().endEventGroup(); });

    // A workspace file handed over on the command line is opened at start.
    const QStringList arguments = QApplication::arguments();
    std::optional<std::string> openPath;
    if (arguments.size() > 1)
        openPath = arguments.at(1).toStdString();

    vantor::MainWindow window(openPath);
    window.show();
    return app.exec();
}
