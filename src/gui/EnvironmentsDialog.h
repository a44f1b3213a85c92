#pragma once

#include <QDialog>
#include <cstdint>

#include "EnvironmentsController.h"

class QTableView;
class QToolButton;
class QCheckBox;
class QLabel;

namespace vantor {

class ObjectTableModel;

// The editor of a project's environments: the environments on the left (renamed in place,
// added, removed), the variables of the chosen one on the right (name and value edited in
// place, a secret's value masked). Every edit reaches the model at once and is undone as any
// other.
class EnvironmentsDialog final : public QDialog {
    Q_OBJECT
public:
    EnvironmentsDialog(EnvironmentsController& controller, QWidget* parent);
    ~EnvironmentsDialog() override;

    QTableView* environmentsTable() const { return m_environments; }
    QTableView* variablesTable() const { return m_variables; }
    ObjectTableModel* environmentsModel() const { return m_environmentsModel; }
    ObjectTableModel* variablesModel() const { return m_variablesModel; }

private:
    void onChange(const EnvironmentsChange& change);
    void showEdited();
    void refuse(const std::optional<EditRefusal>& refusal);

    EnvironmentsController& m_controller;
    ObjectTableModel* m_environmentsModel;
    ObjectTableModel* m_variablesModel;
    QTableView* m_environments;
    QTableView* m_variables;
    QCheckBox* m_secret;
    QLabel* m_title;
    int m_following = 0;
    std::uint64_t m_connection = 0;
};

}  // namespace vantor
