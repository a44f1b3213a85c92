#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

#include "MainWindow.h"
#include "QtDispatcher.h"
#include "QtUserDefaults.h"
#include "SingleInstance.h"
#include "runtime/AppContext.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vantor"));
    QApplication::setApplicationName(QStringLiteral("Vantor"));
    QApplication::setApplicationVersion(QStringLiteral(VANTOR_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("vantor"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());

    // A workspace file handed over on the command line is opened at start, or by the instance
    // that already runs.
    const QStringList arguments = QApplication::arguments();
    const QString fileArgument = arguments.size() > 1 ? arguments.at(1) : QString();
    vantor::SingleInstance instance;
    if (instance.handOver(fileArgument, 1000))
        return 0;
    instance.listen();

    vantor::AppContext context;
    context.setDispatcher(std::make_shared<vantor::QtDispatcher>(&app));
    context.setUserDefaults(std::make_unique<vantor::QtUserDefaults>());

    std::optional<std::string> openPath;
    if (!fileArgument.isEmpty())
        openPath = fileArgument.toStdString();
    vantor::MainWindow window(openPath);
    QObject::connect(&instance, &vantor::SingleInstance::openRequested, &window,
                     [&window](const QString& path) { window.openHandedOverFile(path); });
    QObject::connect(&instance, &vantor::SingleInstance::activateRequested, &window, [&window] { window.activate(); });
    window.show();
    return app.exec();
}
