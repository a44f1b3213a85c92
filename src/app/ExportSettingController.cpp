/*
 * Drives one run of the export dialog, from preselected rows to files written in a chosen folder.
 * The selection is kept as row numbers into the selected project's Api and Bean lists, so
 * reloading those lists always clears it. windowDidLoad() must run before the lists hold anything;
 * after that the commands change the state and notify the view of what to redraw. exportAction()
 * turns the rows back into objects, hands them to QEExportEngine and, on success, stores the
 * platform boxes in the user defaults, where the next windowDidLoad() finds them.
 */
#include "ExportSettingController.h"

#include <algorithm>

#include "export/ExportText.h"
#include "export/QEExportEngine.h"
#include "runtime/AppContext.h"
#include "util/Format.h"

namespace vantor {

namespace {

// Looks up each chosen item by equality and collects its position in all. Items that are not in
// the list are skipped and duplicates collapse in the set: for all = {a, b, c} and chosen = {c, x,
// c} the result is {2}.
template <class List>
std::set<int> positionsIn(const List& all, const List& chosen)
{
    std::set<int> rows;
    for (const auto& item : chosen) {
        const auto it = std::find(all.begin(), all.end(), item);
        if (it != all.end())
            rows.insert(static_cast<int>(it - all.begin()));
    }
    return rows;
}

// The set iterates in ascending order, so the result follows the order of the list, not the order
// in which rows were selected. The range check comes before the cast, which would turn a negative
// row into a huge index.
template <class List>
List atRows(const List& all, const std::set<int>& rows)
{
    List out;
    for (int row : rows)
        if (row >= 0 && row < static_cast<int>(all.size()))
            out.push_back(all[static_cast<std::size_t>(row)]);
    return out;
}

// Keeps the rows from 0 to count - 1. With count 3, {-1, 0, 2, 3} becomes {0, 2}.
std::set<int> validRows(std::set<int> rows, std::size_t count)
{
    std::erase_if(rows, [count](int row) { return row < 0 || row >= static_cast<int>(count); });
    return rows;
}

}  // namespace

ExportSettingController::ExportSettingController(UiHost& host, ProjectList projects,
                                                 std::shared_ptr<QEProject> selectedProject, ApiList currentApis,
                                                 BeanList currentBeans)
    : ViewController(host),
      m_projects(std::move(projects)),
      m_selectedProject(std::move(selectedProject)),
      m_currentApis(std::move(currentApis)),
      m_currentBeans(std::move(currentBeans))
{
}

// The order matters: a project is settled first, because reloadLists() fills the lists from it,
// and the preselection comes after, because reloadLists() clears the rows. The view is notified
// last, when the whole state is in place.
void ExportSettingController::windowDidLoad()
{
    // Without a project from the opener the first one is taken; with no projects at all the
    // selection stays null and both lists stay empty.
    if (!m_selectedProject && !m_projects.empty())
        m_selectedProject = m_projects.front();
    reloadLists();
    if (!m_currentApis.empty()) {
        m_apiRows = rowsOf(m_apis, m_currentApis);
        m_allApis = m_currentApis.size() == m_apis.size();
    }
    if (!m_currentBeans.empty()) {
        m_beanRows = rowsOf(m_beans, m_currentBeans);
        m_allBeans = m_currentBeans.size() == m_beans.size();
    }
    // Only the presence of a key counts, its text is not looked at. exportAction() therefore
    // removes the key of an unchecked platform instead of storing a "no".
    auto& defaults = AppContext::current().userDefaults();
    if (defaults.string(kObjcCheckedKey))
        m_ios = true;
    if (defaults.string(kJavaCheckedKey))
        m_java = true;
    notifyChanged({ExportSettingChange::Kind::Project});
    notifyChanged({ExportSettingChange::Kind::Platforms});
}

std::set<int> ExportSettingController::rowsOf(const ApiList& all, const ApiList& chosen)
{
    return positionsIn(all, chosen);
}

std::set<int> ExportSettingController::rowsOf(const BeanList& all, const BeanList& chosen)
{
    return positionsIn(all, chosen);
}

std::vector<std::string> ExportSettingController::projectNames() const
{
    std::vector<std::string> names;
    for (const auto& p : m_projects)
        names.push_back(p->name());
    return names;
}

int ExportSettingController::selectedProjectIndex() const
{
    const auto it = std::find(m_projects.begin(), m_projects.end(), m_selectedProject);
    return it == m_projects.end() ? -1 : static_cast<int>(it - m_projects.begin());
}

// Row numbers mean nothing in another project's lists, so the selections and the select-all boxes
// are reset together with the lists. Callers notify the view themselves.
void ExportSettingController::reloadLists()
{
    m_apis = m_selectedProject ? m_selectedProject->apis()->allChildren() : ApiList{};
    m_beans = m_selectedProject ? m_selectedProject->beans()->allChildren() : BeanList{};
    m_apiRows.clear();
    m_beanRows.clear();
    m_allApis = false;
    m_allBeans = false;
}

// An index out of range, such as the -1 of an empty combo, is ignored without a notification. A
// valid one drops the current selection, even if it names the same project again.
void ExportSettingController::selectProject(int index)
{
    if (index < 0 || index >= static_cast<int>(m_projects.size()))
        return;
    m_selectedProject = m_projects[static_cast<std::size_t>(index)];
    reloadLists();
    notifyChanged({ExportSettingChange::Kind::Project});
}

// The select-all box follows from the rows left after the range check: with three Apis, {0, 2, 7}
// becomes {0, 2}, and 2 of 3 leaves the box off.
void ExportSettingController::setSelectedApiRows(std::set<int> rows)
{
    m_apiRows = validRows(std::move(rows), m_apis.size());
    m_allApis = m_apiRows.size() == m_apis.size();
    notifyChanged({ExportSettingChange::Kind::Selection});
}

void ExportSettingController::setSelectedBeanRows(std::set<int> rows)
{
    m_beanRows = validRows(std::move(rows), m_beans.size());
    m_allBeans = m_beanRows.size() == m_beans.size();
    notifyChanged({ExportSettingChange::Kind::Selection});
}

// Replaces the whole selection: every row when on, none when off, so rows picked singly before are
// not kept.
void ExportSettingController::checkAllApis(bool on)
{
    std::set<int> rows;
    if (on)
        for (int i = 0; i < static_cast<int>(m_apis.size()); ++i)
            rows.insert(i);
    m_apiRows = std::move(rows);
    m_allApis = on;
    notifyChanged({ExportSettingChange::Kind::Selection});
}

void ExportSettingController::checkAllBeans(bool on)
{
    std::set<int> rows;
    if (on)
        for (int i = 0; i < static_cast<int>(m_beans.size()); ++i)
            rows.insert(i);
    m_beanRows = std::move(rows);
    m_allBeans = on;
    notifyChanged({ExportSettingChange::Kind::Selection});
}

void ExportSettingController::setIosChecked(bool on)
{
    m_ios = on;
    notifyChanged({ExportSettingChange::Kind::Platforms});
}

void ExportSettingController::setJavaChecked(bool on)
{
    m_java = on;
    notifyChanged({ExportSettingChange::Kind::Platforms});
}

void ExportSettingController::setPath(std::string path)
{
    m_path = std::move(path);
    notifyChanged({ExportSettingChange::Kind::Path});
}

void ExportSettingController::choosePath()
{
    if (auto folder = host().chooseFolder("Choose Export Folder"))
        setPath(*folder);
}

// Checks platform, project and folder in that order and stops at the first one lacking. A failed
// or abandoned export leaves m_finished false and the defaults as they were.
void ExportSettingController::exportAction()
{
    if (!m_ios && !m_java) {
        host().runAlert(Alert::notice("Please select a platform first!"));
        return;
    }
    if (!m_selectedProject) {
        // Nothing to export from: saying "finished" would report a failure as a success.
        host().runAlert(Alert::notice("Please select a project first!"));
        return;
    }
    // The folder is asked for only when none was set. Cancelling ends the action without an alert;
    // a chosen folder goes through setPath(), so the view shows it and a retry after a failure
    // starts from it.
    if (m_path.empty()) {
        auto folder = host().chooseFolder("Choose Export Folder");
        if (!folder || folder->empty())
            return;
        setPath(*folder);
    }

    ExportRequest request;
    request.beans = atRows(m_beans, m_beanRows);
    request.apis = atRows(m_apis, m_apiRows);
    request.objc = m_ios;
    request.java = m_java;
    request.destination = m_path;
    const ExportResult result = QEExportEngine::exportProject(*m_selectedProject, request);
    if (!result.ok) {
        // The export engine only reports write failures; here the user learns of them and
        // the dialog stays open for another folder.
        std::string why;
        // One error per line; the separator is left out before the first.
        for (const auto& e : result.errors)
            why += (why.empty() ? "" : "\n") + e;
        host().runAlert(Alert::notice("Export failed!", why));
        return;
    }

    // Not the bare project name: pathComponent() gives the form of it that is used in the path.
    const std::string projectFolder = m_path + "/" + exporttext::pathComponent(m_selectedProject->name());
    // The result is compared with 1, the index of "Show in Folder" in the list of buttons.
    if (host().runAlert(Alert::choice("Export finished!", {"OK", "Show in Folder"}, 0, 0)) == 1)
        host().revealFolder(projectFolder);

    auto& defaults = AppContext::current().userDefaults();
    for (const auto& [on, key] : {std::pair{m_ios, kObjcCheckedKey}, std::pair{m_java, kJavaCheckedKey}}) {
        if (on)
            defaults.setString(key, "1");
        else
            defaults.remove(key);
    }
    defaults.synchronize();
    // Set before the notification, so a view that reads finished() while handling it already sees
    // true.
    m_finished = true;
    notifyChanged({ExportSettingChange::Kind::Finished});
}

}  // namespace vantor
