/*
 * Paints a navigator row in two passes and supplies the line edit for renaming it. The style first
 * draws the background from an option stripped of text and icon; the row's own pieces are then
 * laid out in one rectangle that shrinks from the left for the icon and from the right for the
 * status icon and the badge, and the name gets what remains. What a row shows is read from
 * ProjectTreeModel through its roles, and a finished edit goes back through that model's setData.
 */
#include "ProjectRowDelegate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include "Icons.h"
#include "ProjectPanelViewController.h"
#include "ProjectTreeModel.h"

namespace vantor {

namespace {

constexpr int kIconSize = 16;
constexpr int kRowHeight = 24;
constexpr int kPadding = 4;

// Appends the suffix for a selected row, so icon_api is looked up as icon_api_highlighted.
QString variant(const QString& name, bool highlighted)
{
    return highlighted ? name + QStringLiteral("_highlighted") : name;
}

// The badge background stretched in three slices: the round ends keep their shape, the
// middle grows with the number.
void drawBadge(QPainter* painter, const QRect& rect, bool highlighted, qreal dpr)
{
    const int h = rect.height();
    const QPixmap pm = icons::pixmap(variant(QStringLiteral("stretchbg_count"), highlighted), QSize(h, h), dpr);
    // Whole-pixel halves: with h = 17 and dpr = 2, half is 8 and srcHalf 16, so the ends are 8
    // wide on screen and come from source columns 0 to 16 and 18 to 34 of a 34-pixel drawing.
    const int half = h / 2;
    const qreal srcHalf = half * dpr;
    painter->drawPixmap(QRectF(rect.left(), rect.top(), half, h), pm, QRectF(0, 0, srcHalf, h * dpr));
    // A single source column just past the left end is stretched over the middle. The caller must
    // pass a rectangle at least as wide as it is high, or this width turns negative.
    painter->drawPixmap(QRectF(rect.left() + half, rect.top(), rect.width() - 2 * half, h), pm,
                        QRectF(srcHalf, 0, 1, h * dpr));
    // QRect::right() is left + width - 1, hence the + 1 that makes the last slice end flush with
    // the edge.
    painter->drawPixmap(QRectF(rect.right() + 1 - half, rect.top(), half, h), pm,
                        QRectF(h * dpr - srcHalf, 0, srcHalf, h * dpr));
}

}  // namespace

QSize ProjectRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The style's height counts only when it exceeds 24, so a 16-pixel icon has at least 4 pixels
    // above and below it.
    size.setHeight(std::max(size.height(), kRowHeight));
    return size;
}

void ProjectRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    // Fills opt from the index, text and icon included, so the clearing below has to come after
    // this call.
    initStyleOption(&opt, index);
    const auto kind = static_cast<NavigatorKind>(index.data(ProjectTreeModel::KindRole).toInt());
    const bool selected = opt.state.testFlag(QStyle::State_Selected);
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;

    // The background (selection) as the style draws it, without text or icon. The header is
    // a caption, not a place for the keyboard: no focus frame on it.
    if (kind == NavigatorKind::Header)
        opt.state &= ~QStyle::State_HasFocus;
    opt.text.clear();
    opt.icon = QIcon();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    // The font and pen set below are undone by restore, on the header's early return too, so the
    // next row does not inherit them.
    painter->save();
    QRect r = option.rect.adjusted(kPadding, 0, -kPadding, 0);
    const QColor textColor =
        selected ? option.palette.color(QPalette::HighlightedText) : option.palette.color(QPalette::Text);
    if (kind == NavigatorKind::Header) {
        QFont font = option.font;
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 0.85);
        font.setLetterSpacing(QFont::PercentageSpacing, 108);
        painter->setFont(font);
        painter->setPen(selected ? textColor : option.palette.color(QPalette::PlaceholderText));
        painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, index.data(Qt::DisplayRole).toString());
        painter->restore();
        return;
    }

    // Shared by the kind icon and the status icon, so both sit on one line: 4 pixels down in a
    // 24-pixel row.
    const int iconTop = r.top() + (r.height() - kIconSize) / 2;
    painter->drawPixmap(
        QRect(r.left(), iconTop, kIconSize, kIconSize),
        icons::pixmap(variant(ProjectTreeModel::iconName(kind), selected), QSize(kIconSize, kIconSize), dpr));
    r.setLeft(r.left() + kIconSize + kPadding + 2);

    // Right-hand decorations: status icon of an Api, count badge of a folder.
    const QString status = index.data(ProjectTreeModel::StatusRole).toString();
    // Rows other than Apis answer StatusRole with an invalid variant, which reads as an empty
    // string and leaves r as it is.
    if (!status.isEmpty()) {
        painter->drawPixmap(QRect(r.right() + 1 - kIconSize, iconTop, kIconSize, kIconSize),
                            icons::pixmap(variant(status, selected), QSize(kIconSize, kIconSize), dpr));
        r.setRight(r.right() - kIconSize - kPadding);
    }
    const QString badge = index.data(ProjectTreeModel::BadgeRole).toString();
    if (!badge.isEmpty()) {
        QFont font = option.font;
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 0.8);
        const QFontMetrics fm(font);
        const int h = fm.height() + 2;
        // One height is added for the round ends: with h = 14, a digit 7 wide gives 21 and three
        // digits 21 wide give 35. The result is never below h, which drawBadge needs.
        const int w = std::max(h, fm.horizontalAdvance(badge) + h);
        const QRect badgeRect(r.right() + 1 - w, r.top() + (r.height() - h) / 2, w, h);
        drawBadge(painter, badgeRect, selected, dpr);
        painter->setFont(font);
        painter->setPen(selected ? option.palette.color(QPalette::Highlight) : QColor(Qt::white));
        painter->drawText(badgeRect, Qt::AlignCenter, badge);
        r.setRight(badgeRect.left() - kPadding);
    }

    painter->setFont(option.font);
    painter->setPen(textColor);
    // Measured last, because only now has r lost the room taken by the icons and the badge.
    const QString text =
        option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, r.width());
    painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, text);
    painter->restore();
}

// The text is not set here: the base class's setEditorData fills the line edit from EditRole,
// which the model answers with the display text.
QWidget* ProjectRowDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("projectNameEditor"));
    editor->setFrame(true);
    return editor;
}

// The left edge lands 24 pixels into the row (4 + 16 + 4), 2 before the painted name at 26; one
// pixel stays free above and below.
void ProjectRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex&) const
{
    // Over the name, beside the icon.
    editor->setGeometry(option.rect.adjusted(kPadding + kIconSize + kPadding, 1, -kPadding, -1));
}

void ProjectRowDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    // An empty name goes to the model too, which refuses it and says why; the old name stays.
    if (line)
        model->setData(index, line->text(), Qt::EditRole);
}

}  // namespace vantor
