#pragma once

#include <QWidget>
#include <array>
#include <optional>

#include "BeanDetailViewController.h"

class QStackedWidget;
class QTableView;
class QToolButton;

namespace vantor {

class BasicInfoPanel;
class ObjectTableModel;
class PageSwitch;
class ValidatedLineEdit;

// The Bean view of the inspector on screen: the basic information, or the Bean page with the
// class name, the properties and the Apis whose responses feed the Bean.
class BeanDetailView final : public QWidget {
    Q_OBJECT
public:
    BeanDetailView(BeanDetailViewController& controller, QWidget* parent);
    ~BeanDetailView() override;

    QTableView* table(BeanTable table) const { return m_tables[index(table)]; }
    ObjectTableModel* model(BeanTable table) const { return m_models[index(table)]; }
    ValidatedLineEdit* classNameField() const { return m_className; }
    std::optional<BeanTable> tableOf(const QWidget* widget) const;

private:
    static std::size_t index(BeanTable table) { return static_cast<std::size_t>(table); }
    QWidget* buildBeanPage();
    QTableView* addTable(BeanTable table, const QString& objectName, QWidget* parent);
    void onChange(const BeanDetailChange& change);
    void showEnabling();

    BeanDetailViewController& m_controller;
    std::array<ObjectTableModel*, 2> m_models{};
    std::array<QTableView*, 2> m_tables{};
    PageSwitch* m_switch = nullptr;
    QStackedWidget* m_pages = nullptr;
    BasicInfoPanel* m_basicInfo = nullptr;
    ValidatedLineEdit* m_className = nullptr;
    QToolButton* m_removeProperty = nullptr;
    QToolButton* m_editProperty = nullptr;
    QToolButton* m_removeConnected = nullptr;
    int m_following = 0;
    std::uint64_t m_connection = 0;
};

}  // namespace vantor
