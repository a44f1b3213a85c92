/*
 * Shows an object's type, name, description and comment as a form and hands edits to a
 * BasicInfoView. Edits leave by two paths: the name field's onEditingEnded callback and the
 * focus-out event of the comment box. What is shown comes back through the controller's changed()
 * signal, which onChange sorts by kind. The constructor fills the fields itself after connecting,
 * so the form is complete before the first change arrives.
 */
#include "BasicInfoPanel.h"

#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>

#include "InspectorWidgets.h"

namespace vantor {

BasicInfoPanel::BasicInfoPanel(BasicInfoView& controller, const QString& prefix, QWidget* parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(prefix + QStringLiteral("BasicInfo"));
    auto* layout = new QFormLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setRowWrapPolicy(QFormLayout::WrapLongRows);
    layout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    m_type = new QLabel(this);
    m_type->setObjectName(prefix + QStringLiteral("TypeName"));
    layout->addRow(tr("Type"), m_type);
    m_name = new ValidatedLineEdit(this);
    m_name->setObjectName(prefix + QStringLiteral("NameField"));
    m_name->onEditingEnded = [this](const QString& text) { return m_controller.nameEditingEnded(ss(text)); };
    layout->addRow(tr("Name"), m_name);
    m_desc = new QLabel(this);
    m_desc->setObjectName(prefix + QStringLiteral("Description"));
    m_desc->setWordWrap(true);
    m_desc->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette quiet = m_desc->palette();
    quiet.setColor(QPalette::WindowText, quiet.color(QPalette::PlaceholderText));
    m_desc->setPalette(quiet);
    layout->addRow(tr("About"), m_desc);
    m_remark = new QPlainTextEdit(this);
    m_remark->setObjectName(prefix + QStringLiteral("Remark"));
    QFont font = m_remark->font();
    setLayoutPointSize(font, 12);
    m_remark->setFont(font);
    // Tab leaves the box instead of typing a tab, so the keyboard alone can end the editing and
    // store the comment.
    m_remark->setTabChangesFocus(true);
    m_remark->setPlaceholderText(tr("Comment"));
    // QPlainTextEdit has no signal for the end of editing, so eventFilter watches its focus
    // events.
    m_remark->installEventFilter(this);
    layout->addRow(tr("Comment"), m_remark);

    m_connection = m_controller.changed().connect([this](const BasicInfoChange& c) { onChange(c); });
    showTexts(true);
}

BasicInfoPanel::~BasicInfoPanel()
{
    // The connected lambda holds this panel's address, and the controller is only referenced, so
    // it must still exist here.
    m_controller.changed().disconnect(m_connection);
}

bool BasicInfoPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The comment is stored when its editing ends, as one undo step.
    if (watched == m_remark && event->type() == QEvent::FocusOut)
        m_controller.remarkEditingEnded(ss(m_remark->toPlainText()));
    // The event goes on in either case, so the box still handles its own loss of focus.
    return QWidget::eventFilter(watched, event);
}

void BasicInfoPanel::onChange(const BasicInfoChange& change)
{
    switch (change.kind) {
        case BasicInfoChange::Kind::Object:
            showTexts(true);
            break;
        case BasicInfoChange::Kind::Texts:
            showTexts(false);
            break;
        case BasicInfoChange::Kind::Name:
            // A refused name: the field shows the name again, whatever was typed.
            m_name->setText(qs(m_controller.nameText()));
            m_name->setModified(false);
            break;
    }
}

// With `all` another object is shown and typed text is replaced. Without it the name goes through
// showText, and a comment box that has the focus keeps what is being typed. Equal comment text is
// not set again, because setPlainText resets the cursor and the undo history.
void BasicInfoPanel::showTexts(bool all)
{
    m_type->setText(qs(m_controller.typeName()));
    m_desc->setText(qs(m_controller.desc()));
    if (all) {
        m_name->setText(qs(m_controller.nameText()));
        m_name->setModified(false);
    } else {
        m_name->showText(qs(m_controller.nameText()));
    }
    const QString remark = qs(m_controller.remark());
    if ((all || !m_remark->hasFocus()) && m_remark->toPlainText() != remark)
        m_remark->setPlainText(remark);
}

}  // namespace vantor
