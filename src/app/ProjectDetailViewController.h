#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "AuthSettingsController.h"
#include "BasicInfoView.h"
#include "InspectorEditing.h"
#include "ParamEditController.h"
#include "RowChange.h"
#include "ViewController.h"
#include "model/QEProject.h"
#include "runtime/Notifications.h"

namespace vantor {

// The tables of the project view.
enum class ProjectTable { GetParams, PostDatas, Apis, Beans };

struct ProjectDetailChange {
    enum class Kind {
        Project,    // another project (or none): everything
        Rows,       // rows of `table` came or went
        Values,     // the texts of any row may have changed
        Selection,  // `table` selects selectedRows(table)
        Fields,     // the base URL and web site fields
        Pages,
    };
    Kind kind;
    ProjectTable table = ProjectTable::GetParams;
    RowChange rows = {};  // Rows: which came or went
};

// The project view of the inspector: the basic information ("Common" page) and the "Project"
// page with the base URL, the web site, the authentication, the common GET parameters and POST data every Api of the
// project sends, and the lists of its Apis and Beans. Parameters are added, edited in the
// parameter editor, removed, copied, cut and pasted here.
class ProjectDetailViewController final : public ViewController<ProjectDetailChange>, public ParamEditDelegate {
public:
    static constexpr int kAddGetParamTag = 1;
    static constexpr int kRemoveGetParamTag = 2;
    static constexpr int kAddPostDataTag = 3;
    static constexpr int kRemovePostDataTag = 4;
    static constexpr int kCommonPage = 0;
    static constexpr int kProjectPage = 1;

    explicit ProjectDetailViewController(UiHost& host);
    ~ProjectDetailViewController() override;

    void reloadProject(std::shared_ptr<QEProject> project);
    const std::shared_ptr<QEProject>& project() const { return m_project; }
    BasicInfoView& basicInfoView() { return m_basicInfo; }
    // The authentication every Api of the project sends unless it names its own.
    AuthSettingsController& auth() { return m_auth; }

    // ---- Pages: the switch names, and sits over, the page that is not shown.
    int currentTabIndex() const { return m_tab; }
    std::string tabButtonTitle() const { return m_tab == kCommonPage ? "Project" : "Common"; }
    int tabButtonX() const { return m_tab == kCommonPage ? 158 : 58; }
    void tabAction();

    // ---- Fields
    const std::string& baseUrlText() const { return m_baseUrl; }
    const std::string& websiteUrlText() const { return m_websiteUrl; }
    void baseUrlEditingEnded(const std::string& text);
    void websiteUrlEditingEnded(const std::string& text);

    // ---- Tables
    std::vector<std::shared_ptr<QEObject>> rows(ProjectTable table) const;
    std::size_t rowCount(ProjectTable table) const;
    static const std::vector<std::string>& columnTitles(ProjectTable table);
    static std::string cellText(ProjectTable table, const QEObject& row, std::size_t column);
    const IndexSet& selectedRows(ProjectTable table) const { return m_selected[index(table)]; }
    void selectionDidChange(ProjectTable table, IndexSet rows);

    // ---- Commands
    void editParamAction(int tag);
    void editGetParamAction();
    void editPostDataAction();
    // The Edit menu with the focus on one of the tables: the parameter tables only.
    bool editCommand(EditCommand command, ProjectTable table);
    void reloadArrayControllers();

    ParamEditController* paramEditController() const { return m_paramEditor.get(); }
    void paramEditDidFinished(ParamEditController& editor) override;

private:
    static std::size_t index(ProjectTable table) { return static_cast<std::size_t>(table); }
    static bool isParamTable(ProjectTable table)
    {
        return table == ProjectTable::GetParams || table == ProjectTable::PostDatas;
    }
    void refreshRows(ProjectTable table, RowChange change = RowChange::reset());
    void refreshFields();
    void openParamEditor(bool isPost);
    void copyRows(ProjectTable table);
    void deleteRows(ProjectTable table);
    void pasteRows(ProjectTable table);

    std::shared_ptr<QEProject> m_project;
    BasicInfoView m_basicInfo;
    AuthSettingsController m_auth;
    int m_tab = kCommonPage;
    std::string m_baseUrl;
    std::string m_websiteUrl;
    std::array<IndexSet, 4> m_selected;
    std::unique_ptr<ParamEditController> m_paramEditor;
};

}  // namespace vantor
