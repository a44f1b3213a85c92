#pragma once

#include <QStackedWidget>
#include <QWidget>
#include <cstdint>

#include "AuthSettingsController.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace vantor {

// The authentication's choice and its fields, drawn from an AuthSettingsController and
// forwarding the user's edits to it. The page that uses it places the two pieces (the choice
// beside what it belongs to, the fields below it); the fields take no room while the choice
// needs none.
class AuthSettingsPanel final : public QWidget {
    Q_OBJECT
public:
    AuthSettingsPanel(AuthSettingsController& controller, QWidget* parent);
    ~AuthSettingsPanel() override;

    QComboBox* chooser() const { return m_kind; }
    QWidget* details() const { return m_pages; }

private:
    void redraw();

    AuthSettingsController& m_controller;
    QComboBox* m_kind;
    QStackedWidget* m_pages;
    QLineEdit* m_token;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QLineEdit* m_keyName;
    QLineEdit* m_keyValue;
    QCheckBox* m_keyInQuery;
    int m_following = 0;
    std::uint64_t m_connection = 0;
};

}  // namespace vantor
