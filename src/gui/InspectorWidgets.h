#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QLineEdit>
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "QtText.h"
#include "RowChange.h"
#include "util/IndexSet.h"
#include "util/RichText.h"

class QLabel;
class QTableView;
class QTextEdit;
class QToolButton;

namespace vantor {

// A table of the inspector as a Qt item model. The rows are the controller's; the model keeps
// the row count it has shown and applies the controller's row changes as they come: rows that
// went are removed and rows that came are inserted, so an insertion is a row insertion and never
// a reset. The texts are read from the controller, which has them as they are after the change;
// a change of several separate runs of rows therefore resets, as does one the controller calls
// a reset.
class ObjectTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Source {
        QStringList headers;
        // The controller's row count.
        std::function<std::size_t()> count;
        std::function<QString(int row, int column)> text;
        // A cell's own text colour; unset or invalid: the view's.
        std::function<QColor(int row, int column)> color;
        // Columns edited in place, and what an edit does; unset: read-only.
        std::function<bool(int column)> editable;
        std::function<void(int row, int column, const QString& text)> setText;
    };

    explicit ObjectTableModel(Source source, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    void apply(const RowChange& change);
    // The texts of every row may have changed.
    void refreshValues();

private:
    Source m_source;
    std::size_t m_count = 0;
    // The run of rows being told (between begin and end of an insertion or removal).
    struct Telling {
        bool inserted = false;
        int first = 0;
        int count = 0;
    } m_telling;
};

// The tables of the inspector look and behave alike: whole rows selected, compact rows, a
// header of 31 points, no grid.
QTableView* makeInspectorTable(const QString& objectName, QAbstractItemModel* model, QWidget* parent,
                               bool multiSelection = true);
IndexSet selectedRows(const QTableView* table);
void selectRows(QTableView* table, const IndexSet& rows);

// A small flat button under or over a table.
QToolButton* smallButton(const QString& iconName, const QString& objectName, const QString& toolTip, QWidget* parent);
QLabel* sectionLabel(const QString& text, QWidget* parent);

// A font size given in the points of the views' layouts, where a point is one logical pixel
// (the system font of the request preview is 12 of them). Qt's points are larger on a 96 dpi
// screen, so the size goes in as pixels.
void setLayoutPointSize(QFont& font, double points);
// Keeps a table's columns as wide as their contents; in a table too narrow for all of them the
// widest give way (a cut cell shows its whole text as a tooltip). The user can drag a column's
// edge and double-click it to fit the column again.
void fitColumns(QTableView* table);
// Keeps a table as tall as its rows, between `minRows` and `maxRows` of them (it scrolls
// beyond).
void fitHeightToRows(QTableView* table, int minRows, int maxRows);

// Shows styled text (the request preview) in a read-only text view.
void setRichText(QTextEdit* edit, const RichText& text);

// Two segments naming the two pages of a detail view; the checked one is the page shown, the
// other is the button that leads to its page.
class PageSwitch final : public QWidget {
    Q_OBJECT
public:
    PageSwitch(const QString& first, const QString& second, const QString& objectName, QWidget* parent);
    // Which of the two pages shows (0 or 1).
    void setCurrent(int index);
    QToolButton* segment(int index) const { return m_buttons[static_cast<std::size_t>(index)]; }
    std::function<void()> onSwitch;

private:
    std::array<QToolButton*, 2> m_buttons{};
    int m_current = 0;
};

// A single-line field whose editing can be refused: when the check says no, the field keeps the
// keyboard focus (the check has shown why and what the field shows again).
class ValidatedLineEdit final : public QLineEdit {
    Q_OBJECT
public:
    explicit ValidatedLineEdit(QWidget* parent = nullptr);
    std::function<bool(const QString&)> onEditingEnded;
    // Shows a text unless the user is typing in the field.
    void showText(const QString& text);

private:
    bool m_checking = false;
};

}  // namespace vantor
