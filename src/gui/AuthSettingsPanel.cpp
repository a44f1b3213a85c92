/*
 * Creates a chooser and a stack of field pages for a request's authentication, and ties them to an
 * AuthSettingsController. Choices and finished edits go to the controller; each change it
 * announces runs redraw, which refills all the widgets from it. m_following marks that refill, so
 * the signals it raises are not taken for edits. Secret fields follow rules of their own, both
 * when they are read and when they are filled.
 */
#include "AuthSettingsPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QStackedWidget>

#include "QtText.h"

namespace vantor {

namespace {

// Masked from the start; redraw switches the field to plain text while it holds a reference.
QLineEdit* secretField(const QString& name, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setEchoMode(QLineEdit::Password);
    return field;
}

// Giving the page to the constructor installs the form as its layout, so call this once for each
// page.
QFormLayout* pageForm(QWidget* page)
{
    auto* form = new QFormLayout(page);
    form->setContentsMargins(0, 0, 0, 0);
    return form;
}

}  // namespace

AuthSettingsPanel::AuthSettingsPanel(AuthSettingsController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller)
{
    // Only a holder of the pieces, never shown itself.
    hide();
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("authKindCombo"));
    m_kind->setToolTip(tr("How the request authenticates"));
    // The width follows from the five characters set below and not from the longest entry, so a
    // long name does not widen the row.
    m_kind->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_kind->setMinimumContentsLength(5);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("authPages"));
    // The pages are added to the stack in this order, and redraw relies on it for its page numbers
    // 0 to 3.
    auto* nothing = new QWidget(m_pages);
    auto* bearer = new QWidget(m_pages);
    auto* basic = new QWidget(m_pages);
    auto* key = new QWidget(m_pages);
    m_token = secretField(QStringLiteral("authTokenField"), bearer);
    m_user = new QLineEdit(basic);
    m_user->setObjectName(QStringLiteral("authUserField"));
    m_password = secretField(QStringLiteral("authPasswordField"), basic);
    m_keyName = new QLineEdit(key);
    m_keyName->setObjectName(QStringLiteral("authKeyNameField"));
    m_keyValue = secretField(QStringLiteral("authKeyValueField"), key);
    m_keyInQuery = new QCheckBox(tr("In the query"), key);
    m_keyInQuery->setObjectName(QStringLiteral("authKeyInQueryCheck"));
    pageForm(bearer)->addRow(tr("Token"), m_token);
    auto* basicForm = pageForm(basic);
    basicForm->addRow(tr("User"), m_user);
    basicForm->addRow(tr("Password"), m_password);
    auto* keyForm = pageForm(key);
    keyForm->addRow(tr("Name"), m_keyName);
    keyForm->addRow(tr("Value"), m_keyValue);
    keyForm->addRow(QString(), m_keyInQuery);
    for (QWidget* page : {nothing, bearer, basic, key})
        m_pages->addWidget(page);

    // activated is raised by the user's choice and not by clear or setCurrentIndex, so redraw
    // needs no guard here. The index is the position in the controller's kinds().
    connect(m_kind, &QComboBox::activated, this, [this](int i) {
        if (i >= 0)
            m_controller.choose(static_cast<std::size_t>(i));
    });
    using Field = AuthSettingsController::Field;
    const std::pair<QLineEdit*, Field> fields[] = {{m_token, Field::Token},
                                                   {m_user, Field::User},
                                                   {m_password, Field::Password},
                                                   {m_keyName, Field::KeyName},
                                                   {m_keyValue, Field::KeyValue}};
    for (const auto& [field, which] : fields) {
        // The names are captured with initialisers because structured bindings cannot be captured
        // directly before C++20.
        connect(field, &QLineEdit::editingFinished, this, [this, field = field, which = which] {
            if (m_following)
                return;
            // A secret field that was left empty keeps the secret it has.
            if (AuthSettingsController::isSecret(which) && field->text().isEmpty())
                return;
            // Fields that are not secret get here with an empty text too, so a user name can be
            // cleared.
            m_controller.setText(which, ss(field->text()));
        });
    }
    // The check mark travels as text like the other fields: "1" for on, empty for off. redraw
    // takes any text that is not empty as on.
    connect(m_keyInQuery, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_following)
            m_controller.setText(Field::KeyInQuery, on ? "1" : "");
    });

    m_connection = m_controller.changed().connect([this](const AuthSettingsChange&) { redraw(); });
    redraw();
}

// The controller must outlive the panel, whose subscription calls redraw on it.
AuthSettingsPanel::~AuthSettingsPanel()
{
    m_controller.changed().disconnect(m_connection);
}

void AuthSettingsPanel::redraw()
{
    // Lives to the end of the function, so the handlers ignore what setChecked and the other calls
    // below set off.
    Following following(m_following);
    using Field = AuthSettingsController::Field;
    // Clearing also loses the current index, so it is set again after the entries are back.
    m_kind->clear();
    for (const auto& kind : m_controller.kinds())
        m_kind->addItem(qs(kind));
    m_kind->setCurrentIndex(static_cast<int>(m_controller.chosenIndex()));
    m_kind->setEnabled(m_controller.hasOwner());
    m_pages->setEnabled(m_controller.hasOwner());
    // Nothing for the project's and none; then Bearer, Basic, API key.
    int page = 0;
    switch (m_controller.chosenKind()) {
        case AuthKind::Bearer:
            page = 1;
            break;
        case AuthKind::Basic:
            page = 2;
            break;
        case AuthKind::ApiKey:
            page = 3;
            break;
        default:
            break;
    }
    m_pages->setCurrentIndex(page);
    // As tall as the fields shown, not as the tallest page.
    for (int i = 0; i < m_pages->count(); ++i)
        m_pages->widget(i)->setSizePolicy(QSizePolicy::Preferred,
                                          i == page ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    // Run after the size policies are set, as the new size depends on which page counts.
    m_pages->adjustSize();
    // Page 0 has no fields, so the stack is hidden and takes no room.
    m_pages->setVisible(page != 0);
    m_user->setText(qs(m_controller.text(Field::User)));
    m_keyName->setText(qs(m_controller.text(Field::KeyName)));
    m_keyInQuery->setChecked(!m_controller.text(Field::KeyInQuery).empty());
    // A secret is never shown; a reference to a variable (no secret itself) is.
    for (auto [field, which] : {std::pair{m_token, Field::Token}, std::pair{m_password, Field::Password},
                                std::pair{m_keyValue, Field::KeyValue}}) {
        // A text such as ${TOKEN} is shown plainly. An empty one leaves the field masked and
        // blank, and the placeholder alone tells whether a secret is set.
        const QString reference = qs(m_controller.text(which));
        field->setEchoMode(reference.isEmpty() ? QLineEdit::Password : QLineEdit::Normal);
        field->setText(reference);
        field->setPlaceholderText(m_controller.isSecretSet(which) ? tr("set (type to replace)")
                                                                  : tr("not set: a value or ${VARIABLE}"));
    }
}

}  // namespace vantor
