#pragma once

#include <QWidget>

#include "BasicInfoView.h"

class QLabel;
class QPlainTextEdit;

namespace vantor {

class ValidatedLineEdit;

// The basic-information page of the project, Api and Bean views: type, name, description and
// the comment ("remark") of the object, over a BasicInfoView.
class BasicInfoPanel final : public QWidget {
    Q_OBJECT
public:
    BasicInfoPanel(BasicInfoView& controller, const QString& objectNamePrefix, QWidget* parent);
    ~BasicInfoPanel() override;

    ValidatedLineEdit* nameField() const { return m_name; }
    QPlainTextEdit* remarkField() const { return m_remark; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onChange(const BasicInfoChange& change);
    void showTexts(bool all);

    BasicInfoView& m_controller;
    QLabel* m_type;
    ValidatedLineEdit* m_name;
    QLabel* m_desc;
    QPlainTextEdit* m_remark;
    std::uint64_t m_connection = 0;
};

}  // namespace vantor
