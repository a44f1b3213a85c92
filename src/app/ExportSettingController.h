#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ViewController.h"
#include "model/QEProject.h"

namespace vantor {

struct ExportSettingChange {
    enum class Kind {
        Project,    // another project: the combo, both lists, their selections and boxes
        Selection,  // the selection of a list and its select-all box
        Platforms,  // the platform boxes
        Path,       // the destination folder
        Finished,   // the export ran: the dialog closes
    };
    Kind kind;
};

// The export dialog's logic: a project, the Apis and Beans of it to export, the target platforms
// and a destination folder, then the export. The dialog lives for one modal run; it changes
// nothing in the workspace.
class ExportSettingController final : public ViewController<ExportSettingChange> {
public:
    static constexpr const char* kObjcCheckedKey = "VANTOR_EXPORT_OBJCCHECKED";
    static constexpr const char* kJavaCheckedKey = "VANTOR_EXPORT_JAVACHECKED";

    // Given by the opener: the workspace's projects, the project to start with and the Apis and
    // Beans to preselect (all may be empty).
    ExportSettingController(UiHost& host, ProjectList projects, std::shared_ptr<QEProject> selectedProject,
                            ApiList currentApis, BeanList currentBeans);

    // Prepares the state: the project, the preselected rows, the remembered platforms.
    void windowDidLoad();

    // ---- State
    const ProjectList& projects() const { return m_projects; }
    std::vector<std::string> projectNames() const;
    // The index of the selected project in projects(); -1 when there is none.
    int selectedProjectIndex() const;
    const std::shared_ptr<QEProject>& selectedProject() const { return m_selectedProject; }
    // The rows of the two lists: the selected project's Apis and Beans, all of them, in order.
    const ApiList& apis() const { return m_apis; }
    const BeanList& beans() const { return m_beans; }
    const std::set<int>& selectedApiRows() const { return m_apiRows; }
    const std::set<int>& selectedBeanRows() const { return m_beanRows; }
    bool allApisChecked() const { return m_allApis; }
    bool allBeansChecked() const { return m_allBeans; }
    bool iosChecked() const { return m_ios; }
    bool javaChecked() const { return m_java; }
    const std::string& path() const { return m_path; }
    bool finished() const { return m_finished; }

    // ---- Commands
    void selectProject(int index);
    void setSelectedApiRows(std::set<int> rows);
    void setSelectedBeanRows(std::set<int> rows);
    void checkAllApis(bool on);
    void checkAllBeans(bool on);
    void setIosChecked(bool on);
    void setJavaChecked(bool on);
    void setPath(std::string path);
    // The folder chooser; a cancelled chooser changes nothing.
    void choosePath();
    // Runs the export; on success the dialog is finished (Finished is signalled).
    void exportAction();

private:
    void reloadLists();
    static std::set<int> rowsOf(const ApiList& all, const ApiList& chosen);
    static std::set<int> rowsOf(const BeanList& all, const BeanList& chosen);

    ProjectList m_projects;
    std::shared_ptr<QEProject> m_selectedProject;
    ApiList m_currentApis;
    BeanList m_currentBeans;

    ApiList m_apis;
    BeanList m_beans;
    std::set<int> m_apiRows;
    std::set<int> m_beanRows;
    bool m_allApis = false;
    bool m_allBeans = false;
    bool m_ios = false;
    bool m_java = false;
    std::string m_path;
    bool m_finished = false;
};

}  // namespace vantor
