/*
 * Keeps the full text apart and cuts the shown text from it again whenever the text, size, font or
 * style changes, so widening the label brings back what was left out.
 */
#include "ElidedLabel.h"

#include <QEvent>

namespace vantor {

ElidedLabel::ElidedLabel(QWidget* parent, Qt::TextElideMode mode) : QLabel(parent), m_mode(mode)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text)
{
    m_fullText = text;
    setToolTip(text);
    elide();
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        elide();
}

void ElidedLabel::elide()
{
    const QString shown = fontMetrics().elidedText(m_fullText, m_mode, std::max(0, contentsRect().width()));
    // Setting only a changed text avoids needless layout work during a resize.
    if (shown != text())
        setText(shown);
}

}  // namespace vantor
