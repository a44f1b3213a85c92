#pragma once

#include <QComboBox>
#include <QLabel>
#include <QWidget>
#include <cstdint>

#include "AuthSettingsPanel.h"
#include "RequestSettingsController.h"

class QComboBox;
class QTimer;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace vantor {

// The Api page's method, body and authentication controls, drawn from a
// RequestSettingsController and forwarding the user's choices to it. The page places the pieces
// beside what they belong to, so they take no room of their own until a raw body or an
// authentication needs its fields.
class RequestSettingsPanel final : public QWidget {
    Q_OBJECT
public:
    RequestSettingsPanel(RequestSettingsController& controller, QWidget* parent);
    ~RequestSettingsPanel() override;

    QPlainTextEdit* bodyEdit() const { return m_body; }
    // The pieces, for the page to place: the three choices, the raw body's editor and the
    // fields of the authentication (both shown only when chosen), a method's problem.
    QComboBox* methodChooser() const { return m_method; }
    QComboBox* bodyChooser() const { return m_bodyKind; }
    QComboBox* authChooser() const { return m_auth->chooser(); }
    QWidget* bodyDetails() const { return m_rawBox; }
    QWidget* authDetails() const { return m_auth->details(); }
    QLabel* methodNote() const { return m_methodNote; }

private:
    void onChange(const RequestSettingsChange& change);
    void showMethod();
    void showBody();

    RequestSettingsController& m_controller;
    QTimer* m_commitTimer;
    QComboBox* m_method;
    QLabel* m_methodNote;
    QComboBox* m_bodyKind;
    QComboBox* m_contentType;
    QPlainTextEdit* m_body;
    QLabel* m_bodyProblem;
    QPushButton* m_pretty;
    QWidget* m_rawBox;
    AuthSettingsPanel* m_auth;
    int m_following = 0;
    std::uint64_t m_connection = 0;
};

}  // namespace vantor
