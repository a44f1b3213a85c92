/*
 * Shows a DisplayText as rows, a row being a display line or a picture; the scroll bar's value is
 * the index of the row at the top. rowAt turns a row into its line or picture, layoutOf lays a
 * line out when it is first needed and caches it, and heightOf, painting and hit testing build on
 * these two. The selection is a pair of text positions, m_anchor and m_cursor, so scrolling and
 * rewrapping leave it alone. Code that changes the rows, the size or the font has to end in
 * updateScrollRange.
 */
#include "LongTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "TextDisplay.h"

namespace vantor {

namespace {

// Pixels kept free around the rows. textWidth, updateScrollRange, paintEvent and positionAt all
// count with it and must agree, or clicks land beside the text that was drawn.
constexpr int kMargin = 6;
// Laid-out lines kept at most; those in sight are a few dozen.
constexpr std::size_t kLayoutCache = 4000;

}  // namespace

// m_display starts as an empty text, not null: the other methods dereference it without a check,
// updateScrollRange below being the first.
LongTextView::LongTextView(QWidget* parent) : QAbstractScrollArea(parent), m_display(DisplayText::fromPlainText({}))
{
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // The bar counts rows, not pixels, so a step of 1 moves by one row whatever its height.
    verticalScrollBar()->setSingleStep(1);
    updateScrollRange();
}

// Defined here because the header only declares QTextLayout, and the cache's unique_ptrs need the
// complete type to delete it.
LongTextView::~LongTextView() = default;

// A null text counts as an empty one. Pictures and selection go too, since they refer to line
// numbers and positions of the old text.
void LongTextView::setDisplayText(std::shared_ptr<const DisplayText> text)
{
    // Layouts first: they hold copies of the old lines only, but belong to it.
    forgetLayouts();
    m_display = text ? std::move(text) : DisplayText::fromPlainText({});
    m_images.clear();
    m_anchor = m_cursor = 0;
    updateScrollRange();
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

void LongTextView::setRichText(const RichText& text)
{
    setDisplayText(DisplayText::fromRichText(text));
}

void LongTextView::setText(std::string_view text)
{
    setDisplayText(DisplayText::fromPlainText(text));
}

// A view into m_display without a copy; it is valid until setDisplayText replaces the text.
QStringView LongTextView::textView() const
{
    return QStringView(m_display->text.data(), static_cast<qsizetype>(m_display->text.size()));
}

QString LongTextView::text() const
{
    return textView().toString();
}

// Takes a display line, not a row, and does not check its range; callers convert with rowAt first.
QStringView LongTextView::lineText(int line) const
{
    const DisplayText::Line& l = m_display->lines[static_cast<std::size_t>(line)];
    return textView().mid(l.start, l.length);
}

void LongTextView::insertImageAfter(qsizetype position, const QImage& image, int maxWidth)
{
    if (image.isNull())
        return;
    const auto& lines = m_display->lines;
    auto after = std::upper_bound(lines.begin(), lines.end(), position,
                                  [](qsizetype p, const DisplayText::Line& line) { return p < qsizetype{line.start}; });
    const int line = std::max(0, static_cast<int>(after - lines.begin()) - 1);
    // Scales down but not up: 800 x 600 with a maxWidth of 400 becomes 400 x 300. The lower bound
    // of 1 keeps a very flat picture from rounding to no height.
    const int width = std::max(1, std::min(image.width(), maxWidth));
    const int height =
        std::max(1, static_cast<int>(static_cast<double>(image.height()) * width / std::max(1, image.width())));
    // Keeps m_images sorted by line, which rowAt relies on; a second picture for the same line
    // goes below the first.
    auto at = std::upper_bound(m_images.begin(), m_images.end(), line,
                               [](int l, const Picture& picture) { return l < picture.afterLine; });
    m_images.insert(at, Picture{line, image, QSize(width, height)});
    updateScrollRange();
    viewport()->update();
}

LongTextView::Row LongTextView::rowAt(int row) const
{
    int before = 0;
    for (const Picture& picture : m_images) {
        const int pictureRow = picture.afterLine + 1 + before;
        if (row == pictureRow)
            return {picture.afterLine, before};
        if (row < pictureRow)
            break;
        ++before;
    }
    return {row - before, -1};
}

// ---------------------------------------------------------------- layout

int LongTextView::textWidth() const
{
    // The floor keeps the wrap width positive while the viewport is tiny: 10 pixels less both
    // margins would be -2.
    return std::max(20, viewport()->width() - 2 * kMargin);
}

void LongTextView::forgetLayouts()
{
    m_layouts.clear();
    m_layoutWidth = textWidth();
}

// Takes a display line, not a row. The reference holds until a later call empties the cache, so
// don't keep it across calls for other lines.
QTextLayout& LongTextView::layoutOf(int index) const
{
    // A new width is noticed here, at the next use, so resizing has no need to drop the layouts
    // itself.
    if (m_layoutWidth != textWidth()) {
        m_layouts.clear();
        m_layoutWidth = textWidth();
    }
    auto found = m_layouts.find(index);
    if (found != m_layouts.end())
        return *found->second;
    if (m_layouts.size() >= kLayoutCache)
        m_layouts.clear();
    const DisplayText::Line& line = m_display->lines[static_cast<std::size_t>(index)];
    const qsizetype lineEnd = qsizetype{line.start} + line.length;
    const auto& runs = m_display->runs;
    // Starts from the view's font, so a run without a size of its own follows it; one without a
    // colour is drawn in the painter's pen.
    auto styled = [this](const DisplayText::Run& run) {
        QTextCharFormat format;
        QFont font = this->font();
        // The sizes are those of a 72-dpi screen: as many pixels here.
        if (run.fontSize)
            font.setPixelSize(std::max(1, static_cast<int>(*run.fontSize + 0.5)));
        font.setBold(run.bold);
        format.setFont(font);
        if (run.color)
            format.setForeground(QColor(run.color->red, run.color->green, run.color->blue));
        return format;
    };
    // The runs over the line: the one it starts in and any that start inside it.
    auto run = std::upper_bound(runs.begin(), runs.end(), line.start,
                                [](std::int32_t p, const DisplayText::Run& r) { return p < r.start; });
    // Steps back to the run covering the line's start. For runs starting at 0, 8 and 20 and a line
    // from 10 to 25, the search finds 20 and this goes back to 8; the loop below then makes the
    // ranges 0 to 10 and 10 to 15, counted from the line's start.
    if (run != runs.begin())
        --run;
    // The first run's font is also the layout's own: an empty line gets no format range and takes
    // its height from it.
    const QTextCharFormat first = run != runs.end() ? styled(*run) : QTextCharFormat();
    auto layout = std::make_unique<QTextLayout>(lineText(index).toString(), first.font());
    QList<QTextLayout::FormatRange> formats;
    for (; run != runs.end() && run->start < lineEnd; ++run) {
        const qsizetype from = std::max(qsizetype{run->start}, qsizetype{line.start});
        const auto next = std::next(run);
        const qsizetype to = next == runs.end() ? lineEnd : std::min(qsizetype{next->start}, lineEnd);
        if (to > from)
            formats.push_back({static_cast<int>(from - line.start), static_cast<int>(to - from), styled(*run)});
    }
    layout->setFormats(formats);
    QTextOption option;
    // Breaks even inside a word that is wider than the view, since there is no horizontal
    // scrolling to reach the rest.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    qreal y = 0;
    for (QTextLine textLine = layout->createLine(); textLine.isValid(); textLine = layout->createLine()) {
        textLine.setLineWidth(m_layoutWidth);
        textLine.setPosition(QPointF(0, y));
        y += textLine.height();
    }
    layout->endLayout();
    return *m_layouts.emplace(index, std::move(layout)).first->second;
}

// Takes a row. The 4 pixels added to a picture are 2 above and 2 below, matching the offset in
// paintEvent; text is rounded up so that rows don't overlap.
int LongTextView::heightOf(int index) const
{
    const Row row = rowAt(index);
    if (row.image >= 0)
        return m_images[static_cast<std::size_t>(row.image)].size.height() + 4;
    const QTextLayout& layout = layoutOf(row.line);
    qreal height = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        height += layout.lineAt(i).height();
    return std::max(1, static_cast<int>(std::ceil(height)));
}

void LongTextView::updateScrollRange()
{
    // The last scroll position shows the last rows at the bottom; found from the end up, so
    // only the rows of one screen are laid out.
    const int room = std::max(1, viewport()->height() - 2 * kMargin);
    int first = rowCount();
    int used = 0;
    // With room for 100 pixels and ten rows of 30, rows 9, 8 and 7 fit and row 6 does not: the
    // range becomes 0 to 7 and the page step 3. The last row is taken even when taller than the
    // room, so it can still be scrolled to.
    while (first > 0) {
        const int height = heightOf(first - 1);
        if (used + height > room && first < rowCount())
            break;
        used += height;
        --first;
    }
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, std::max(0, first));
    bar->setPageStep(std::max(1, rowCount() - first));
}

// ---------------------------------------------------------------- drawing

void LongTextView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const qsizetype selFrom = std::min(m_anchor, m_cursor);
    const qsizetype selTo = std::max(m_anchor, m_cursor);
    const int bottom = viewport()->height();
    int y = kMargin;
    for (int i = verticalScrollBar()->value(); i < rowCount() && y < bottom; ++i) {
        const Row row = rowAt(i);
        if (row.image >= 0) {
            const Picture& picture = m_images[static_cast<std::size_t>(row.image)];
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRect(QPoint(kMargin, y + 2), picture.size), picture.image);
            y += heightOf(i);
            continue;
        }
        const DisplayText::Line& line = m_display->lines[static_cast<std::size_t>(row.line)];
        QTextLayout& layout = layoutOf(row.line);
        QList<QTextLayout::FormatRange> selections;
        // Clips the selection to this line and counts it from the line's start, as QTextLayout
        // expects: 5 to 30 over a line from 10 to 25 gives start 0, length 15.
        const qsizetype from = std::max(selFrom, qsizetype{line.start});
        const qsizetype to = std::min(selTo, qsizetype{line.start} + line.length);
        if (to > from) {
            QTextLayout::FormatRange range;
            range.start = static_cast<int>(from - line.start);
            range.length = static_cast<int>(to - from);
            range.format.setBackground(palette().brush(QPalette::Highlight));
            range.format.setForeground(palette().brush(QPalette::HighlightedText));
            selections.push_back(range);
        }
        layout.draw(&painter, QPointF(kMargin, y), selections);
        y += heightOf(i);
    }
}

void LongTextView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

// The deltas are in rows, not pixels, so the viewport can't be shifted by them and is repainted
// whole.
void LongTextView::scrollContentsBy(int, int)
{
    viewport()->update();
}

void LongTextView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    // The width stays the same here, so layoutOf would not notice; the layouts must be dropped
    // before the range is measured again.
    if (event->type() == QEvent::FontChange) {
        forgetLayouts();
        updateScrollRange();
    }
}

// ---------------------------------------------------------------- selection

qsizetype LongTextView::positionAt(const QPoint& point) const
{
    const int first = verticalScrollBar()->value();
    const auto& lines = m_display->lines;
    if (point.y() < kMargin)
        return lines[static_cast<std::size_t>(rowAt(first).line)].start;
    int y = kMargin;
    for (int i = first; i < rowCount(); ++i) {
        const Row row = rowAt(i);
        const DisplayText::Line& line = lines[static_cast<std::size_t>(row.line)];
        const int height = heightOf(i);
        // The last row in sight, or of the text, also takes the points below it.
        const bool last = i + 1 == rowCount() || y + height >= viewport()->height();
        if (point.y() < y + height || last) {
            // A picture holds no text, so a point on it means the end of the line above.
            if (row.image >= 0)
                return line.start + line.length;
            const QTextLayout& layout = layoutOf(row.line);
            for (int k = 0; k < layout.lineCount(); ++k) {
                const QTextLine textLine = layout.lineAt(k);
                if (point.y() - y < textLine.y() + textLine.height() || k + 1 == layout.lineCount())
                    return line.start + textLine.xToCursor(point.x() - kMargin);
            }
            return line.start + line.length;
        }
        y += height;
    }
    return textView().size();
}

QString LongTextView::selectedText() const
{
    const qsizetype from = std::min(m_anchor, m_cursor);
    return textView().mid(from, std::max(m_anchor, m_cursor) - from).toString();
}

void LongTextView::selectAll()
{
    m_anchor = 0;
    m_cursor = textView().size();
    viewport()->update();
}

void LongTextView::copy() const
{
    if (hasSelection())
        QApplication::clipboard()->setText(selectedText());
}

void LongTextView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    m_cursor = positionAt(event->position().toPoint());
    // With Shift the anchor stays, and the selection is extended to the click.
    if (!(event->modifiers() & Qt::ShiftModifier))
        m_anchor = m_cursor;
    m_selecting = true;
    viewport()->update();
}

void LongTextView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_selecting)
        return;
    QPoint point = event->position().toPoint();
    // Dragging past an edge scrolls on, a line at a time.
    QScrollBar* bar = verticalScrollBar();
    if (point.y() < 0)
        bar->setValue(bar->value() - 1);
    else if (point.y() >= viewport()->height())
        bar->setValue(bar->value() + 1);
    // Clamped after the scrolling, which needs to know that the pointer left the view; positionAt
    // then answers for the row now at that edge.
    point.setY(std::clamp(point.y(), 0, viewport()->height() - 1));
    m_cursor = positionAt(point);
    viewport()->update();
}

void LongTextView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_selecting) {
        m_selecting = false;
        // Where the platform has a separate mouse selection, as X11 does, the selected text can be
        // pasted with a middle click.
        if (hasSelection() && QApplication::clipboard()->supportsSelection())
            QApplication::clipboard()->setText(selectedText(), QClipboard::Selection);
    }
}

void LongTextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The word under the pointer: letters, digits and underscores.
    const qsizetype at = positionAt(event->position().toPoint());
    const QStringView all = textView();
    // Looks at the whole text rather than one display line, so a word cut between two lines is
    // selected whole. In "foo_bar = 1", position 5 grows to 0 and 7; with no word character on
    // either side the selection is empty.
    auto wordChar = [all](qsizetype i) {
        const QChar c = all.at(i);
        return c.isLetterOrNumber() || c == QLatin1Char('_');
    };
    qsizetype from = at;
    qsizetype to = at;
    while (from > 0 && wordChar(from - 1))
        --from;
    while (to < all.size() && wordChar(to))
        ++to;
    m_anchor = from;
    m_cursor = to;
    viewport()->update();
}

bool LongTextView::event(QEvent* event)
{
    // Copy and Select All here, not the window's commands of the same keys.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll)) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void LongTextView::keyPressEvent(QKeyEvent* event)
{
    QScrollBar* bar = verticalScrollBar();
    if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->key() == Qt::Key_Up) {
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else if (event->key() == Qt::Key_Down) {
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    } else if (event->key() == Qt::Key_PageUp) {
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    } else if (event->key() == Qt::Key_PageDown) {
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    } else if (event->key() == Qt::Key_Home) {
        bar->setValue(0);
    } else if (event->key() == Qt::Key_End) {
        bar->setValue(bar->maximum());
    } else {
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void LongTextView::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu can live on the stack because exec returns once it has closed; Copy is enabled by
    // the selection at the time of opening.
    QMenu menu(this);
    QAction* copyAction = menu.addAction(tr("Copy"), this, [this] { copy(); });
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(hasSelection());
    QAction* all = menu.addAction(tr("Select All"), this, [this] { selectAll(); });
    all->setShortcut(QKeySequence::SelectAll);
    menu.exec(event->globalPos());
}

}  // namespace vantor
