/*
 * Provides table models, table helpers and small input widgets for the inspector. ObjectTableModel
 * keeps only a row count and reads its cells through callbacks; the owner changes its rows first
 * and then calls apply, which turns the change into Qt's row signals. While those are being sent,
 * m_telling translates old rows into new ones. selectedRows and selectRows carry a selection as
 * ascending row numbers, and PageSwitch and ValidatedLineEdit hand the user's acts to callbacks.
 */
#include "InspectorWidgets.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <unordered_set>

#include "ColumnFitter.h"
#include "ElidedCellToolTip.h"
#include "Icons.h"

namespace vantor {

ObjectTableModel::ObjectTableModel(Source source, QObject* parent)
    : QAbstractTableModel(parent), m_source(std::move(source))
{
    // The count is a copy on purpose: views must see the old number of rows until apply announces
    // the new one.
    m_count = m_source.count();
}

int ObjectTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_count);
}

int ObjectTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_source.headers.size());
}

QVariant ObjectTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    // While a change is being told, the rows are still the old ones; the controller's are new.
    int row = index.row();
    // With 2 rows inserted at 3, old row 3 is now the source's row 5. With 2 removed at 3, old
    // rows 3 and 4 have no text any more and old row 5 is read from row 3. Rows before the first
    // changed one keep their number.
    if (m_telling.count > 0 && row >= m_telling.first) {
        if (m_telling.inserted)
            row += m_telling.count;
        else if (row < m_telling.first + m_telling.count)
            return {};  // a row that went
        else
            row -= m_telling.count;
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole)
        return m_source.text(row, index.column());
    if (role == Qt::ForegroundRole && m_source.color) {
        const QColor color = m_source.color(row, index.column());
        return color.isValid() ? QVariant(color) : QVariant();
    }
    return {};
}

QVariant ObjectTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return {};
    return m_source.headers.at(section);
}

Qt::ItemFlags ObjectTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_source.editable && m_source.editable(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

bool ObjectTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable) || !m_source.setText)
        return false;
    // The model stores no text: the new one goes to the source, and the view then reads it back
    // from there.
    m_source.setText(index.row(), index.column(), value.toString());
    emit dataChanged(index, index);
    return true;
}

// Call this after the source has changed, with rows in ascending order. Inserted rows are numbered
// as in the new list, removed ones as in the old list. One run of rows that fits the counts is
// told as an insertion or removal, which lets views keep their selection; other changes end in a
// reset or a plain refresh.
void ObjectTableModel::apply(const RowChange& change)
{
    const std::size_t count = m_source.count();
    const IndexSet& rows = change.rows;
    // A change that does not lead to the controller's row count was already shown, or is not
    // what happened: the rows start afresh rather than show something wrong.
    const bool fits = change.kind == RowChange::Kind::Inserted
                          ? m_count + rows.size() == count && (rows.empty() || rows.back() < count)
                          : m_count == count + rows.size() && (rows.empty() || rows.back() < m_count);
    // The controller's rows are already the new ones: the rows of one run can be read as they
    // were while it is told, those of several runs in between would show wrong texts, so such
    // a change starts afresh.
    std::size_t runs = rows.empty() ? 0 : 1;
    // A new run starts wherever a row does not follow the one before it: 3, 4, 7 makes two runs.
    for (std::size_t i = 1; i < rows.size(); ++i)
        runs += rows[i] != rows[i - 1] + 1;
    if (change.kind == RowChange::Kind::Reset || !fits || runs > 1) {
        // With the count unchanged, rereading the cells is enough and spares the view a reset,
        // which would lose its selection. An explicit Reset does not take this way out.
        if (change.kind != RowChange::Kind::Reset && m_count == count) {
            refreshValues();
            return;
        }
        beginResetModel();
        m_count = count;
        endResetModel();
        return;
    }
    if (rows.empty())
        return;
    const int first = static_cast<int>(rows.front());
    const int last = static_cast<int>(rows.back());
    // Set before the begin call because views may read cells while it is being announced. It is
    // cleared before the count changes, since from then on the model's rows and the source's
    // agree.
    m_telling = {change.kind == RowChange::Kind::Inserted, first, static_cast<int>(rows.size())};
    if (m_telling.inserted) {
        beginInsertRows({}, first, last);
        m_telling = {};
        m_count += rows.size();
        endInsertRows();
    } else {
        beginRemoveRows({}, first, last);
        m_telling = {};
        m_count -= rows.size();
        endRemoveRows();
    }
    // Rows outside the run may have new texts as well, so all cells are reread.
    refreshValues();
}

void ObjectTableModel::refreshValues()
{
    if (m_count == 0 || columnCount() == 0)
        return;
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

QTableView* makeInspectorTable(const QString& objectName, QAbstractItemModel* model, QWidget* parent,
                               bool multiSelection)
{
    auto* table = new QTableView(parent);
    table->setObjectName(objectName);
    table->setModel(model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(multiSelection ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    table->setWordWrap(false);
    table->setTabKeyNavigation(false);  // Tab moves on to the next control
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(22);
    table->horizontalHeader()->setFixedHeight(31);
    table->horizontalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table->horizontalHeader()->setDefaultSectionSize(70);
    // Room for two rows of 22, the header's 31 and 4 pixels more, 79 in all.
    table->setMinimumHeight(22 * 2 + 31 + 4);
    return table;
}

// The selection model promises no order, so the rows are sorted; selectRows relies on that when it
// compares sets.
IndexSet selectedRows(const QTableView* table)
{
    IndexSet rows;
    if (!table->selectionModel())
        return rows;
    for (const QModelIndex& i : table->selectionModel()->selectedRows())
        rows.push_back(static_cast<std::size_t>(i.row()));
    std::sort(rows.begin(), rows.end());
    return rows;
}

void selectRows(QTableView* table, const IndexSet& rows)
{
    QItemSelectionModel* model = table->selectionModel();
    // A selection that already matches is left alone, so no selection signal goes out and the view
    // does not scroll. The comparison goes by order, so rows must be ascending.
    if (!model || selectedRows(table) == rows)
        return;
    QItemSelection selection;
    const int columns = table->model()->columnCount();
    for (std::size_t row : rows) {
        const int r = static_cast<int>(row);
        // Rows past the end of the model are skipped, for a set that is older than the table's
        // present rows.
        if (r < table->model()->rowCount())
            selection.select(table->model()->index(r, 0), table->model()->index(r, std::max(0, columns - 1)));
    }
    // ClearAndSelect replaces the old selection, so an empty set clears it.
    model->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!rows.empty() && static_cast<int>(rows.front()) < table->model()->rowCount()) {
        const QModelIndex current = table->model()->index(static_cast<int>(rows.front()), 0);
        // NoUpdate moves the current cell without touching the selection just made.
        model->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        table->scrollTo(current);
    }
}

QToolButton* smallButton(const QString& iconName, const QString& objectName, const QString& toolTip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(icons::icon(iconName));
    button->setIconSize(QSize(14, 14));
    button->setAutoRaise(true);
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

QLabel* sectionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

void setLayoutPointSize(QFont& font, double points)
{
    // The points are used as pixels, whatever the screen's resolution: 12.5 becomes 13 and 12.4
    // becomes 12. The floor of 1 is there because Qt refuses a pixel size of 0 or less.
    font.setPixelSize(std::max(1, static_cast<int>(points + 0.5)));
}

void fitColumns(QTableView* table)
{
    new ColumnFitter(table, table->horizontalHeader(), ColumnFitter::Narrow::Share);
    new ElidedCellToolTip(table);
}

// The table needs its model before this call, since the signals are connected to the model it has
// now. minRows must not exceed maxRows, as std::clamp requires.
void fitHeightToRows(QTableView* table, int minRows, int maxRows)
{
    auto fit = [table, minRows, maxRows] {
        // With limits 2 and 5, an empty table keeps the height of 2 rows and one of 9 rows stops
        // at 5 and scrolls.
        const int rows = std::clamp(table->model()->rowCount(), minRows, maxRows);
        const int frame = 2 * table->frameWidth();
        table->setFixedHeight(table->horizontalHeader()->height() +
                              rows * table->verticalHeader()->defaultSectionSize() + frame);
    };
    QAbstractItemModel* model = table->model();
    QObject::connect(model, &QAbstractItemModel::rowsInserted, table, fit);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, table, fit);
    QObject::connect(model, &QAbstractItemModel::modelReset, table, fit);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, table, fit);
    fit();
}

void setRichText(QTextEdit* edit, const RichText& text)
{
    edit->clear();
    QTextCursor cursor(edit->document());
    // Each run starts from the edit's own font, so only size and weight differ and nothing carries
    // over from the run before.
    const QFont base = edit->font();
    for (const TextRun& run : text.runs()) {
        QTextCharFormat format;
        QFont font = base;
        setLayoutPointSize(font, run.fontSize);
        font.setBold(run.bold);
        format.setFont(font);
        if (run.color)
            format.setForeground(QColor(run.color->red, run.color->green, run.color->blue));
        else
            format.setForeground(edit->palette().color(QPalette::Text));
        cursor.insertText(qs(run.text), format);
    }
    // Brings a long text into view from its beginning.
    edit->moveCursor(QTextCursor::Start);
}

PageSwitch::PageSwitch(const QString& first, const QString& second, const QString& objectName, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    const QString titles[] = {first, second};
    for (int i = 0; i < 2; ++i) {
        auto* button = new QToolButton(this);
        button->setObjectName(objectName + QString::number(i));
        button->setText(titles[i]);
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setMinimumWidth(96);
        button->setFocusPolicy(Qt::TabFocus);
        group->addButton(button, i);
        layout->addWidget(button);
        m_buttons[static_cast<std::size_t>(i)] = button;
        // clicked comes after the button has been checked, and the click itself leaves m_current
        // alone. onSwitch gets no index, since with two pages it can only mean the other one; its
        // receiver calls setCurrent to record the new page.
        connect(button, &QToolButton::clicked, this, [this, i] {
            // Clicking the page that shows already changes nothing.
            if (i == m_current) {
                setCurrent(i);
                return;
            }
            if (onSwitch)
                onSwitch();
        });
    }
    layout->addStretch(1);
}

// The index must be 0 or 1. setChecked does not emit clicked, so onSwitch is not called from here,
// and the exclusive group unchecks the other button.
void PageSwitch::setCurrent(int index)
{
    m_current = index;
    m_buttons[static_cast<std::size_t>(index)]->setChecked(true);
}

ValidatedLineEdit::ValidatedLineEdit(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::editingFinished, this, [this] {
        // The alert that a refusal shows takes the focus, which ends editing once more.
        if (m_checking || !onEditingEnded)
            return;
        // Raised only around the callback, so an editingFinished that arrives while it runs is
        // ignored and the text is not checked twice.
        m_checking = true;
        const bool accepted = onEditingEnded(text());
        m_checking = false;
        // The focus may be moving away at this moment, so taking it back waits for the event loop.
        // With this as context, the timer does nothing if the field is destroyed first.
        if (!accepted)
            QTimer::singleShot(0, this, [this] {
                setFocus();
                selectAll();
            });
    });
}

void ValidatedLineEdit::showText(const QString& text)
{
    if (this->text() == text)
        return;
    // Text the user is still typing is not overwritten; a field that is focused but unmodified
    // does take the new text.
    if (hasFocus() && isModified())
        return;
    setText(text);
    setModified(false);
}

}  // namespace vantor
