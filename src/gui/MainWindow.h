#pragma once

#include <QMainWindow>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "QEWindowController.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QTextEdit;
class QSplitter;
class QStackedWidget;
class QToolButton;

namespace vantor {

class ApiDetailView;
class BeanDetailView;
class DataMappingView;
class ProjectDetailView;
class ProjectPanelView;

// The one window of the application: the navigator on the left, the data mapping area with
// the log panel in the middle, the inspector on the right; toolbar and menus. It draws and
// forwards; the decisions live in QEWindowController.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    // `openPath`: a workspace file handed over at start. `host`: the dialogs and clipboard the
    // window logic uses; null for the real ones (tests pass a scripted one).
    explicit MainWindow(const std::optional<std::string>& openPath = std::nullopt, UiHost* host = nullptr,
                        QWidget* parent = nullptr);
    ~MainWindow() override;

    QEWindowController& controller() { return *m_controller; }
    ProjectPanelView* projectPanel() const { return m_projectPanel; }
    // The inspector's detail views, made the first time each shows; null before that.
    ProjectDetailView* projectDetailView() const { return m_projectView; }
    ApiDetailView* apiDetailView() const { return m_apiView; }
    BeanDetailView* beanDetailView() const { return m_beanView; }
    DataMappingView* dataMappingView() const { return m_mappingView; }
    // A workspace file handed over by another start while this one runs.
    void openHandedOverFile(const QString& path);
    // Brings the window to the front (another start without a file).
    void activate();
    // Updates the enabled state and titles of every command from the window logic.
    void refreshActions();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Watches the application's modal dialogs close (see returnActivation).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showEnvironmentChoices();
    void showEnvironments();
    // File > Import...: a file chosen, its preview in the Import dialog, then added as one step.
    void importFile();
    void showOpening();
    QAction* addCommand(QMenu* menu, const QString& text, const char* objectName, int tag, std::function<void()> run,
                        const QKeySequence& shortcut = {}, const QString& iconName = {});
    void buildCentralArea();
    void buildMenusAndToolbar();
    // The Edit menu acts where the keyboard focus is: the navigator's tree, a table of the
    // inspector, or a text field.
    void editCommand(EditCommand command);
    void onWindowChange(const WindowChange& change);
    void showViews();
    void applyPanels();
    // Gives the navigator and the inspector the widths the user gave them, as far as the
    // window's width allows.
    void layoutPanes();
    // What the inspector has more than its kept width in a large window.
    int inspectorGrowth() const;
    // The user let go of a pane's edge (one of the splitters' handles).
    void paneDragEnded(QObject* handle);
    void rebuildRecentMenu();
    void showShortcuts();
    void showUserGuide();
    // Gives the keyboard back to the window a modal dialog was over once it has closed, unless
    // another window took it meanwhile.
    void returnActivation(QWidget* owner);

    std::unique_ptr<UiHost> m_ownHost;
    UiHost* m_host;
    std::unique_ptr<QEWindowController> m_controller;
    ProjectPanelView* m_projectPanel = nullptr;
    QSplitter* m_splitter = nullptr;
    QSplitter* m_mappingSplitter = nullptr;
    QWidget* m_inspector = nullptr;
    QWidget* m_opening = nullptr;
    QLabel* m_openingLabel = nullptr;
    QStackedWidget* m_inspectorPages = nullptr;
    ProjectDetailView* m_projectView = nullptr;
    ApiDetailView* m_apiView = nullptr;
    BeanDetailView* m_beanView = nullptr;
    QStackedWidget* m_mappingPages = nullptr;
    DataMappingView* m_mappingView = nullptr;
    QTextEdit* m_log = nullptr;
    std::array<QToolButton*, 3> m_panelButtons{};
    std::map<int, QAction*> m_tagged;  // menu and toolbar commands by tag
    QAction* m_undo = nullptr;
    QAction* m_redo = nullptr;
    QAction* m_copyAsCurl = nullptr;
    QComboBox* m_environmentCombo = nullptr;
    QMenu* m_recentMenu = nullptr;
    QTimer m_autoSaveTimer;
    std::uint64_t m_connection = 0;
    std::uint64_t m_mappingConnection = 0;
};

}  // namespace vantor
