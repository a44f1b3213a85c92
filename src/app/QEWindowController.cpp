/*
 * Runs the main window: opening and saving the workspace, showing the detail of what is selected,
 * and deciding which commands can be used. A selection arrives as a notification, becomes
 * m_currentItem and m_selectedObjects, picks a detail view and then sets the m_enabled flags that
 * menus and command methods test. Status changes of a run and removed projects pass through the
 * same reload methods. Views learn of changes through WindowChange notifications, so code that
 * alters flags or views has to end in commandsChanged() or notifyChanged().
 */
#include "QEWindowController.h"

#include <algorithm>
#include <charconv>

#include "model/GlobalSetting.h"
#include "model/QEProject.h"
#include "network/ApiRun.h"
#include "runtime/AppContext.h"
#include "util/Format.h"

namespace vantor {

namespace {

FileDialogOptions workspaceFileOptions(const char* title)
{
    return FileDialogOptions{title, {"vantor"}, {}};
}

// "Save" (default), "Don't save", "Cancel"; Escape cancels.
Alert saveFirstAlert(const char* message)
{
    // Callers compare the answer with the button's position: 0 saves, 1 goes on without saving, 2
    // cancels.
    return Alert::choice(message, {"Save", "Don't save", "Cancel"}, 0, 2);
}

}  // namespace

// The panel is built on the document's project list, so m_document has to be declared before
// m_projectPanel in the class.
QEWindowController::QEWindowController(UiHost& host)
    : ViewController(host), m_projectPanel(std::make_unique<ProjectPanelViewController>(host, m_document.projects()))
{
    observe<ProjectPanelChangedNotification>([this](const auto& n) { objectSelectionChanged(n); });
    observe<ProjectRootChangedNotification>([this](const auto&) { projectRootChanged(); });
    observe<ApiRequestFinishedNotification>([this](const auto& n) { apiRunChanged(n.api); });
    observe<ApiStatusChangedNotification>([this](const auto& n) { apiRunChanged(n.api); });
    m_environments = std::make_unique<EnvironmentsController>(host);
    m_mappingView = std::make_unique<DataMappingViewController>(host);
    setDataMappingController(m_mappingView.get());
    // The mapping view's Run button is this window's Run command: one rule enables both.
    m_mappingView->setRunCommand([this] { return isEnabled(WindowCommand::StartApi); }, [this] { startApi(); });
    // The position is the pane number used throughout: 0 navigator, 1 log, 2 inspector.
    m_paneSizes = {storedPaneSize(0), storedPaneSize(1), storedPaneSize(2)};
}

// m_dataMapping points at the object m_mappingView owns, so it is cleared before that object goes.
QEWindowController::~QEWindowController()
{
    // The views' observers go before the document whose objects they show.
    m_dataMapping = nullptr;
    m_mappingView.reset();
    m_apiDetail.reset();
    m_beanDetail.reset();
    m_projectDetail.reset();
    m_projectPanel.reset();
}

// Whether Start or Stop is offered depends on the Apis' status, so the commands are worked out
// again whenever a run changes it.
void QEWindowController::apiRunChanged(const std::shared_ptr<QEApi>& api)
{
    reloadMenuStatus();
    // The mapping area shows the Api's log, which the run writes.
    if (api && api == m_mappingApi)
        notifyChanged({WindowChange::Kind::Views});
}

std::string QEWindowController::mappingLogText() const
{
    return m_mappingApi ? m_mappingApi->log().plainText() : std::string();
}

// The navigator is reloaded before the hook is called, so the hook's receiver finds the new tree
// in place.
void QEWindowController::workspaceReplaced()
{
    m_projectPanel->reloadProjects();
    if (onWorkspaceReplaced)
        onWorkspaceReplaced();
}

// An empty path counts as no path: both give "Vantor (Untitled)".
std::string QEWindowController::windowTitle() const
{
    const auto& url = m_document.saveURL();
    if (!url || url->empty())
        return "Vantor (Untitled)";
    return format("Vantor (%@)", *url);
}

// Also the place where a path enters the recent files, so it has to be called after each change of
// the save location.
void QEWindowController::resetTitle()
{
    host().setWindowTitle(windowTitle());
    const auto& url = m_document.saveURL();
    if (url && !url->empty())
        host().addRecentFile(*url);
}

void QEWindowController::showOpenFailure(const std::string& path, const std::string& reason)
{
    host().runAlert(Alert::notice(format("Fail to open file %@", path), reason));
}

std::optional<std::string> QEWindowController::askSaveLocation()
{
    return host().chooseSaveFile(workspaceFileOptions("Save Workspace"));
}

// Starts with an empty title and no commands, then takes one of three ways: read the handed-over
// file in the background, read it at once, or stay with the workspace as it is.
void QEWindowController::windowDidLoad(const std::optional<std::string>& openPath)
{
    AppContext& ctx = AppContext::current();
    disableAllMenu();
    resetTitle();
    // Removed before the handed-over path is set, so a path found under this key further down
    // belongs to this start and not to an earlier one.
    ctx.userDefaults().remove(kLastSavedPathKey);
    if (openPath)
        setSaveURL(*openPath);

    // The example project is put in only at the first start; the key is written even when there is
    // no example, so it is not tried again.
    if (!ctx.userDefaults().string(kAlreadyExecutedKey)) {
        if (auto example = GlobalSetting::helloworldProject())
            projects().reloadProjects({example});
        ctx.userDefaults().setString(kAlreadyExecutedKey, "1");
        ctx.userDefaults().synchronize();
    }

    if (auto path = ctx.userDefaults().string(kLastSavedPathKey); path && m_opensInBackground) {
        // Not the save location until it is read: a save meanwhile must not write over it.
        setSaveURL(std::nullopt);
        openInBackground(*path);
    } else if (path) {
        std::string reason;
        if (loadFile(*path, &reason)) {
            resetTitle();
        } else {
            // The handed-over file did not load: it must not stay the save location, or the
            // next save would write the empty workspace over it.
            setSaveURL(std::nullopt);
            resetTitle();
            showOpenFailure(*path, reason);
            ctx.userDefaults().remove(kLastSavedPathKey);
        }
    }
    // Reached on each way through, also while a background read is running: the navigator then
    // shows the present workspace until the read is installed.
    workspaceReplaced();
}

// m_openingPath is set for as long as the read lasts and is what cancelOpening() goes by. The
// document is changed only in the second callback; the first captures nothing but the path and
// hands over its result, or the reason for failing, in a BackgroundRead.
void QEWindowController::openInBackground(const std::string& path)
{
    m_openingPath = path;
    notifyChanged({WindowChange::Kind::Opening});
    m_opening.start(
        AppContext::current().sharedDispatcher(),
        [path](const std::atomic<bool>&) {
            auto done = std::make_shared<BackgroundRead>();
            done->read = WorkspaceDocument::read(path, &done->reason);
            return done;
        },
        [this, path](std::shared_ptr<BackgroundRead> done) {
            // Cleared before the result is installed, so whatever reacts to the new title or
            // workspace no longer sees an opening in progress.
            m_openingPath.reset();
            AppContext& ctx = AppContext::current();
            if (done->read) {
                m_document.install(std::move(*done->read), path);
                resetTitle();
                workspaceReplaced();
            } else {
                showOpenFailure(path, done->reason);
                ctx.userDefaults().remove(kLastSavedPathKey);
            }
            notifyChanged({WindowChange::Kind::Opening});
        });
}

void QEWindowController::cancelOpening()
{
    // A file opened or a workspace started now wins over one still being read.
    if (!m_openingPath)
        return;
    // The path is cleared here as well, not left to the completion callback, so the window stops
    // showing an opening at once.
    m_opening.cancel();
    m_openingPath.reset();
    notifyChanged({WindowChange::Kind::Opening});
}

// A background read is given up before the file is tried, even if this load then fails. On failure
// the title and the views are left alone, and the caller shows the reason.
bool QEWindowController::loadFile(const std::string& path, std::string* reason)
{
    cancelOpening();
    if (!m_document.loadFile(path, reason))
        return false;
    resetTitle();
    workspaceReplaced();
    return true;
}

void QEWindowController::newDocument()
{
    AppContext& ctx = AppContext::current();
    // Button 0 confirms; any other answer leaves the workspace untouched.
    if (host().runAlert(Alert::confirm("Do you really want to start a new workspace?")) != 0)
        return;
    // The question is put only for changes that have no file to go to.
    if (ctx.isModified() && !m_document.saveURL()) {
        const int answer = host().runAlert(saveFirstAlert("You haven't save your workspace yet, save first?"));
        if (answer == 2)
            return;
        if (answer == 0)
            saveDocument();
    }
    cancelOpening();
    // The reset has to come before clearViews(), which takes the Api out of the mapping view only
    // when that Api no longer belongs to the workspace.
    m_document.resetToNewWorkspace();
    resetTitle();
    clearViews();
    m_currentItem = nullptr;
    m_selectedObjects.clear();
    disableAllMenu();
    workspaceReplaced();
}

void QEWindowController::openDocument()
{
    auto path = host().chooseOpenFile(workspaceFileOptions("Open Workspace"));
    if (!path || path->empty())
        return;
    openDocumentAt(*path);
}

void QEWindowController::openDocumentAt(const std::string& path)
{
    std::string reason;
    if (!loadFile(path, &reason))
        showOpenFailure(path, reason);
}

// Asks for a place only when there is none. If that dialog is cancelled, autoSaveAll() still runs,
// but no failure is shown, since there is no path to name.
void QEWindowController::saveDocument()
{
    if (!m_document.saveURL()) {
        if (auto path = askSaveLocation()) {
            setSaveURL(*path);
            resetTitle();
        }
    }
    AppContext::current().setModified(true);
    // A false result alone is not reported: it counts as a failure only with a save location and
    // an error text.
    if (!m_document.autoSaveAll() && m_document.saveURL() && !m_document.lastSaveError().empty())
        host().runAlert(
            Alert::notice(format("Fail to save file %@", *m_document.saveURL()), m_document.lastSaveError()));
}

void QEWindowController::saveDocumentAs()
{
    auto path = askSaveLocation();
    if (!path)
        return;
    // Set before saveDocument(), which would otherwise ask for a location a second time in an
    // untitled workspace.
    setSaveURL(*path);
    saveDocument();
    resetTitle();
}

// False only when the user cancels. A file that could not be read was answered with an alert and
// still gives true.
bool QEWindowController::openFile(const std::string& path)
{
    AppContext& ctx = AppContext::current();
    // Only a modified workspace without a location leads to the question. One with a location is
    // saved without asking, and an unmodified one takes the same way.
    if (!ctx.isModified() || m_document.saveURL()) {
        ctx.setModified(true);
        m_document.autoSaveAll();
    } else {
        const int answer = host().runAlert(saveFirstAlert("You haven't save your workspace yet, save now?"));
        if (answer == 2)
            return false;
        if (answer == 0)
            saveDocument();
    }
    std::string reason;
    if (!loadFile(path, &reason))
        showOpenFailure(path, reason);
    return true;
}

// In an untitled, modified workspace "Don't save" closes at once, and "Cancel" keeps the window
// open. "Save" asks for a location, and dismissing that dialog keeps the window open too.
bool QEWindowController::windowShouldClose()
{
    AppContext& ctx = AppContext::current();
    if (ctx.isModified() && !m_document.saveURL()) {
        const int answer = host().runAlert(saveFirstAlert("You haven't save your workspace yet, save before quit?"));
        if (answer == 1)
            return true;
        if (answer == 2)
            return false;
        auto path = askSaveLocation();
        if (!path)
            return false;
        setSaveURL(*path);
        resetTitle();
    }
    // Set ahead of the save so that closeAfterSave() can read the flag: if it is still set
    // afterwards, the save did not go through.
    ctx.setModified(true);
    m_document.autoSaveAll();
    return closeAfterSave();
}

bool QEWindowController::closeAfterSave()
{
    // A save that could not be written must not end in a silent quit: the workspace would be
    // gone. The user decides, with staying as the default.
    const auto& url = m_document.saveURL();
    // Without a location there was no file to write, so there is no failure to ask about.
    if (!AppContext::current().isModified() || !url)
        return true;
    // Button 0 is both the default and the answer for Escape, so only a deliberate choice of
    // button 1 quits.
    Alert alert = Alert::choice(format("Fail to save file %@", *url), {"Don't Quit", "Quit Anyway"}, 0, 0);
    alert.informativeText = m_document.lastSaveError();
    return host().runAlert(alert) == 1;
}

// ---------------------------------------------------------------- selection routing

bool QEWindowController::belongsToWorkspace(const NavigatorItem& item) const
{
    // Null belongs nowhere. Callers that want to know whether an item has left the workspace must
    // test for null first, or an empty selection would look like a removed one.
    return item && m_projectPanel->belongsToWorkspace(*item);
}

void QEWindowController::objectSelectionChanged(const ProjectPanelChangedNotification& n)
{
    if (!n.selection || n.selection->empty()) {
        // An empty selection leaves the window as it is, unless what it shows has left the
        // workspace (removed, or a new workspace): a removed Api must not stay on show and
        // startable.
        if (m_currentItem && !belongsToWorkspace(m_currentItem)) {
            m_currentItem = nullptr;
            m_selectedObjects.clear();
            clearViews();
            reloadMenuStatus();
            reloadMappingMenuStatus();
            setEnabled(WindowCommand::Export, false);
            commandsChanged();
        }
        return;
    }
    // The last selected item decides what is shown, while the whole selection is kept for
    // commands: with Apis A, B and C selected, C is on show and Start runs all three.
    m_currentItem = n.selection->back();
    m_selectedObjects = *n.selection;
    reloadMenuStatus();
    setEnabled(WindowCommand::Export, true);
    // Must come before reloadMappingMenuStatus(), which enables nothing of its own unless this
    // call has set m_mappingApi.
    showDetailFor(m_currentItem);
    if (m_mappingView)
        m_mappingView->setCommandsActive(ProjectPanelViewController::kindOf(m_currentItem) == NavigatorKind::Api);
    reloadMappingMenuStatus();
    commandsChanged();
}

// The three members are cleared first, so a folder or header, which has no case below, ends with
// no detail view and no Api in the mapping area. Each detail view is made when first needed and
// then reused.
void QEWindowController::showDetailFor(const NavigatorItem& item)
{
    m_detailView = DetailView::None;
    m_detailObject = nullptr;
    m_mappingApi = nullptr;
    // The casts in the cases rely on kindOf() alone; a new kind needs a case whose cast matches
    // the class behind it.
    switch (ProjectPanelViewController::kindOf(item)) {
        case NavigatorKind::Project:
            m_detailView = DetailView::Project;
            m_detailObject = item;
            if (!m_projectDetail)
                m_projectDetail = std::make_unique<ProjectDetailViewController>(host());
            m_projectDetail->reloadProject(std::static_pointer_cast<QEProject>(item));
            break;
        case NavigatorKind::Api:
            m_detailView = DetailView::Api;
            m_detailObject = item;
            m_mappingApi = std::static_pointer_cast<QEApi>(item);
            if (!m_apiDetail)
                m_apiDetail = std::make_unique<ApiDetailViewController>(host());
            m_apiDetail->reloadApi(m_mappingApi);
            break;
        case NavigatorKind::Bean:
            m_detailView = DetailView::Bean;
            m_detailObject = item;
            if (!m_beanDetail)
                m_beanDetail = std::make_unique<BeanDetailViewController>(host());
            m_beanDetail->reloadBean(std::static_pointer_cast<QEBean>(item));
            break;
        default:
            break;
    }
    // Runs after the switch, when m_detailView names the one view that may keep its object.
    releaseDetailObjects(m_detailView);
    // The environments shown and switched are those of the project of what is in view.
    m_environments->setProject(ProjectPanelViewController::projectOf(item));
    notifyChanged({WindowChange::Kind::Views});
}

// A view that already holds nothing is skipped, which spares it a needless reload.
// DetailView::None empties all three.
void QEWindowController::releaseDetailObjects(DetailView keep)
{
    // A view out of sight holds nothing: a removed object is not kept alive by it, and its
    // commands find nothing to act on.
    if (keep != DetailView::Project && m_projectDetail && m_projectDetail->project())
        m_projectDetail->reloadProject(nullptr);
    if (keep != DetailView::Api && m_apiDetail && m_apiDetail->api())
        m_apiDetail->reloadApi(nullptr);
    if (keep != DetailView::Bean && m_beanDetail && m_beanDetail->bean())
        m_beanDetail->reloadBean(nullptr);
}

// Does not touch m_currentItem or the selection; a caller that wants them gone clears them itself.
void QEWindowController::clearViews()
{
    m_environments->setProject(nullptr);
    releaseDetailObjects(DetailView::None);
    // The mapping view shows the Api last selected as long as it is in the workspace.
    if (m_mappingView && m_mappingView->api() && !belongsToWorkspace(m_mappingView->api()))
        m_mappingView->showApi(nullptr);
    // Tested only after the releases above, which are due even when no detail is on show. It
    // spares the listeners a Views notification when nothing changes for them.
    if (m_detailView == DetailView::None && !m_mappingApi && !m_detailObject)
        return;
    m_detailView = DetailView::None;
    m_detailObject = nullptr;
    m_mappingApi = nullptr;
    notifyChanged({WindowChange::Kind::Views});
}

// ---------------------------------------------------------------- Edit menu

bool QEWindowController::editCommand(EditCommand command, const InspectorResponder& responder)
{
    // The command goes to a detail view only if the table is one of that view's and the view is on
    // show. A table of a hidden view gives false, as does a responder that is none of these
    // tables.
    if (const auto* table = std::get_if<ApiTable>(&responder); table && m_apiDetail && m_detailView == DetailView::Api)
        return m_apiDetail->editCommand(command, *table);
    if (const auto* table = std::get_if<BeanTable>(&responder);
        table && m_beanDetail && m_detailView == DetailView::Bean)
        return m_beanDetail->editCommand(command, *table);
    if (const auto* table = std::get_if<ProjectTable>(&responder);
        table && m_projectDetail && m_detailView == DetailView::Project)
        return m_projectDetail->editCommand(command, *table);
    return false;
}

// The m_detailView test matters because m_apiDetail outlives its time on screen.
bool QEWindowController::canCopyAsCurl() const
{
    return m_detailView == DetailView::Api && m_apiDetail && m_apiDetail->canCopyAsCurl();
}

void QEWindowController::copyAsCurl()
{
    if (canCopyAsCurl())
        m_apiDetail->copyAsCurl();
}

// A stored address replaces the default one, unless it is empty.
std::string QEWindowController::homePageUrl()
{
    auto url = AppContext::current().userDefaults().string(kHomePageKey);
    return url && !url->empty() ? *url : std::string(kDefaultHomePage);
}

void QEWindowController::openHomePage()
{
    host().openUrl(homePageUrl());
}

// Called when the list of projects changes. With no project left everything is switched off;
// otherwise the window changes only if something it shows has gone. Removing project B while an
// Api of project A is selected and mapped changes nothing here.
void QEWindowController::projectRootChanged()
{
    if (m_document.projects().projects().empty()) {
        disableAllMenu();
        clearViews();
        return;
    }
    // A removed project takes its Apis and Beans with it: none of them stays on show, and no
    // command (of the toolbar, the menus or the mapping view) acts on them.
    const bool mappingLeft = m_mappingView && m_mappingView->api() && !belongsToWorkspace(m_mappingView->api());
    // Tracked apart from the mapping view, which keeps the Api last selected and so may show
    // another object than the current one.
    const bool currentLeft = m_currentItem && !belongsToWorkspace(m_currentItem);
    if (!mappingLeft && !currentLeft)
        return;
    // Done before the reload methods below, which work out the commands from m_currentItem and
    // would otherwise enable them for the removed item.
    if (currentLeft) {
        m_currentItem = nullptr;
        m_selectedObjects.clear();
        setEnabled(WindowCommand::Export, false);
    }
    clearViews();
    reloadMenuStatus();
    reloadMappingMenuStatus();
    commandsChanged();
}

// ---------------------------------------------------------------- enabling

bool QEWindowController::isEnabled(WindowCommand command) const
{
    // The enum's value is the index into m_enabled, so the array must have a place for each
    // command.
    return m_enabled[static_cast<std::size_t>(command)];
}

void QEWindowController::setEnabled(WindowCommand command, bool enabled)
{
    // Only records the flag. Whoever calls this must follow with commandsChanged(), or menus and
    // toolbar keep their old state.
    m_enabled[static_cast<std::size_t>(command)] = enabled;
}

// The folder that "start all" and "stop" act on. A selected project stands for its own Api folder;
// for an Api, a Bean or anything else there is none.
std::shared_ptr<QEApiFolder> QEWindowController::currentApiFolder() const
{
    switch (ProjectPanelViewController::kindOf(m_currentItem)) {
        case NavigatorKind::ApiFolder:
            return std::static_pointer_cast<QEApiFolder>(m_currentItem);
        case NavigatorKind::Project:
            return std::static_pointer_cast<QEProject>(m_currentItem)->apis();
        default:
            return nullptr;
    }
}

// Takes the Apis out of a mixed selection in selection order: Api A, Bean B, Api C gives A, C. The
// result is a new list that stays as it is if the selection changes while it is in use.
std::vector<std::shared_ptr<QEApi>> QEWindowController::selectedApis() const
{
    std::vector<std::shared_ptr<QEApi>> apis;
    for (const auto& item : m_selectedObjects)
        if (ProjectPanelViewController::kindOf(item) == NavigatorKind::Api)
            apis.push_back(std::static_pointer_cast<QEApi>(item));
    return apis;
}

// Start and Stop exclude each other: one running Api among three selected ones is enough to offer
// Stop alone. A folder or project works alike, with StartAllApi in place of StartApi. All three
// flags are cleared first, so a Bean or an empty selection leaves them off.
void QEWindowController::reloadMenuStatus()
{
    setEnabled(WindowCommand::StartApi, false);
    setEnabled(WindowCommand::StopApi, false);
    setEnabled(WindowCommand::StartAllApi, false);
    if (ProjectPanelViewController::kindOf(m_currentItem) == NavigatorKind::Api) {
        const auto apis = selectedApis();
        const bool running =
            std::any_of(apis.begin(), apis.end(), [](const auto& a) { return a->status() == QEApi::kRunning; });
        setEnabled(running ? WindowCommand::StopApi : WindowCommand::StartApi, true);
    } else if (auto folder = currentApiFolder()) {
        const auto& apis = folder->allChildren();
        const bool running =
            std::any_of(apis.begin(), apis.end(), [](const auto& a) { return a->status() == QEApi::kRunning; });
        setEnabled(running ? WindowCommand::StopApi : WindowCommand::StartAllApi, true);
    }
    commandsChanged();
}

// The mapping view itself says which of its commands can be used, and is asked only while an Api
// is on show. Otherwise the values of a fresh Enabling apply.
void QEWindowController::reloadMappingMenuStatus()
{
    DataMappingCommands::Enabling enabling;
    if (m_dataMapping && m_mappingApi)
        enabling = m_dataMapping->mappingCommandEnabling();
    setEnabled(WindowCommand::AddMapping, enabling.addMapping);
    setEnabled(WindowCommand::Smart, enabling.smart);
    setEnabled(WindowCommand::CreateObject, enabling.createObject);
    setEnabled(WindowCommand::RemoveProperty, enabling.removeProperty);
    commandsChanged();
}

// The mapping view's Run button follows StartApi. It is told only when that flag differs from the
// value last passed on, whereas the Commands notification goes out on each call.
void QEWindowController::commandsChanged()
{
    const bool run = isEnabled(WindowCommand::StartApi);
    if (run != m_runEnabledShown) {
        m_runEnabledShown = run;
        if (m_mappingView)
            m_mappingView->runCommandChanged();
    }
    notifyChanged({WindowChange::Kind::Commands});
}

void QEWindowController::disableAllMenu()
{
    m_enabled.fill(false);
    commandsChanged();
}

// Tags of the navigator's own menu are passed to the panel. A tag not listed here is enabled, so a
// new command that can be unavailable needs a case of its own.
bool QEWindowController::validateMenuItem(int tag) const
{
    switch (tag) {
        case kCreateBeanObjectTag:
            return isEnabled(WindowCommand::CreateObject);
        case kMappingFieldTag:
            return isEnabled(WindowCommand::AddMapping);
        case kRemovePropertyTag:
            return isEnabled(WindowCommand::RemoveProperty);
        case kSmartTag:
            return isEnabled(WindowCommand::Smart);
        case kStartApiTag:
            return isEnabled(WindowCommand::StartApi);
        case kStartAllApiTag:
            return isEnabled(WindowCommand::StartAllApi);
        case kStopApiTag:
            return isEnabled(WindowCommand::StopApi);
        case kExportTag:
            return isEnabled(WindowCommand::Export);
        case ProjectPanelViewController::kMenuAddProject:
        case ProjectPanelViewController::kMenuAddApi:
        case ProjectPanelViewController::kMenuAddBean:
            return m_projectPanel->projectMenuValidate(tag);
        default:
            return true;
    }
}

// The title names what choosing the item would do: "Hide" while the panel is shown. An unknown tag
// gives an empty title.
std::string QEWindowController::panelMenuTitle(int tag) const
{
    switch (tag) {
        case kProjectNavigatorTag:
            return m_segments[0] ? "Hide Project Navigator" : "Show Project Navigator";
        case kLogPanelTag:
            return m_segments[1] ? "Hide Log Panel" : "Show Log Panel";
        case kInspectorTag:
            return m_segments[2] ? "Hide Inspector" : "Show Inspector";
        default:
            return {};
    }
}

// ---------------------------------------------------------------- commands

void QEWindowController::startApi()
{
    // Tested again here because the call may also come from the mapping view's Run button.
    // StartApi is enabled only if no selected Api was running when the commands were last worked
    // out.
    if (!isEnabled(WindowCommand::StartApi))
        return;
    for (const auto& api : selectedApis())
        ApiRun::of(*api).start();
}

void QEWindowController::startAllApi()
{
    if (!isEnabled(WindowCommand::StartAllApi))
        return;
    auto folder = currentApiFolder();
    if (!folder)
        return;
    // A copy: a run's notifications may reach views that change the folder.
    const ApiList apis = folder->allChildren();
    // Apis are checked one by one, since a status may have changed since the command was enabled;
    // a running one is not started twice.
    for (const auto& api : apis)
        if (api->status() != QEApi::kRunning)
            ApiRun::of(*api).start();
}

void QEWindowController::stopApi()
{
    if (!isEnabled(WindowCommand::StopApi))
        return;
    // With an Api as current item, each selected Api is cancelled whatever its status. For a
    // folder or project only the running ones are.
    if (ProjectPanelViewController::kindOf(m_currentItem) == NavigatorKind::Api) {
        for (const auto& api : selectedApis())
            ApiRun::of(*api).cancel();
        return;
    }
    if (auto folder = currentApiFolder()) {
        const ApiList apis = folder->allChildren();
        for (const auto& api : apis)
            if (api->status() == QEApi::kRunning)
                ApiRun::of(*api).cancel();
    }
}

// The callback captures this window, so it is taken off the old object before the pointer is
// replaced. Null is allowed and leaves the mapping commands with the values of a fresh Enabling.
void QEWindowController::setDataMappingController(DataMappingCommands* mapping)
{
    if (m_dataMapping)
        m_dataMapping->onEnablingChanged = nullptr;
    m_dataMapping = mapping;
    if (m_dataMapping)
        m_dataMapping->onEnablingChanged = [this] {
            // Changes in the mapping view count only while an Api is the current item.
            if (ProjectPanelViewController::kindOf(m_currentItem) == NavigatorKind::Api)
                reloadMappingMenuStatus();
        };
    reloadMappingMenuStatus();
}

// This command and the three after it repeat the menu's test, so a call that arrives while the
// command is disabled does nothing.
void QEWindowController::createBeanObject()
{
    if (m_dataMapping && isEnabled(WindowCommand::CreateObject))
        m_dataMapping->createBeanObject();
}

void QEWindowController::mappingFieldAction()
{
    if (m_dataMapping && isEnabled(WindowCommand::AddMapping))
        m_dataMapping->mappingField();
}

void QEWindowController::removePropertyAction()
{
    if (m_dataMapping && isEnabled(WindowCommand::RemoveProperty))
        m_dataMapping->removeProperty();
}

void QEWindowController::smartAction()
{
    if (m_dataMapping && isEnabled(WindowCommand::Smart))
        m_dataMapping->smartAction();
}

// Offers all projects in any case and preselects by the current item, the last one selected. If
// Api A and then Bean B are selected, B alone is preselected and A is left out. A project brings
// its Apis and Beans, a folder only its own kind.
ExportPreselection QEWindowController::exportPreselection() const
{
    ExportPreselection pre;
    pre.projects = m_document.projects().projects();
    const NavigatorKind kind = ProjectPanelViewController::kindOf(m_currentItem);
    if (!m_currentItem)
        return pre;
    auto project = ProjectPanelViewController::projectOf(m_currentItem);
    switch (kind) {
        case NavigatorKind::Project:
            pre.selectedProject = project;
            pre.apis = project->apis()->allChildren();
            pre.beans = project->beans()->allChildren();
            break;
        case NavigatorKind::ApiFolder:
            pre.selectedProject = project;
            pre.apis = project ? project->apis()->allChildren() : ApiList{};
            break;
        case NavigatorKind::BeanFolder:
            pre.selectedProject = project;
            pre.beans = project ? project->beans()->allChildren() : BeanList{};
            break;
        case NavigatorKind::Api:
            pre.selectedProject = project;
            pre.apis = selectedApis();
            break;
        case NavigatorKind::Bean:
            pre.selectedProject = project;
            for (const auto& item : m_selectedObjects)
                if (ProjectPanelViewController::kindOf(item) == NavigatorKind::Bean)
                    pre.beans.push_back(std::static_pointer_cast<QEBean>(item));
            break;
        // A header belongs to no single project, so nothing is preselected.
        case NavigatorKind::Header:
            break;
    }
    return pre;
}

void QEWindowController::exportAction()
{
    // Does nothing until a receiver for the dialog hook has been set.
    if (isEnabled(WindowCommand::Export) && onOpenExportDialog)
        onOpenExportDialog(exportPreselection());
}

// The undo history is kept by GlobalSetting; the window stores none of it, so these four methods
// only pass the call on.
bool QEWindowController::canUndo() const
{
    return GlobalSetting::undoManager().canUndo();
}

bool QEWindowController::canRedo() const
{
    return GlobalSetting::undoManager().canRedo();
}

void QEWindowController::undo()
{
    GlobalSetting::undoManager().undo();
}

void QEWindowController::redo()
{
    GlobalSetting::undoManager().redo();
}

// ---------------------------------------------------------------- panels

void QEWindowController::setSegmentSelected(int segment, bool selected)
{
    // at() throws for a segment outside the array, and a negative number becomes a huge index in
    // the cast and throws too.
    m_segments.at(static_cast<std::size_t>(segment)) = selected;
    expandPanelActions();
}

void QEWindowController::menuExpandNavigator()
{
    setSegmentSelected(0, !m_segments[0]);
}

void QEWindowController::menuExpandLog()
{
    setSegmentSelected(1, !m_segments[1]);
}

void QEWindowController::menuExpandInspector()
{
    setSegmentSelected(2, !m_segments[2]);
}

// The switches in m_segments are the source and the three flags copies of them. Change a panel
// through setSegmentSelected(), or the flags and the menu titles drift apart.
void QEWindowController::expandPanelActions()
{
    m_outlineExpanded = m_segments[0];
    m_logExpanded = m_segments[1];
    m_inspectorExpanded = m_segments[2];
    notifyChanged({WindowChange::Kind::Panels});
}

// ---------------------------------------------------------------- pane sizes

namespace {

// This table and the three below share the pane number as index, the same as m_segments and
// m_paneSizes. Their order must stay the same.
constexpr const char* kPaneSizeKeys[3] = {QEWindowController::kNavigatorWidthKey, QEWindowController::kLogHeightKey,
                                          QEWindowController::kInspectorWidthKey};
constexpr int kPaneDefaults[3] = {QEWindowController::kNavigatorWidth, QEWindowController::kLogHeight,
                                  QEWindowController::kInspectorWidth};
// The inspector's minimum is its default width, so it can be made wider than at the first start
// but not narrower.
constexpr int kPaneMinimums[3] = {QEWindowController::kNavigatorMinWidth, QEWindowController::kLogMinHeight,
                                  QEWindowController::kInspectorWidth};
constexpr int kPaneMaximums[3] = {QEWindowController::kNavigatorMaxWidth, QEWindowController::kLogMaxHeight,
                                  QEWindowController::kInspectorMaxWidth};

}  // namespace

// A stored size outside the limits is replaced by the default, not moved to the nearest limit. The
// pane must be 0, 1 or 2, as the tables are read without a bounds check.
int QEWindowController::storedPaneSize(int pane)
{
    const auto i = static_cast<std::size_t>(pane);
    const auto text = AppContext::current().userDefaults().string(kPaneSizeKeys[i]);
    int size = 0;
    if (text) {
        const char* end = text->data() + text->size();
        // The whole text has to be a number: "240px" stops at the "p" and becomes 0. An empty text
        // or a number too large for int leaves size at its initial 0, and the range test below
        // then judges it.
        if (std::from_chars(text->data(), end, size).ptr != end)
            size = 0;
    }
    // Nothing stored, or something no build of this program wrote: the first start's size.
    if (size < kPaneMinimums[i] || size > kPaneMaximums[i])
        return kPaneDefaults[i];
    return size;
}

// A size of 0 or less means the pane was folded away. Neither m_paneSizes nor the stored setting
// is changed then, and a second such call finds the segment already off and does nothing.
void QEWindowController::paneResized(int pane, int size)
{
    const auto i = static_cast<std::size_t>(pane);
    if (size <= 0) {
        // Folded away at its edge: hidden as the panel switch hides it; the size it had stays
        // for when it shows again.
        if (m_segments.at(i))
            setSegmentSelected(pane, false);
        return;
    }
    // Unlike a stored size, a dragged one is moved to the nearest limit: one pixel below the
    // minimum keeps the minimum.
    const int kept = std::clamp(size, kPaneMinimums[i], kPaneMaximums[i]);
    // Dragging on past a limit gives the same clamped value again, so the setting is not rewritten
    // at each step.
    if (kept == m_paneSizes.at(i))
        return;
    m_paneSizes[i] = kept;
    AppContext::current().userDefaults().setString(kPaneSizeKeys[i], std::to_string(kept));
}

}  // namespace vantor
