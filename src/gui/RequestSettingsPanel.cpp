/*
 * Builds the widgets for a request's method, body and authentication and keeps the method and body
 * in step with RequestSettingsController. What the user does calls the controller, and its change
 * signal comes back through onChange, which refills the widgets. While that runs m_following is
 * raised, so the signals the refill sets off are not sent back as edits. Body text may be ahead of
 * the controller: as long as m_commitTimer runs, what is typed is not yet kept and is not
 * overwritten.
 */
#include "RequestSettingsPanel.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "QtText.h"

namespace vantor {

namespace {

// A text editor that says when its editing ends (focus leaves it), as a line edit does.
class BodyEdit final : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;
    // Called on every loss of focus, also to a popup or another window, so the handler must bear a
    // call when nothing was edited. It may be left empty.
    std::function<void()> onEditingEnded;

protected:
    void focusOutEvent(QFocusEvent* event) override
    {
        QPlainTextEdit::focusOutEvent(event);
        if (onEditingEnded)
            onEditingEnded();
    }
};

QComboBox* combo(const QString& name, const std::vector<std::string>& items, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    for (const auto& item : items)
        box->addItem(qs(item));
    return box;
}

}  // namespace

RequestSettingsPanel::RequestSettingsPanel(RequestSettingsController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("requestSettingsPanel"));
    // The pieces go where the Api page places them (see the accessors); this widget only holds
    // them and is never shown itself.
    hide();
    m_method = new QComboBox(this);
    m_method->setObjectName(QStringLiteral("requestMethodCombo"));
    m_methodNote = new QLabel(this);
    m_methodNote->setObjectName(QStringLiteral("requestMethodNote"));
    m_methodNote->setStyleSheet(QStringLiteral("color: #c0392b;"));
    m_bodyKind = combo(QStringLiteral("bodyKindCombo"), RequestSettingsController::bodyKinds(), this);
    m_contentType = combo(QStringLiteral("bodyContentTypeCombo"), RequestSettingsController::contentTypes(), this);
    m_contentType->setEditable(true);
    m_contentType->setToolTip(tr("The raw body's content type"));
    m_bodyKind->setToolTip(tr("The body of the selected parameter group"));
    m_method->setToolTip(tr("The request's method"));
    // Sizes both boxes for five characters instead of their longest entry, so a long entry does
    // not widen the page.
    for (QComboBox* box : {m_method, m_bodyKind}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(5);
    }
    // Holds the content type, the editor and the problem row together, so showBody shows or hides
    // them in one go.
    m_rawBox = new QWidget(this);
    auto* rawLayout = new QVBoxLayout(m_rawBox);
    rawLayout->setContentsMargins(0, 0, 0, 0);
    rawLayout->setSpacing(2);
    auto* body = new BodyEdit(m_rawBox);
    m_body = body;
    m_body->setObjectName(QStringLiteral("rawBodyEdit"));
    m_body->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_body->setMinimumHeight(90);
    m_body->setPlaceholderText(tr("{\"name\": \"value\"}  (${NAME} stands for a variable)"));
    m_bodyProblem = new QLabel(m_rawBox);
    m_bodyProblem->setObjectName(QStringLiteral("rawBodyProblem"));
    m_bodyProblem->setStyleSheet(QStringLiteral("color: #c0392b;"));
    m_pretty = new QPushButton(tr("Pretty Print"), m_rawBox);
    m_pretty->setObjectName(QStringLiteral("prettyPrintBodyButton"));
    auto* problemRow = new QHBoxLayout;
    problemRow->addWidget(m_bodyProblem, 1);
    problemRow->addWidget(m_pretty);
    rawLayout->addWidget(m_contentType);
    rawLayout->addWidget(m_body);
    rawLayout->addLayout(problemRow);

    m_auth = new AuthSettingsPanel(m_controller.auth(), this);

    // activated comes only from the user's choice and not from setCurrentIndex, so this handler
    // and the next need no test of m_following.
    connect(m_method, &QComboBox::activated, this, [this](int i) {
        if (i >= 0)
            m_controller.chooseMethod(static_cast<std::size_t>(i));
    });
    connect(m_bodyKind, &QComboBox::activated, this, [this](int i) {
        if (i >= 0)
            m_controller.chooseBodyKind(static_cast<std::size_t>(i));
    });
    // currentTextChanged comes from typing and from setCurrentText alike, hence the test: without
    // it, showing a value would write it back.
    connect(m_contentType, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        if (!m_following)
            m_controller.setContentType(ss(t));
    });
    // What is typed is checked at once and kept a moment after the typing pauses (and when the
    // editor is left), so a run started from the keyboard sends what is on screen.
    m_commitTimer = new QTimer(this);
    m_commitTimer->setSingleShot(true);
    m_commitTimer->setInterval(400);
    connect(m_commitTimer, &QTimer::timeout, this, [this] {
        if (!m_following)
            m_controller.bodyEditingEnded(ss(m_body->toPlainText()));
    });
    connect(m_body, &QPlainTextEdit::textChanged, this, [this] {
        if (m_following)
            return;
        m_controller.bodyEdited(ss(m_body->toPlainText()));
        // start on a running timer begins anew, so keystrokes 100 ms apart lead to one
        // bodyEditingEnded, 400 ms after the last.
        m_commitTimer->start();
    });
    body->onEditingEnded = [this] {
        // Stopped first, so the same text is not kept a second time by the timeout, and so
        // showBody may replace the text if the controller answers with a change.
        m_commitTimer->stop();
        if (!m_following)
            m_controller.bodyEditingEnded(ss(m_body->toPlainText()));
    };
    connect(m_pretty, &QPushButton::clicked, this, [this] {
        // prettyPrint takes no text and works on what the controller holds, so what is on screen
        // has to be handed over first.
        m_controller.bodyEditingEnded(ss(m_body->toPlainText()));
        m_controller.prettyPrint();
    });

    m_connection = m_controller.changed().connect([this](const RequestSettingsChange& c) { onChange(c); });
    // Fills the widgets from the present state; until now the method box has no entries.
    onChange({RequestSettingsChange::Kind::All});
}

RequestSettingsPanel::~RequestSettingsPanel()
{
    // The handler captures this, and a connection left behind would call into a destroyed panel.
    // The controller has to outlive the panel for this line to work.
    m_controller.changed().disconnect(m_connection);
}

void RequestSettingsPanel::onChange(const RequestSettingsChange& change)
{
    // Counts instead of setting a flag, so a change announced within another keeps the guard up
    // until the outer one ends.
    Following following(m_following);
    switch (change.kind) {
        case RequestSettingsChange::Kind::All:
            showMethod();
            showBody();
            break;
        case RequestSettingsChange::Kind::Body:
            showBody();
            break;
    }
}

void RequestSettingsPanel::showMethod()
{
    m_method->clear();
    for (const auto& m : m_controller.methods())
        m_method->addItem(qs(m));
    // clear() has dropped the current entry, so it is chosen again once the list is complete.
    m_method->setCurrentIndex(static_cast<int>(m_controller.chosenMethod()));
    // The rule of Automatic is the choice's tool tip; a method that cannot be sent shows below.
    const QString note = qs(m_controller.methodNote());
    // Goes by position in the controller's methods(): at index 7 the note is only the tool tip, at
    // 8 it also shows in the red label. Changing that list's order or length means looking at this
    // number.
    const bool problem = m_controller.chosenMethod() >= 8;
    m_method->setToolTip(note);
    m_methodNote->setText(problem ? note : QString());
    m_methodNote->setVisible(problem);
    // Without an Api there is nothing to edit, so the boxes are disabled but still show what the
    // controller reports.
    for (QWidget* w : std::initializer_list<QWidget*>{m_method, m_bodyKind, m_rawBox})
        w->setEnabled(m_controller.api() != nullptr);
}

void RequestSettingsPanel::showBody()
{
    m_bodyKind->setCurrentIndex(static_cast<int>(m_controller.chosenBodyKind()));
    const bool raw = m_controller.bodyIsRaw();
    m_rawBox->setVisible(raw);
    // Setting an equal text again could move the cursor while the user is typing in this box, as
    // each keystroke goes to the controller and may come back here.
    if (m_contentType->currentText() != qs(m_controller.contentType()))
        m_contentType->setCurrentText(qs(m_controller.contentType()));
    // Compared with the editor's text before it is set, because setPlainText loses the cursor
    // position and the undo history.
    const QString text = qs(m_controller.bodyText());
    // The text being typed stays as it is until it is kept; a change from elsewhere (another
    // group, undo, pretty print) shows.
    if (!m_commitTimer->isActive() && m_body->toPlainText() != text)
        m_body->setPlainText(text);
    // Refreshed even while the typed text is left alone, so the message and the button can follow
    // the typing.
    m_bodyProblem->setText(qs(m_controller.bodyProblem()));
    m_pretty->setEnabled(m_controller.canPrettyPrint());
}

}  // namespace vantor
