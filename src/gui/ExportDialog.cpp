/*
 * Lets the user pick a project, its apis and beans, the platforms and a folder, all of which are
 * held by the controller. Each widget reports a user's action to the controller, and redraw copies
 * the state back when changed() announces what kind of change it was. Widgets whose signals also
 * fire when set from code are guarded by m_applying, so that copying the state back is not
 * reported as a new choice. The export itself runs in the controller, and its Finished change
 * closes the dialog.
 */
#include "ExportDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "Icons.h"
#include "QtText.h"

namespace vantor {

namespace {

// The set puts the rows in ascending order whatever order they were picked in: choosing row 4 and
// then row 1 gives {1, 4}.
std::set<int> selectedRows(const QListWidget* list)
{
    std::set<int> rows;
    for (const QListWidgetItem* item : list->selectedItems())
        rows.insert(list->row(item));
    return rows;
}

// Rows missing from the set are deselected, and numbers past the end of the list are ignored. Each
// item that changes can fire itemSelectionChanged, so the caller sets m_applying first; otherwise
// a half-applied selection would be sent to the controller.
void selectRows(QListWidget* list, const std::set<int>& rows)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setSelected(rows.count(i) > 0);
}

}  // namespace

ExportDialog::ExportDialog(ExportSettingController& controller, QWidget* parent)
    : QDialog(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("ExportSettingController"));
    setWindowTitle(tr("Export"));
    setModal(true);
    resize(640, 520);

    m_projectCombo = new QComboBox(this);
    m_projectCombo->setObjectName(QStringLiteral("projectCombo"));

    auto makeList = [this](const char* name) {
        auto* list = new QListWidget(this);
        list->setObjectName(QString::fromLatin1(name));
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // Lets the view measure one item instead of each, which matters for projects with long
        // lists.
        list->setUniformItemSizes(true);
        return list;
    };
    m_apisTable = makeList("apisTable");
    m_beansTable = makeList("beansTable");
    m_allApiCheck = new QCheckBox(tr("All Apis"), this);
    m_allApiCheck->setObjectName(QStringLiteral("allApiCheck"));
    m_allBeanCheck = new QCheckBox(tr("All Beans"), this);
    m_allBeanCheck->setObjectName(QStringLiteral("allBeanCheck"));
    m_iosCheck = new QCheckBox(tr("iOS (Objective-C)"), this);
    m_iosCheck->setObjectName(QStringLiteral("iosCheck"));
    m_androidCheck = new QCheckBox(tr("Java"), this);
    m_androidCheck->setObjectName(QStringLiteral("androidCheck"));
    m_pathField = new QLineEdit(this);
    m_pathField->setObjectName(QStringLiteral("pathField"));
    m_pathField->setPlaceholderText(tr("Destination folder"));
    auto* choose = new QPushButton(tr("Choose..."), this);
    choose->setObjectName(QStringLiteral("choosePathButton"));

    auto* lists = new QGridLayout;
    lists->addWidget(new QLabel(tr("Apis"), this), 0, 0);
    lists->addWidget(new QLabel(tr("Beans"), this), 0, 1);
    lists->addWidget(m_apisTable, 1, 0);
    lists->addWidget(m_beansTable, 1, 1);
    lists->addWidget(m_allApiCheck, 2, 0);
    lists->addWidget(m_allBeanCheck, 2, 1);

    auto* platforms = new QHBoxLayout;
    platforms->addWidget(m_iosCheck);
    platforms->addWidget(m_androidCheck);
    platforms->addStretch();

    auto* path = new QHBoxLayout;
    path->addWidget(m_pathField, 1);
    path->addWidget(choose);

    auto* form = new QFormLayout;
    form->addRow(tr("Project:"), m_projectCombo);
    form->addRow(tr("Platforms:"), platforms);
    form->addRow(tr("Folder:"), path);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* exportBtn = buttons->addButton(tr("Export"), QDialogButtonBox::AcceptRole);
    exportBtn->setObjectName(QStringLiteral("exportBtn"));
    // Enter in the folder field starts the export.
    exportBtn->setDefault(true);
    QPushButton* cancelBtn = buttons->addButton(QDialogButtonBox::Cancel);
    cancelBtn->setObjectName(QStringLiteral("cancelBtn"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(lists, 1);
    layout->addWidget(buttons);

    connect(m_projectCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        // currentIndexChanged fires for changes made in code too, as when fillLists rebuilds the
        // combo box.
        if (!m_applying)
            m_controller.selectProject(index);
    });
    connect(m_apisTable, &QListWidget::itemSelectionChanged, this, [this] {
        if (!m_applying)
            m_controller.setSelectedApiRows(selectedRows(m_apisTable));
    });
    connect(m_beansTable, &QListWidget::itemSelectionChanged, this, [this] {
        if (!m_applying)
            m_controller.setSelectedBeanRows(selectedRows(m_beansTable));
    });
    // clicked fires for the user's clicks but not for setChecked, so these four need no guard.
    connect(m_allApiCheck, &QCheckBox::clicked, this, [this](bool on) { m_controller.checkAllApis(on); });
    connect(m_allBeanCheck, &QCheckBox::clicked, this, [this](bool on) { m_controller.checkAllBeans(on); });
    connect(m_iosCheck, &QCheckBox::clicked, this, [this](bool on) { m_controller.setIosChecked(on); });
    connect(m_androidCheck, &QCheckBox::clicked, this, [this](bool on) { m_controller.setJavaChecked(on); });
    // textEdited is likewise silent when redraw calls setText. The controller gets the path at
    // each keystroke, not only when the field is left.
    connect(m_pathField, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_controller.setPath(text.toStdString()); });
    connect(choose, &QPushButton::clicked, this, [this] { m_controller.choosePath(); });
    // The button is not tied to accept(), so the dialog stays open until the controller reports
    // that the export has finished.
    connect(exportBtn, &QPushButton::clicked, this, [this] { m_controller.exportAction(); });
    connect(cancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // Connected before windowDidLoad, so that changes announced while loading already reach
    // redraw. The constructor puts no data in the lists itself; fillLists runs only for a Project
    // change.
    m_connection = m_controller.changed().connect([this](const ExportSettingChange& change) { redraw(change); });
    m_controller.windowDidLoad();
}

ExportDialog::~ExportDialog()
{
    // The controller is held by reference and may outlive the dialog, so the slot that captures
    // this must go first.
    m_controller.changed().disconnect(m_connection);
}

void ExportDialog::fillLists()
{
    // Clearing a filled combo box moves its index to -1, and the first item added moves it to 0.
    // Without the flag both would be sent to selectProject before the real index is set below.
    m_applying = true;
    m_projectCombo->clear();
    for (const auto& name : m_controller.projectNames())
        m_projectCombo->addItem(icons::icon(QStringLiteral("icon_project")), qs(name));
    m_projectCombo->setCurrentIndex(m_controller.selectedProjectIndex());
    m_apisTable->clear();
    for (const auto& api : m_controller.apis())
        m_apisTable->addItem(new QListWidgetItem(icons::icon(QStringLiteral("icon_api")), qs(api->name())));
    m_beansTable->clear();
    for (const auto& bean : m_controller.beans())
        m_beansTable->addItem(new QListWidgetItem(icons::icon(QStringLiteral("icon_bean")), qs(bean->name())));
    m_applying = false;
}

void ExportDialog::showSelection()
{
    // m_applying is a plain flag, not a count: calling this from inside fillLists would clear it
    // too early, so the two run one after the other.
    m_applying = true;
    selectRows(m_apisTable, m_controller.selectedApiRows());
    selectRows(m_beansTable, m_controller.selectedBeanRows());
    m_allApiCheck->setChecked(m_controller.allApisChecked());
    m_allBeanCheck->setChecked(m_controller.allBeansChecked());
    m_applying = false;
}

void ExportDialog::redraw(const ExportSettingChange& change)
{
    switch (change.kind) {
        case ExportSettingChange::Kind::Project:
            fillLists();
            // Rebuilding the lists drops their selection, so it is set again once the new items
            // exist.
            showSelection();
            break;
        case ExportSettingChange::Kind::Selection:
            showSelection();
            break;
        case ExportSettingChange::Kind::Platforms:
            m_iosCheck->setChecked(m_controller.iosChecked());
            // The check box called android stands for the controller's Java setting.
            m_androidCheck->setChecked(m_controller.javaChecked());
            break;
        case ExportSettingChange::Kind::Path:
            // Typing can bring the same path back here, and setting it again would move the cursor
            // to the end of the field in the middle of an edit.
            if (m_pathField->text().toStdString() != m_controller.path())
                m_pathField->setText(qs(m_controller.path()));
            break;
        case ExportSettingChange::Kind::Finished:
            // Closes the dialog with the Accepted result, while Cancel leaves it with Rejected.
            accept();
            break;
    }
}

}  // namespace vantor
