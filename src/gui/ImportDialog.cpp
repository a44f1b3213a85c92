/*
 * Shows the import controller's state and passes the user's choices back to it. A choice goes to
 * the controller, whose change signal calls redraw, and redraw refills the widgets from the
 * controller, so the dialog keeps no choice of its own. Accepting only closes the dialog with a
 * result; the import is not run here.
 */
#include "ImportDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "QtText.h"

namespace vantor {

ImportDialog::ImportDialog(ImportController& controller, QWidget* parent) : QDialog(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("importDialog"));
    setWindowTitle(tr("Import"));
    resize(560, 380);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_source = new QLabel(this);
    m_source->setObjectName(QStringLiteral("importSourceLabel"));
    m_format = new QComboBox(this);
    m_format->setObjectName(QStringLiteral("importFormatCombo"));
    // Items are added in the order of formats(), so a combo index is also the index that
    // chooseFormat takes.
    for (const auto& f : ImportController::formats())
        m_format->addItem(qs(f));
    m_target = new QComboBox(this);
    m_target->setObjectName(QStringLiteral("importTargetCombo"));
    m_smart = new QCheckBox(tr("Smart-map the JSON responses into Beans"), this);
    m_smart->setObjectName(QStringLiteral("importSmartCheck"));
    form->addRow(tr("File"), m_source);
    form->addRow(tr("Format"), m_format);
    form->addRow(tr("Into"), m_target);
    form->addRow(QString(), m_smart);
    layout->addLayout(form);
    m_summary = new QPlainTextEdit(this);
    m_summary->setObjectName(QStringLiteral("importSummary"));
    m_summary->setReadOnly(true);
    layout->addWidget(m_summary, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    m_import = buttons->addButton(tr("Import"), QDialogButtonBox::AcceptRole);
    m_import->setObjectName(QStringLiteral("importButton"));
    m_import->setDefault(true);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // activated comes only from the user's picks, not from setCurrentIndex, so redraw can set both
    // combos without an echo. A negative index is dropped because the cast would make it a huge
    // one.
    connect(m_format, &QComboBox::activated, this, [this](int i) {
        if (i >= 0)
            m_controller.chooseFormat(static_cast<std::size_t>(i));
    });
    connect(m_target, &QComboBox::activated, this, [this](int i) {
        if (i >= 0)
            m_controller.chooseTarget(static_cast<std::size_t>(i));
    });
    // Unlike activated, toggled also fires when redraw calls setChecked, so m_following has to
    // hold that echo back.
    connect(m_smart, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_following)
            m_controller.setSmart(on);
    });
    m_connection = m_controller.changed().connect([this](const ImportChange&) { redraw(); });
    redraw();
}

ImportDialog::~ImportDialog()
{
    // The signal's lambda captures this, so it must be gone before the dialog is.
    m_controller.changed().disconnect(m_connection);
}

void ImportDialog::redraw()
{
    // Marks the redraw as under way for the length of this scope, which the toggled handler tests.
    Following following(m_following);
    m_source->setText(tr("%1 (%2)").arg(qs(m_controller.sourceName()), qs(m_controller.detectedFormat())));
    m_format->setCurrentIndex(static_cast<int>(m_controller.chosenFormat()));
    // The targets are listed anew on each redraw, and clearing loses the current index, so the
    // chosen target is set only after the items are back.
    m_target->clear();
    for (const auto& t : m_controller.targets())
        m_target->addItem(qs(t));
    m_target->setCurrentIndex(static_cast<int>(m_controller.chosenTarget()));
    m_smart->setChecked(m_controller.smart());
    QString text;
    // A problem takes the place of the summary; the two are not shown together.
    if (!m_controller.problem().empty()) {
        text = qs(m_controller.problem());
    } else {
        for (const auto& line : m_controller.summary())
            text += qs(line) + QLatin1Char('\n');
    }
    m_summary->setPlainText(text);
    m_import->setEnabled(m_controller.canImport());
}

}  // namespace vantor
