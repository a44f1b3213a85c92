#pragma once

#include <QObject>
#include <set>
#include <vector>

class QAbstractItemView;
class QHeaderView;

namespace vantor {

// Keeps the columns of a table or tree as wide as their contents and their titles while the
// rows change and the view is resized; the last column also takes the room left over. The sections stay
// interactive, so the user can drag a column's edge (that column then keeps the user's width)
// and double-click it to fit the column to its contents again.
class ColumnFitter final : public QObject {
    Q_OBJECT
public:
    enum class Narrow {
        // When the columns' contents are wider than the view, the widest columns give way, as
        // far as each keeps the width of the others (their cut cells show all in a tooltip).
        Share,
        // The fitted columns keep their contents' width; the view scrolls sideways.
        Scroll,
    };

    // `columns`: the columns fitted to their contents; empty for all of them.
    ColumnFitter(QAbstractItemView* view, QHeaderView* header, Narrow narrow, std::vector<int> columns = {});

    // Fits the columns now; otherwise it happens after every change, once the events of the
    // moment are handled.
    void fit();

signals:
    // The columns were fitted (their widths may have changed).
    void fitted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Fits once the events of the moment are handled (many changes come in a row).
    void fitLater();
    // The width a column's cells and title need.
    int contentWidth(int column) const;
    bool isFitted(int column) const;

    QAbstractItemView* m_view;
    QHeaderView* m_header;
    Narrow m_narrow;
    std::vector<int> m_columns;
    std::set<int> m_userSized;
    bool m_pending = false;
    bool m_fitting = false;
};

}  // namespace vantor
