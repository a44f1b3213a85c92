#pragma once

#include <QStyledItemDelegate>
#include <QTimer>
#include <QWidget>

#include "DataMappingViewController.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QSplitter;
class QStackedWidget;
class QTextEdit;
class QToolButton;
class QTreeView;

namespace vantor {

class ElidedLabel;
class FieldTreeModel;
class LongTextView;

// The type cell of the bean-side tree: where a row can take a Bean it is drawn as a pop-up
// button whose list is "Undefined" and the project's Beans; a click opens the list.
class BeanTypeCellDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A chooser cell needs the room of the pop-up button showing its whole title.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    // The pop-up of the cell at `index` was clicked; `cellRect` in the view's viewport.
    void chooserClicked(const QModelIndex& index, const QRect& cellRect);
};

// The data mapping view on Qt: a bar (pages, find, progress of a build), the mapping page with
// the JSON tree and the bean-side tree side by side, and the response page. It also draws the
// request log into the log view it is given. It draws DataMappingViewController's state and
// forwards the user's actions to it; the two trees are kept row against row by the controller.
class DataMappingView final : public QWidget {
    Q_OBJECT
public:
    DataMappingView(DataMappingViewController& controller, QTextEdit* logView, QWidget* parent = nullptr);
    ~DataMappingView() override;

    DataMappingViewController& controller() const { return m_controller; }
    QTreeView* jsonTree() const { return m_jsonTree; }
    QTreeView* beanTree() const { return m_beanTree; }
    FieldTreeModel* jsonModel() const { return m_jsonModel; }
    FieldTreeModel* beanModel() const { return m_beanModel; }
    QLineEdit* findField() const { return m_findField; }
    // Ctrl+F with the focus in the view.
    void focusFind();
    // Opens the Bean chooser's list of a bean-side row (a click on its pop-up).
    void openChooser(FieldRow row);
    // What the chooser's list offers, with the title it shows; for the menu and for tests.
    QStringList chooserTitles() const;
    // The choice of `title` in the chooser of `row`.
    void chooseBeanType(FieldRow row, const QString& title);

private:
    void redraw(const DataMappingChange& change);
    void reloadTrees();
    void applyExpansion();
    void applySelection();
    void applyScroll();
    void showTitle();
    void showRun();
    // Shares the width of the mapping page between the two trees (see the definition).
    void balanceTrees();
    // A tree's width with its names and types in sight (core), and also its last column (full).
    struct TreeWidths {
        int core;
        int full;
    };
    TreeWidths treeWidths(QTreeView* tree) const;
    // The widest a long value is given when the trees share their width.
    static constexpr int kLongestValueShown = 360;
    // Puts find and the page switch beside the title, or under it in a narrow view.
    void arrangeBar();
    void showPage();
    void showBuilding();
    void showFindState();
    void renderResponse();
    void showResponseFormat();
    void renderLog();
    void treeExpansion(const QModelIndex& index, bool expanded);
    void treeSelection(QTreeView* tree);
    void treeScrolled(int value);
    void showContextMenu(QTreeView* tree, const QPoint& pos);
    void findTyped();
    void findReturn(bool backwards);
    bool eventFilter(QObject* watched, QEvent* event) override;

    DataMappingViewController& m_controller;
    ChangeSignal<DataMappingChange>::Connection m_connection;
    QTextEdit* m_log;
    FieldTreeModel* m_jsonModel;
    FieldTreeModel* m_beanModel;
    QWidget* m_bar;
    QHBoxLayout* m_barTop;
    QHBoxLayout* m_barSecond;
    QWidget* m_barControls;
    QToolButton* m_runButton;
    ElidedLabel* m_title;
    QToolButton* m_mappingSegment;
    QToolButton* m_responseSegment;
    QToolButton* m_tabButton;
    QLineEdit* m_findField;
    QLabel* m_findCount;
    QProgressBar* m_progress;
    // Says why the trees are empty when the response could not be read.
    QLabel* m_notice;
    QStackedWidget* m_pages;
    QSplitter* m_treesSplitter;
    QTreeView* m_jsonTree;
    QTreeView* m_beanTree;
    // The response page: its Pretty/Raw choice over a text view that lays out only the lines
    // in sight (a body can be megabytes on one line).
    QWidget* m_responsePage;
    QToolButton* m_prettyButton;
    QToolButton* m_rawButton;
    LongTextView* m_response;
    QTimer m_progressTimer;
    QTimer m_findTimer;
    bool m_applying = false;
    bool m_treesSplitByUser = false;
    bool m_responseDirty = true;
    std::string m_searched;
};

}  // namespace vantor
