#include "ColumnFitter.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTreeView>
#include <algorithm>
#include <numeric>

namespace vantor {

ColumnFitter::ColumnFitter(QAbstractItemView* view, QHeaderView* header, Narrow narrow, std::vector<int> columns)
    : QObject(view), m_view(view), m_header(header), m_narrow(narrow), m_columns(std::move(columns))
{
    // The last column is stretched here rather than by the header, which does not shrink a
    // stretched section again when the others widen.
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    m_header->setStretchLastSection(false);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto later = [this] { fitLater(); };
    QAbstractItemModel* model = m_view->model();
    connect(model, &QAbstractItemModel::modelReset, this, later);
    connect(model, &QAbstractItemModel::rowsInserted, this, later);
    connect(model, &QAbstractItemModel::rowsRemoved, this, later);
    connect(model, &QAbstractItemModel::dataChanged, this, later);
    connect(model, &QAbstractItemModel::layoutChanged, this, later);
    if (auto* tree = qobject_cast<QTreeView*>(m_view)) {
        // Opened rows may be wider (deeper) than the rows shown before.
        connect(tree, &QTreeView::expanded, this, later);
        connect(tree, &QTreeView::collapsed, this, later);
    }
    // A width the user dragged stays that column's; a double-click on its edge fits it (the
    // view does that) and keeps it so too.
    connect(m_header, &QHeaderView::sectionResized, this, [this](int section) {
        if (!m_fitting && QGuiApplication::mouseButtons() != Qt::NoButton && section + 1 < m_header->count())
            m_userSized.insert(section);
    });
    connect(m_header, &QHeaderView::sectionHandleDoubleClicked, this,
            [this](int section) { m_userSized.insert(section); });
    m_view->viewport()->installEventFilter(this);
    fitLater();
}

bool ColumnFitter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::Resize)
        fitLater();
    return QObject::eventFilter(watched, event);
}

bool ColumnFitter::isFitted(int column) const
{
    if (m_userSized.contains(column) && column + 1 < m_header->count())
        return false;
    return m_columns.empty() || std::find(m_columns.begin(), m_columns.end(), column) != m_columns.end();
}

int ColumnFitter::contentWidth(int column) const
{
    // The view measures its cells (at most the header's precision of rows, around those in
    // sight), the header the title.
    return std::max(m_view->sizeHintForColumn(column), m_header->sectionSizeHint(column));
}

void ColumnFitter::fitLater()
{
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pending = false;
            fit();
        },
        Qt::QueuedConnection);
}

void ColumnFitter::fit()
{
    const int count = m_header->count();
    if (count == 0)
        return;
    m_fitting = true;
    std::vector<int> widths(static_cast<std::size_t>(count));
    for (int c = 0; c < count; ++c)
        widths[static_cast<std::size_t>(c)] = isFitted(c) ? contentWidth(c) : m_header->sectionSize(c);
    const int last = count - 1;
    const int room = m_view->viewport()->width();

    if (m_narrow == Narrow::Share) {
        // The widest fitted columns give way until all fit: each is cut to the same width, and
        // a column narrower than that keeps its own.
        const int total = std::accumulate(widths.begin(), widths.end(), 0);
        if (total > room) {
            std::vector<int> flexible;
            int fixed = 0;
            for (int c = 0; c < count; ++c) {
                if (isFitted(c))
                    flexible.push_back(c);
                else
                    fixed += widths[static_cast<std::size_t>(c)];
            }
            std::sort(flexible.begin(), flexible.end(), [&](int a, int b) {
                return widths[static_cast<std::size_t>(a)] < widths[static_cast<std::size_t>(b)];
            });
            int left = std::max(0, room - fixed);
            for (std::size_t i = 0; i < flexible.size(); ++i) {
                const int share = left / static_cast<int>(flexible.size() - i);
                int& width = widths[static_cast<std::size_t>(flexible[i])];
                if (width > share)
                    width = std::max(share, std::min(width, m_header->minimumSectionSize()));
                left -= width;
            }
        }
    } else if (!isFitted(last)) {
        // A column left to itself (a long value) takes no more than the room left, but keeps its
        // title in sight.
        widths[static_cast<std::size_t>(last)] = m_header->sectionSizeHint(last);
    }
    // The last column also takes whatever room is left.
    const int others = std::accumulate(widths.begin(), widths.end() - 1, 0);
    widths[static_cast<std::size_t>(last)] = std::max(widths[static_cast<std::size_t>(last)], room - others);
    for (int c = 0; c < count; ++c) {
        const int width = widths[static_cast<std::size_t>(c)];
        if ((isFitted(c) || c == last) && m_header->sectionSize(c) != width)
            m_header->resizeSection(c, width);
    }
    m_fitting = false;
    emit fitted();
}

}  // namespace vantor
