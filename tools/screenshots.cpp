// Renders the main window with the example project into PNG files for the README: its views at
// 1280x800, then the whole window at the sizes it is used at. Usage: vantor-screenshots
// OUTPUT_DIR (run with QT_QPA_PLATFORM=offscreen).
//
// The example's Apis are pointed at a small local server first, so that the status icons show
// a real finished run (one answered, one refused) without reaching the network.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <functional>

#include "ApiDetailView.h"
#include "ApiDetailViewController.h"
#include "BeanDetailViewController.h"
#include "DataMappingView.h"
#include "ExportDialog.h"
#include "ImportDialog.h"
#include "MainWindow.h"
#include "ProjectDetailViewController.h"
#include "ProjectPanelView.h"
#include "QtDispatcher.h"
#include "QtUiHost.h"
#include "model/QEEnvironment.h"
#include "model/QEProject.h"
#include "model/QEVariable.h"
#include "network/ApiRun.h"
#include "runtime/AppContext.h"

using namespace vantor;

namespace {

void settle(int ms = 150)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool waitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

bool save(QWidget& window, const QString& path)
{
    settle();
    const bool ok = window.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

// The window with a modal editor over it: the editor is a window of its own, so it is drawn
// onto the window's picture where it shows on screen.
bool saveWithDialog(QWidget& window, QDialog& dialog, const QString& path)
{
    settle();
    QPixmap picture = window.grab();
    {
        QPainter painter(&picture);
        painter.fillRect(picture.rect(), QColor(0, 0, 0, 40));
        const QPixmap editor = dialog.grab();
        const QPoint at((picture.width() - editor.width()) / 2, 120);
        painter.setPen(QColor(120, 120, 120));
        painter.drawRect(QRect(at, editor.size()).adjusted(-1, -1, 0, 0));
        painter.drawPixmap(at, editor);
    }
    const bool ok = picture.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantor Screenshots"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(9);
    QApplication::setFont(font);
    if (argc < 2) {
        std::fprintf(stderr, "usage: vantor-screenshots OUTPUT_DIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));

    // Answers every request with a small JSON body; requests for /login are dropped unanswered.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    QObject::connect(&server, &QTcpServer::newConnection, [&server] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                const QByteArray request = socket->readAll();
                if (request.contains("/login")) {
                    socket->abort();
                    return;
                }
                const QByteArray body = R"({"id":7,"name":"Ann","email":"ann@example.com"})";
                socket->write(
                    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                    QByteArray::number(body.size()) + "\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
        }
    });

    AppContext context;  // in-memory settings: a first start, with the example project
    context.setDispatcher(std::make_shared<QtDispatcher>(&app));
    context.log().setSink([](std::string_view) {});
    MainWindow window;
    window.resize(1280, 800);
    window.show();
    settle();

    auto& nav = window.controller().projectPanelController();
    auto project = window.controller().projects().projects().at(0);
    project->setBaseUrl("http://127.0.0.1:" + std::to_string(server.serverPort()) + "/v1");
    nav.itemExpansionChanged(project, true);
    window.projectPanel()->tree()->expandAll();

    // Run two Apis, then show the first one selected.
    const auto& apis = project->apis()->allChildren();
    for (const char* name : {"users", "login"})
        for (const auto& api : apis)
            if (api->name() == name)
                ApiRun::of(*api).start();
    waitUntil(
        [&] { return std::none_of(apis.begin(), apis.end(), [](auto& a) { return a->status() == QEApi::kRunning; }); },
        10000);
    nav.selectItems({apis.front()});
    bool ok = save(window, out.filePath(QStringLiteral("screenshot-main.png")));

    // The keyword filter, with a Bean selected.
    window.projectPanel()->searchField()->setText(QStringLiteral("user"));
    settle();
    for (const auto& bean : project->beans()->allChildren())
        if (bean->name() == "User")
            nav.selectItems({bean});
    ok = save(window, out.filePath(QStringLiteral("screenshot-filter.png"))) && ok;
    window.projectPanel()->searchField()->clear();
    settle();
    window.projectPanel()->tree()->expandAll();

    auto find = [&](const auto& list, const char* name) {
        for (const auto& item : list)
            if (item->name() == name)
                return item;
        return list.front();
    };
    QEWindowController& c = window.controller();

    // The Api view's basic information: every detail view has this page.
    nav.selectItems({find(apis, "users")});
    c.apiDetailController()->tabAction();
    ok = save(window, out.filePath(QStringLiteral("screenshot-api-common.png"))) && ok;
    c.apiDetailController()->tabAction();

    // An Api with headers: the end of the request preview shows them as they are sent.
    nav.selectItems({find(apis, "status")});
    settle();
    QScrollBar* scroll = window.apiDetailView()->preview()->verticalScrollBar();
    scroll->setValue(scroll->maximum());
    ok = save(window, out.filePath(QStringLiteral("screenshot-api.png"))) && ok;

    // A POST Api with its parameter groups below, and the parameter editor open on a POST datum.
    auto login = find(apis, "login");
    nav.selectItems({login});
    c.apiDetailController()->bottomTabAction();
    c.apiDetailController()->selectionDidChange(ApiTable::PostDatas, {1});
    QTimer::singleShot(0, &app, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ok = saveWithDialog(window, *dialog, out.filePath(QStringLiteral("screenshot-param-editor.png"))) && ok;
            dialog->reject();
        }
    });
    c.apiDetailController()->editPostDataAction();
    c.apiDetailController()->bottomTabAction();

    // The data mapping view: the example's recorded "user" response beside its Beans, linked,
    // with the response's rows open and one row selected.
    nav.selectItems({find(apis, "user")});
    settle();
    {
        DataMappingViewController& mapping = c.dataMappingController();
        const FieldTreesPtr trees = mapping.trees();
        std::function<void(FieldRow, int)> open = [&](FieldRow row, int depth) {
            if (depth > 2 || trees->childRowCount(row) == 0 || trees->childRowCount(row) > 12)
                return;
            mapping.rowExpansionChanged(row, true);
            for (std::size_t i = 0; i < trees->childRowCount(row); ++i)
                open(trees->childRow(row, i), depth + 1);
        };
        for (FieldRow top = 0; top < trees->topCount(); ++top)
            open(top, 0);
        for (FieldRow row = 0; row < trees->rowCount(); ++row)
            if (trees->fieldName(row, FieldSide::Json) == std::string_view("email"))
                mapping.selectRow(row);
        settle();
        ok = save(window, out.filePath(QStringLiteral("screenshot-mapping.png"))) && ok;
        // Find in the response.
        window.dataMappingView()->findField()->setText(QStringLiteral("ada"));
        mapping.find("ada");
        settle();
        ok = save(window, out.filePath(QStringLiteral("screenshot-mapping-find.png"))) && ok;
        window.dataMappingView()->findField()->clear();
        mapping.find("");
    }

    // The project view: base URL and the common parameters every Api sends.
    nav.selectItems({project});
    c.projectDetailController()->tabAction();
    ok = save(window, out.filePath(QStringLiteral("screenshot-project.png"))) && ok;

    // The Bean view: class name, properties and the Apis that feed the Bean.
    nav.selectItems({find(project->beans()->allChildren(), "User")});
    c.beanDetailController()->tabAction();
    ok = save(window, out.filePath(QStringLiteral("screenshot-bean.png"))) && ok;

    // Requests as they are made today: an environment chosen in the toolbar (its editor open
    // over the window), and an Api that sends a PUT with a JSON body and a Bearer token taken
    // from the environment's secret variable.
    {
        auto dev = project->defaultEnvironment();
        dev->setName("dev");
        dev->appendVariable(QEVariable::make("PROJECT_BASEURL", "https://dev.shop.example.org/api"));
        dev->appendVariable(QEVariable::make("USER_NAME", "Ada Lovelace"));
        dev->appendVariable(QEVariable::make("TOKEN", "dev-token-1234", true));
        auto prod = project->defaultEnvironment();
        prod->setName("production");
        prod->appendVariable(QEVariable::make("PROJECT_BASEURL", "https://shop.example.org/api"));
        project->insertEnvironments({dev, prod});
        project->selectEnvironment(dev);
        auto users = find(apis, "users");
        users->setValue("PUT", "requestMethod");
        auto group = users->selectedParamGroup();
        group->setValue("raw", "bodyKind");
        group->setValue("application/json", "bodyContentType");
        group->setBodyText(SharedText(std::string("{\n  \"name\": \"${USER_NAME}\",\n  \"admin\": false\n}")));
        users->setValue("bearer", "authType");
        users->setValue("${TOKEN}", "authToken");
        nav.selectItems({users});
        settle();
        ok = save(window, out.filePath(QStringLiteral("screenshot-request.png"))) && ok;
        QTimer::singleShot(0, &app, [&] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ok = saveWithDialog(window, *dialog, out.filePath(QStringLiteral("screenshot-environments.png"))) && ok;
                dialog->reject();
            }
        });
        if (QAction* action = window.findChild<QAction*>(QStringLiteral("manageEnvironmentsAction")))
            action->trigger();
    }

    // The window at the sizes it is used at, from the smallest it allows up: the mapping view of
    // the user Api with its rows open, the Api view beside it.
    nav.selectItems({find(apis, "user")});
    for (const QSize size : {QSize(1000, 700), QSize(1280, 800), QSize(1920, 1080)}) {
        window.resize(size);
        settle();
        const QString name = QStringLiteral("screenshot-size-%1x%2.png").arg(size.width()).arg(size.height());
        ok = save(window, out.filePath(name)) && ok;
    }
    window.resize(1280, 800);

    // The export dialog as the project's Export command opens it.
    nav.selectItems({project});
    {
        QtUiHost host(&window);
        const ExportPreselection pre = window.controller().exportPreselection();
        ExportSettingController controller(host, pre.projects, pre.selectedProject, pre.apis, pre.beans);
        ExportDialog dialog(controller, &window);
        controller.setIosChecked(true);
        controller.setJavaChecked(true);
        controller.setPath("/home/you/Exports");
        dialog.show();
        ok = save(dialog, out.filePath(QStringLiteral("screenshot-export.png"))) && ok;
    }

    // File > Import... of an OpenAPI description: the dialog's preview, then the imported
    // project's Api in the mapping view, its example response linked to the Beans made from the
    // schema.
    {
        QtUiHost host(&window);
        ImportController importer(host, window.controller().projects());
        importer.openFile(VANTOR_SOURCE_DIR "/tests/core/import/fixtures/petstore31.yaml");
        {
            ImportDialog dialog(importer, &window);
            dialog.show();
            settle();
            ok = saveWithDialog(window, dialog, out.filePath(QStringLiteral("screenshot-import.png"))) && ok;
        }
        const ProjectList made = importer.importNow();
        if (!made.empty()) {
            auto imported = made.front();
            nav.itemExpansionChanged(imported, true);
            nav.itemExpansionChanged(imported->apis(), true);
            nav.itemExpansionChanged(imported->beans(), true);
            const ApiList importedApis = imported->apis()->allChildren();
            nav.selectItems({importedApis.size() > 2 ? importedApis[2] : importedApis.front()});
            settle();
            DataMappingViewController& mapping = window.controller().dataMappingController();
            const FieldTreesPtr trees = mapping.trees();
            if (trees)
                for (FieldRow top = 0; top < trees->topCount(); ++top)
                    mapping.rowExpansionChanged(top, true);
            settle();
            ok = save(window, out.filePath(QStringLiteral("screenshot-import-mapping.png"))) && ok;
        }
    }
    return ok ? 0 : 1;
}
