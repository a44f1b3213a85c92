#pragma once

#include <QWidget>
#include <array>
#include <optional>

#include "ApiDetailViewController.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QStackedWidget;
class QTableView;
class QTextEdit;
class QToolButton;

namespace vantor {
class RequestSettingsPanel;
}

namespace vantor {

class BasicInfoPanel;
class ObjectTableModel;
class PageSwitch;

// The Api view of the inspector on screen: the Api page (address fields, GET and POST tables,
// headers, the request preview) or the basic information above; the results or the parameter
// groups below. It shows what ApiDetailViewController says and forwards clicks and keys.
class ApiDetailView final : public QWidget {
    Q_OBJECT
public:
    ApiDetailView(ApiDetailViewController& controller, QWidget* parent);
    ~ApiDetailView() override;

    ApiDetailViewController& controller() { return m_controller; }
    QTableView* table(ApiTable table) const { return m_tables[index(table)]; }
    ObjectTableModel* model(ApiTable table) const { return m_models[index(table)]; }
    QTextEdit* preview() const { return m_preview; }
    // The table a widget belongs to (for the Edit menu); none for other widgets.
    std::optional<ApiTable> tableOf(const QWidget* widget) const;
    // The context menu of a table or the preview (the caller owns it).
    QMenu* buildContextMenu(std::optional<ApiTable> table, QWidget* parent);

private:
    static std::size_t index(ApiTable table) { return static_cast<std::size_t>(table); }
    QWidget* buildApiPage();
    QWidget* buildResultsPage();
    QWidget* buildGroupsPage();
    ObjectTableModel* makeModel(ApiTable table);
    QTableView* addTable(ApiTable table, const QString& objectName, QWidget* parent);
    void onChange(const ApiDetailChange& change);
    void showSelection(ApiTable table);
    void showFields();
    void showPages();
    void showChecks();
    void showEnabling();

    ApiDetailViewController& m_controller;
    std::array<ObjectTableModel*, 4> m_models{};
    std::array<QTableView*, 4> m_tables{};
    PageSwitch* m_upperSwitch = nullptr;
    PageSwitch* m_lowerSwitch = nullptr;
    QStackedWidget* m_upperPages = nullptr;
    QStackedWidget* m_lowerPages = nullptr;
    BasicInfoPanel* m_basicInfo = nullptr;
    QLineEdit* m_url = nullptr;
    QLineEdit* m_path = nullptr;
    QLabel* m_headers = nullptr;
    QTextEdit* m_preview = nullptr;
    RequestSettingsPanel* m_requestSettings = nullptr;
    QToolButton* m_removeGet = nullptr;
    QToolButton* m_editGet = nullptr;
    QToolButton* m_removePost = nullptr;
    QToolButton* m_editPost = nullptr;
    QToolButton* m_removeResult = nullptr;
    QToolButton* m_removeGroup = nullptr;
    QCheckBox* m_autoCreate = nullptr;
    QCheckBox* m_dupGroup = nullptr;
    int m_following = 0;
    std::uint64_t m_connection = 0;
};

}  // namespace vantor
