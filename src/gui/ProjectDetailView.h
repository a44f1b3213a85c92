#pragma once

#include <QWidget>
#include <array>
#include <optional>

#include "ProjectDetailViewController.h"

class QLineEdit;
class QStackedWidget;
class QTableView;
class QToolButton;

namespace vantor {

class BasicInfoPanel;
class ObjectTableModel;
class PageSwitch;

// The project view of the inspector on screen: the basic information, or the project page with
// its base URL, web site, common parameters and its lists of Apis and Beans.
class ProjectDetailView final : public QWidget {
    Q_OBJECT
public:
    ProjectDetailView(ProjectDetailViewController& controller, QWidget* parent);
    ~ProjectDetailView() override;

    QTableView* table(ProjectTable table) const { return m_tables[index(table)]; }
    ObjectTableModel* model(ProjectTable table) const { return m_models[index(table)]; }
    std::optional<ProjectTable> tableOf(const QWidget* widget) const;

private:
    static std::size_t index(ProjectTable table) { return static_cast<std::size_t>(table); }
    QWidget* buildProjectPage();
    QTableView* addTable(ProjectTable table, const QString& objectName, QWidget* parent);
    void onChange(const ProjectDetailChange& change);
    void showFields();
    void showEnabling();

    ProjectDetailViewController& m_controller;
    std::array<ObjectTableModel*, 4> m_models{};
    std::array<QTableView*, 4> m_tables{};
    PageSwitch* m_switch = nullptr;
    QStackedWidget* m_pages = nullptr;
    BasicInfoPanel* m_basicInfo = nullptr;
    QLineEdit* m_baseUrl = nullptr;
    QLineEdit* m_website = nullptr;
    std::array<QToolButton*, 4> m_paramButtons{};  // remove GET, edit GET, remove POST, edit POST
    int m_following = 0;
    std::uint64_t m_connection = 0;
};

}  // namespace vantor
