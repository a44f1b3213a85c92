#include <QApplication>
#include <QCommandLineParser>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "MainWindow.h"
#include "QtDispatcher.h"
#include "QtUserDefaults.h"
#include "SingleInstance.h"
#include "runtime/AppContext.h"
#include "secrets/KeyringSecretStore.h"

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
    // that already runs. "--" ends the options, for a file whose name starts with a dash.
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Workbench for HTTP APIs that answer in JSON: run them, map their responses to model classes "
                       "and export client code."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("A workspace file (*.vantor) to open."),
                                 QStringLiteral("[FILE]"));
    parser.process(app);
    const QStringList positional = parser.positionalArguments();
    const QString fileArgument = positional.isEmpty() ? QString() : positional.first();
    vantor::SingleInstance instance;
    if (instance.handOver(fileArgument, 1000))
        return 0;
    instance.listen();

    vantor::AppContext context;
    context.setDispatcher(std::make_shared<vantor::QtDispatcher>(&app));
    context.setUserDefaults(std::make_unique<vantor::QtUserDefaults>());
    context.service<vantor::SecretStoreChoice>() = vantor::chooseSecretStore();
    // A workspace handed over at start is read behind the window, which is up at once.
    context.service<vantor::WindowStartOptions>().openInBackground = true;

    std::optional<std::string> openPath;
    if (!fileArgument.isEmpty())
        openPath = fileArgument.toStdString();
    vantor::MainWindow window(openPath);
    QObject::connect(&instance, &vantor::SingleInstance::openRequested, &window,
                     [&window](const QString& path) { window.openHandedOverFile(path); });
    QObject::connect(&instance, &vantor::SingleInstance::activateRequested, &window, [&window] { window.activate(); });
    window.show();
    // For the benchmark of how fast the window appears (bench/window_open.sh): leave as soon as
    // it is shown, without waiting for a workspace still being read.
    if (qEnvironmentVariableIsSet("VANTOR_QUIT_WHEN_SHOWN"))
        QTimer::singleShot(0, &app, [] {
            std::fflush(nullptr);
            std::_Exit(0);
        });
    return app.exec();
}
