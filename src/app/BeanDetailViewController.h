#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "BasicInfoView.h"
#include "InspectorEditing.h"
#include "PropertyWindowController.h"
#include "QEValidationTextField.h"
#include "RowChange.h"
#include "ViewController.h"
#include "model/QEProject.h"
#include "runtime/Notifications.h"

namespace vantor {

// The tables of the Bean view.
enum class BeanTable { Properties, ConnectedApis };

// A row of the connected-Api table: the Api whose response feeds the Bean, and where in it.
struct ConnectedApi {
    std::string apiName;
    std::string level;
    bool operator==(const ConnectedApi&) const = default;
};

struct BeanDetailChange {
    enum class Kind {
        Bean,       // another Bean (or none): everything
        Rows,       // rows of `table` came or went
        Values,     // the texts of any row may have changed
        Selection,  // `table` selects selectedRows(table)
        ClassName,  // the class-name field shows beanNameText()
        Pages,
    };
    Kind kind;
    BeanTable table = BeanTable::Properties;
    RowChange rows = {};  // Rows: which came or went
};

// The Bean view of the inspector: the basic information ("Common" page) and the "Bean" page with
// the class name, the properties (added, edited in the property editor, removed, copied, cut and
// pasted; a pasted JSON object becomes properties) and the Apis whose responses are mapped onto
// the Bean.
class BeanDetailViewController final : public ViewController<BeanDetailChange>, public PropertyEditDelegate {
public:
    static constexpr int kAddPropertyTag = 1;
    static constexpr int kRemovePropertiesTag = 2;
    static constexpr int kEditPropertyTag = 3;
    static constexpr int kRemoveConnectedApiTag = 4;
    static constexpr int kCommonPage = 0;
    static constexpr int kBeanPage = 1;

    explicit BeanDetailViewController(UiHost& host);
    ~BeanDetailViewController() override;

    void reloadBean(std::shared_ptr<QEBean> bean);
    const std::shared_ptr<QEBean>& bean() const { return m_bean; }
    BasicInfoView& basicInfoView() { return m_basicInfo; }

    // ---- Pages
    int currentTabIndex() const { return m_tab; }
    std::string tabButtonTitle() const { return m_tab == kCommonPage ? "Bean" : "Common"; }
    int tabButtonX() const { return m_tab == kCommonPage ? 158 : 58; }
    void tabAction();

    // ---- Class name
    QEValidationTextField& beanNameField() { return m_beanNameField; }
    const std::string& beanNameText() const { return m_beanNameText; }
    // Editing of the class name would end with `text`: false, after the alert, for an empty one.
    bool beanNameEditingEnded(const std::string& text);

    // ---- Tables
    const PropertyList& properties() const;
    const std::vector<ConnectedApi>& connectedApis() const { return m_connectedApis; }
    std::size_t rowCount(BeanTable table) const;
    static const std::vector<std::string>& columnTitles(BeanTable table);
    std::string cellText(BeanTable table, std::size_t row, std::size_t column) const;
    const IndexSet& selectedRows(BeanTable table) const { return m_selected[index(table)]; }
    void selectionDidChange(BeanTable table, IndexSet rows);
    // The connected-Api rows from the Bean's mapping keys.
    void reloadConnectedApis();
    static ConnectedApi connectedApiForMappingKey(const std::string& mappingKey);

    // ---- Commands
    void editAction(int tag);
    // Opens the property editor on the selected property; a call without sender (the add and
    // edit buttons) marks it as a first edit.
    void editPropertyAction(bool fromSender);
    // The Edit menu with the focus on one of the tables: the property table only.
    bool editCommand(EditCommand command, BeanTable table);

    PropertyWindowController* propertyEditor() const { return m_propertyEditor.get(); }
    void propertyEditDidFinished(PropertyWindowController& editor) override;

private:
    static std::size_t index(BeanTable table) { return static_cast<std::size_t>(table); }
    void refreshRows(BeanTable table, RowChange change = RowChange::reset());
    void copyRows();
    void deleteRows();
    void pasteRows();
    void pasteMembers(const std::string& text);
    void pasteProperties(const std::string& text, bool isList);

    std::shared_ptr<QEBean> m_bean;
    BasicInfoView m_basicInfo;
    QEValidationTextField m_beanNameField;
    std::string m_beanNameText;
    int m_tab = kCommonPage;
    std::vector<ConnectedApi> m_connectedApis;
    std::array<IndexSet, 2> m_selected;
    std::unique_ptr<PropertyWindowController> m_propertyEditor;
};

}  // namespace vantor
