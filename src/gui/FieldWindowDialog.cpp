/*
 * Builds the value window on the stack, fills it once from the controller and blocks in exec until
 * it is closed, so the lambdas can hold the window, the dialog and the script by reference.
 */
#include "FieldWindowDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "LongTextView.h"
#include "QtText.h"

namespace vantor {

void runFieldWindowDialog(QWidget* parent, FieldWindowController& window, const std::function<void(QDialog&)>& script)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("fieldWindow"));
    dialog.setWindowTitle(qs(window.title()));
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.resize(520, 360);
    auto* layout = new QVBoxLayout(&dialog);
    // Only the start of a huge value is shown; the line above it says how much there is.
    auto* size = new QLabel(qs(window.sizeNote()), &dialog);
    size->setObjectName(QStringLiteral("fieldValueSize"));
    size->setWordWrap(true);
    // The size note takes up room only when the text below it is cut short.
    size->setVisible(!window.showsAll());
    layout->addWidget(size);
    auto* value = new LongTextView(&dialog);
    value->setObjectName(QStringLiteral("fieldValueView"));
    QFont font = value->font();
    font.setPointSizeF(FieldWindowController::kValueFontSize);
    value->setFont(font);
    value->setText(window.shownText());
    layout->addWidget(value);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QPushButton* save = buttons->addButton(QObject::tr("Save to File..."), QDialogButtonBox::ActionRole);
    save->setObjectName(QStringLiteral("fieldValueSaveButton"));
    // Keeps Enter in the dialog from starting a save, since buttons in a QDialog are auto-default
    // otherwise.
    save->setAutoDefault(false);
    QObject::connect(save, &QPushButton::clicked, &dialog, [&window] { window.saveValue(); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // exec blocks, so the script is queued beforehand: the zero timer fires once the dialog's
    // event loop runs. A script that closed the dialog itself leaves it hidden, and reject is then
    // skipped.
    if (script)
        QTimer::singleShot(0, &dialog, [&dialog, &script] {
            script(dialog);
            if (dialog.isVisible())
                dialog.reject();
        });
    dialog.exec();
}

}  // namespace vantor
