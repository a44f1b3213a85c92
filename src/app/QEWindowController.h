#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ApiDetailViewController.h"
#include "BeanDetailViewController.h"
#include "DataMappingCommands.h"
#include "DataMappingViewController.h"
#include "EnvironmentsController.h"
#include "InspectorEditing.h"
#include "ProjectDetailViewController.h"
#include "ProjectPanelViewController.h"
#include "UiHost.h"
#include "ViewController.h"
#include "ViewNotifications.h"
#include "runtime/BackgroundWork.h"
#include "workspace/WorkspaceDocument.h"

namespace vantor {

// The toolbar commands of the main window; each is enabled exactly while the window says so.
enum class WindowCommand { StartApi, StopApi, StartAllApi, CreateObject, AddMapping, RemoveProperty, Smart, Export };

// Which detail view the inspector shows.
enum class DetailView { None, Project, Api, Bean };

struct WindowChange {
    enum class Kind {
        Commands,  // the enabled state of the toolbar and menu commands
        Views,     // the inspector's detail view or the mapping area's Api
        Panels,    // which of the three panels show
        Opening,   // a workspace file began or ended loading in the background (openingPath())
    };
    Kind kind;
};

// How the program starts its window (a service of the context, set by main): the application
// reads a workspace handed over at start in the background; tests and tools keep the default.
struct WindowStartOptions {
    bool openInBackground = false;
};

// Which control of the inspector has the keyboard focus, as far as the Edit menu cares: one of
// the tables of the detail views, or none of them.
using InspectorResponder = std::variant<std::monostate, ApiTable, ProjectTable, BeanTable>;

// What the export dialog starts with.
struct ExportPreselection {
    std::shared_ptr<QEProject> selectedProject;
    ApiList apis;
    BeanList beans;
    ProjectList projects;  // the workspace's projects, without the header entry
};

// The main window's logic: the workspace file and its commands (New, Open, Save, Save As,
// the timed save, a file handed over by the system, closing the window) and the window title;
// the routing of the navigator's selection to the detail views, the enabling of every toolbar
// and menu command, the run commands, the panels, and the Edit menu's Undo and Redo.
// The Qt main window forwards its commands here; dialogs go through the UiHost.
class QEWindowController final : public ViewController<WindowChange> {
public:
    static constexpr const char* kLastSavedPathKey = WorkspaceDocument::kLastSavedPathKey;
    static constexpr const char* kAlreadyExecutedKey = "VANTOR_ALREADY_EXECUTED";
    // The address of the project's home page, a user default; kDefaultHomePage unless set.
    static constexpr const char* kHomePageKey = "VANTOR_HOME_PAGE_URL";
    static constexpr const char* kDefaultHomePage = "https://vantor.example.org";
    static constexpr double kAutoSaveInterval = 20.0;

    // Menu tags.
    static constexpr int kCreateBeanObjectTag = 10001;
    static constexpr int kMappingFieldTag = 10002;
    static constexpr int kRemovePropertyTag = 10003;
    static constexpr int kSmartTag = 10004;
    static constexpr int kStartApiTag = 20001;
    static constexpr int kStartAllApiTag = 20002;
    static constexpr int kStopApiTag = 20003;
    static constexpr int kProjectNavigatorTag = 30001;
    static constexpr int kLogPanelTag = 30002;
    static constexpr int kInspectorTag = 30003;
    static constexpr int kExportTag = 40001;
    // The panes' sizes on the first start, and their bounds. The inspector's width is its least.
    static constexpr int kNavigatorWidth = 240;
    static constexpr int kNavigatorMinWidth = 200;
    static constexpr int kNavigatorMaxWidth = 400;
    static constexpr int kInspectorWidth = 320;
    static constexpr int kInspectorMaxWidth = 640;
    static constexpr int kLogHeight = 200;
    static constexpr int kLogMinHeight = 60;
    static constexpr int kLogMaxHeight = 2000;
    // The user defaults that keep the panes' sizes from one run to the next.
    static constexpr const char* kNavigatorWidthKey = "VANTOR_NAVIGATOR_WIDTH";
    static constexpr const char* kLogHeightKey = "VANTOR_LOG_HEIGHT";
    static constexpr const char* kInspectorWidthKey = "VANTOR_INSPECTOR_WIDTH";

    explicit QEWindowController(UiHost& host);
    ~QEWindowController() override;

    WorkspaceDocument& document() { return m_document; }
    WorkspaceProjectList& projects() { return m_document.projects(); }
    ProjectPanelViewController& projectPanelController() { return *m_projectPanel; }
    const std::optional<std::string>& saveURL() const { return m_document.saveURL(); }
    void setSaveURL(std::optional<std::string> path) { m_document.setSaveURL(std::move(path)); }

    // "Vantor (%@)" with the workspace file's path, or "Vantor (Untitled)".
    std::string windowTitle() const;
    // Shows the title; a titled workspace also goes into the recent documents.
    void resetTitle();

    // Start-up once the window exists: an untitled workspace (the example project on the very
    // first start), or the file handed over at start (openPath). With opensInBackground the file
    // is read off the main thread and installed when it is read, so the window is up at once;
    // the file becomes the save location only then.
    void windowDidLoad(const std::optional<std::string>& openPath);
    void setOpensInBackground(bool background) { m_opensInBackground = background; }
    // The file being read in the background, for the window to say so; none when no read runs.
    const std::optional<std::string>& openingPath() const { return m_openingPath; }

    void newDocument();
    void openDocument();
    // Opens a file chosen elsewhere (the recent documents), replacing the workspace as Open does.
    void openDocumentAt(const std::string& path);
    void saveDocument();
    void saveDocumentAs();
    // The 20-second timer's target.
    void autoSaveAll() { m_document.autoSaveAll(); }
    // A workspace file handed over by the system while running. Returns false when the user
    // cancelled.
    bool openFile(const std::string& path);
    // Reads a workspace file; on failure `reason` says why.
    bool loadFile(const std::string& path, std::string* reason = nullptr);
    // Whether the window may close (after saving or the user's choice).
    bool windowShouldClose();

    // Called after the workspace was replaced (new, load), after the navigator rebuilt its tree.
    std::function<void()> onWorkspaceReplaced;

    // ---- Selection routing

    const NavigatorItem& currentItem() const { return m_currentItem; }
    const std::vector<NavigatorItem>& selectedObjects() const { return m_selectedObjects; }
    DetailView detailView() const { return m_detailView; }
    // The object the inspector's detail view shows (project, Api or Bean), or null.
    const NavigatorItem& detailObject() const { return m_detailObject; }
    // The Api the mapping area shows; null while it is empty.
    const std::shared_ptr<QEApi>& mappingApi() const { return m_mappingApi; }
    // Its request log as plain text (what the log panel shows until the mapping view has its
    // own).
    std::string mappingLogText() const;
    // The detail views, each made the first time it is shown and kept; null before that.
    ProjectDetailViewController* projectDetailController() const { return m_projectDetail.get(); }
    ApiDetailViewController* apiDetailController() const { return m_apiDetail.get(); }
    BeanDetailViewController* beanDetailController() const { return m_beanDetail.get(); }
    // The environments of the project in view (the toolbar's choice and the editor).
    EnvironmentsController& environments() { return *m_environments; }

    // ---- Edit menu

    // Copy, Cut, Paste and Delete with the focus in the inspector: forwarded to the Api view,
    // the Bean view and the project view in this order; each acts only when the responder is one
    // of its own tables. False when none took it.
    bool editCommand(EditCommand command, const InspectorResponder& responder);
    // "Copy as cURL": the Api the inspector shows, when it has an address.
    bool canCopyAsCurl() const;
    void copyAsCurl();

    // ---- Commands and their enabling

    bool isEnabled(WindowCommand command) const;
    // The enabled state of a menu item by its tag (and the navigator's Add commands).
    bool validateMenuItem(int tag) const;
    // The title of the three panel menu items (tags 30001 to 30003); empty for other tags.
    std::string panelMenuTitle(int tag) const;
    void reloadMenuStatus();
    void reloadMappingMenuStatus();
    void disableAllMenu();

    void startApi();
    void startAllApi();
    void stopApi();
    void createBeanObject();
    void mappingFieldAction();
    void removePropertyAction();
    void smartAction();

    // The data mapping view's logic (made with the window); it decides the four mapping
    // commands.
    DataMappingViewController& dataMappingController() const { return *m_mappingView; }
    // Another decider of the mapping commands (tests).
    void setDataMappingController(DataMappingCommands* mapping);

    ExportPreselection exportPreselection() const;
    // Opens the export dialog with the preselection (when export is enabled).
    void exportAction();
    std::function<void(const ExportPreselection&)> onOpenExportDialog;

    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();

    // ---- Panels

    // The panel switch: segment 0 navigator, 1 log panel, 2 inspector.
    bool isSegmentSelected(int segment) const { return m_segments.at(static_cast<std::size_t>(segment)); }
    // The user clicked a segment of the panel switch.
    void setSegmentSelected(int segment, bool selected);
    void menuExpandNavigator();
    void menuExpandLog();
    void menuExpandInspector();
    // Shows and hides the panels as the panel switch says.
    void expandPanelActions();
    bool outlineExpanded() const { return m_outlineExpanded; }
    bool logExpanded() const { return m_logExpanded; }
    bool inspectorExpanded() const { return m_inspectorExpanded; }
    // The size a panel shows at (width of the navigator and the inspector, height of the log
    // panel; by segment): the one the user last gave it, kept in the user defaults.
    int paneSize(int segment) const { return m_paneSizes.at(static_cast<std::size_t>(segment)); }
    // The user dragged a panel's edge to `size`; 0 folds it away, which hides it (the size it
    // had is kept for its return).
    void paneResized(int segment, int size);

    // ---- Help

    // The home page's address: the user default, else the project's own address.
    static std::string homePageUrl();
    // Opens the home page in the browser.
    void openHomePage();

private:
    void showOpenFailure(const std::string& path, const std::string& reason);
    std::optional<std::string> askSaveLocation();
    bool closeAfterSave();
    void openInBackground(const std::string& path);
    void cancelOpening();
    void workspaceReplaced();
    void apiRunChanged(const std::shared_ptr<QEApi>& api);
    void objectSelectionChanged(const ProjectPanelChangedNotification& n);
    void projectRootChanged();
    void showDetailFor(const NavigatorItem& item);
    void clearViews();
    // Every detail view but the one of `keep` lets go of its object.
    void releaseDetailObjects(DetailView keep);
    void setEnabled(WindowCommand command, bool enabled);
    // Tells the views that the enabled state of the commands may have changed.
    void commandsChanged();
    static int storedPaneSize(int segment);
    bool belongsToWorkspace(const NavigatorItem& item) const;
    std::vector<std::shared_ptr<QEApi>> selectedApis() const;
    std::shared_ptr<QEApiFolder> currentApiFolder() const;

    WorkspaceDocument m_document;
    bool m_opensInBackground = false;
    std::optional<std::string> m_openingPath;
    struct BackgroundRead {
        std::optional<WorkspaceDocument::Read> read;
        std::string reason;
    };
    BackgroundWork<std::shared_ptr<BackgroundRead>> m_opening;
    std::unique_ptr<ProjectPanelViewController> m_projectPanel;
    std::unique_ptr<ProjectDetailViewController> m_projectDetail;
    std::unique_ptr<ApiDetailViewController> m_apiDetail;
    std::unique_ptr<BeanDetailViewController> m_beanDetail;
    std::unique_ptr<EnvironmentsController> m_environments;
    std::unique_ptr<DataMappingViewController> m_mappingView;
    DataMappingCommands* m_dataMapping = nullptr;
    NavigatorItem m_currentItem;
    std::vector<NavigatorItem> m_selectedObjects;
    DetailView m_detailView = DetailView::None;
    NavigatorItem m_detailObject;
    std::shared_ptr<QEApi> m_mappingApi;
    std::array<bool, 8> m_enabled{};
    std::array<bool, 3> m_segments{true, true, true};
    bool m_outlineExpanded = true;
    bool m_logExpanded = true;
    bool m_inspectorExpanded = true;
    std::array<int, 3> m_paneSizes{};
    bool m_runEnabledShown = false;
};

}  // namespace vantor
