#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BasicInfoView.h"
#include "HeaderEditorWindowController.h"
#include "InspectorEditing.h"
#include "ParamEditController.h"
#include "RequestSettingsController.h"
#include "RowChange.h"
#include "ViewController.h"
#include "model/QEApi.h"
#include "runtime/Notifications.h"
#include "util/RichText.h"

namespace vantor {

// The four tables of the Api view.
enum class ApiTable { GetParams, PostDatas, Results, ParamGroups };

struct ApiDetailChange {
    enum class Kind {
        Api,        // another Api (or none): everything
        Rows,       // rows of `table` came or went
        Values,     // the texts of any row may have changed
        Selection,  // `table` selects selectedRows(table)
        Fields,     // the address fields show urlText() and pathText()
        Preview,
        Pages,
        Checks,
        Enabling,  // the results table, the remove buttons, Copy as cURL
    };
    Kind kind;
    ApiTable table = ApiTable::GetParams;
    RowChange rows = {};  // Rows: which came or went
};

// The Api view of the inspector: the address fields, the GET parameters and POST data of the
// selected parameter group, the parameter groups, the Api's results, the two run options and the
// request preview; the parameter and header editors; the Edit menu on its tables, and "Copy as
// cURL". The preview, the cURL text and a run are made from one description of the request.
class ApiDetailViewController final : public ViewController<ApiDetailChange>,
                                      public ParamEditDelegate,
                                      public HeaderEditDelegate {
public:
    // editParamAction: tags of the buttons under the GET and POST tables.
    static constexpr int kAddGetParamTag = 1;
    static constexpr int kRemoveGetParamTag = 2;
    static constexpr int kAddPostDataTag = 3;
    static constexpr int kRemovePostDataTag = 4;
    // checkAction: tags of the two check boxes.
    static constexpr int kDupSelectedGroupTag = 11;
    static constexpr int kAutoCreateResultTag = 12;
    // Page indexes.
    static constexpr int kCommonPage = 0;
    static constexpr int kApiPage = 1;
    static constexpr int kGroupsPage = 0;
    static constexpr int kResultsPage = 1;

    explicit ApiDetailViewController(UiHost& host);
    ~ApiDetailViewController() override;

    // Shows another Api (null: none).
    void reloadApi(std::shared_ptr<QEApi> api);
    const std::shared_ptr<QEApi>& api() const { return m_api; }
    BasicInfoView& basicInfoView() { return m_basicInfo; }
    // The method, body and authentication of the Api shown.
    RequestSettingsController& requestSettings() { return m_requestSettings; }

    // ---- Tables

    std::vector<std::shared_ptr<QEObject>> rows(ApiTable table) const;
    std::size_t rowCount(ApiTable table) const;
    static const std::vector<std::string>& columnTitles(ApiTable table);
    static std::string cellText(ApiTable table, const QEObject& row, std::size_t column);
    // A cell drawn in a colour of its own: the status of a result that is an error status
    // (4xx, 5xx) in the failure red, of one whose body is no JSON in grey.
    static std::optional<RgbColor> cellColor(ApiTable table, const QEObject& row, std::size_t column);
    const IndexSet& selectedRows(ApiTable table) const { return m_selected[index(table)]; }
    // The user changed a table's selection.
    void selectionDidChange(ApiTable table, IndexSet rows);
    // The results table takes no selection while the Api runs.
    bool resultsEnabled() const { return m_resultsEnabled; }
    bool canRemoveParamGroup() const;
    bool canRemoveResult() const;
    std::size_t headerCount() const { return m_api ? m_api->apiHeaders().size() : 0; }

    // ---- Address fields: what they show; typed text previews at once and is stored when
    // editing ends.

    const std::string& urlText() const { return m_urlText; }
    const std::string& pathText() const { return m_pathText; }
    void urlEdited(const std::string& text);
    void urlEditingEnded(const std::string& text);
    void pathEdited(const std::string& text);
    void pathEditingEnded(const std::string& text);

    // ---- Preview

    const RichText& preview() const { return m_preview; }
    void reloadPreview();

    // ---- Pages and check boxes

    int currentTabIndex() const { return m_tab; }
    int currentBottomTabIndex() const { return m_bottomTab; }
    // The switches are titled after the page they lead to.
    std::string tabButtonTitle() const { return m_tab == kApiPage ? "Common" : "Api"; }
    std::string bottomTabButtonTitle() const { return m_bottomTab == kResultsPage ? "Param Groups" : "Results"; }
    void tabAction();
    void bottomTabAction();
    bool autoCreateResultChecked() const;
    bool dupSelectedGroupChecked() const;
    void checkAction(int tag, bool on);

    // ---- Commands

    void editParamAction(int tag);
    void editGetParamAction();
    void editPostDataAction();
    void editHeaders();
    void addParamGroupAction();
    void removeParamGroupAction();
    void removeResultAction();

    // The Edit menu with the focus on one of the tables. False when the command does not apply
    // to that table (cut and delete take parameters only).
    bool editCommand(EditCommand command, ApiTable table);

    bool canCopyAsCurl() const;
    // Puts the shell command that makes curl send this Api's request on the clipboard.
    void copyAsCurl();

    // The editors open now, if any.
    ParamEditController* paramEditController() const { return m_paramEditor.get(); }
    HeaderEditorWindowController* headerEditorController() const { return m_headerEditor.get(); }

    void paramEditDidFinished(ParamEditController& editor) override;
    void headerEditDidFinished(HeaderEditorWindowController& editor) override;

private:
    static std::size_t index(ApiTable table) { return static_cast<std::size_t>(table); }
    std::shared_ptr<QEParamGroup> group() const;
    void refreshRows(ApiTable table, RowChange change = RowChange::reset());
    // Selects rows as the user would, with the reactions that follow.
    void selectRows(ApiTable table, IndexSet rows);
    void resultSelectionChanged();
    void groupSelectionChanged();
    void refreshFields();
    void openParamEditor(bool isPost);
    void copyRows(ApiTable table);
    void deleteRows(ApiTable table);
    void pasteRows(ApiTable table);
    void pasteResults(const std::string& text);
    void selectPastedResult(const std::shared_ptr<QEApi>& api, const std::shared_ptr<QEApiResult>& result);
    void pasteGroups(const std::string& text);
    bool hasApi(const std::shared_ptr<QEApi>& api) const { return m_api && api == m_api; }

    void apiLoadFinished();
    void apiChildrenChanged(const ApiChildrenChangedNotification& n);

    std::shared_ptr<QEApi> m_api;
    BasicInfoView m_basicInfo;
    RequestSettingsController m_requestSettings;
    std::array<IndexSet, 4> m_selected;
    std::string m_urlText;
    std::string m_pathText;
    bool m_urlEditing = false;
    bool m_pathEditing = false;
    RichText m_preview;
    int m_tab = kApiPage;
    int m_bottomTab = kResultsPage;
    bool m_resultsEnabled = true;
    std::unique_ptr<ParamEditController> m_paramEditor;
    std::unique_ptr<HeaderEditorWindowController> m_headerEditor;
};

}  // namespace vantor
