#pragma once

#include <QLabel>

namespace vantor {

// A one-line label that shows as much of its text as its width allows, leaving out a part
// (in the middle by default, so that both ends of an address stay); the whole text is its
// tooltip. It asks for no width of its own: it takes what the layout leaves it.
class ElidedLabel final : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr, Qt::TextElideMode mode = Qt::ElideMiddle);

    void setFullText(const QString& text);
    const QString& fullText() const { return m_fullText; }
    // Whether part of the text is left out at the present width.
    bool isElided() const { return text() != m_fullText; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString m_fullText;
    Qt::TextElideMode m_mode;
};

}  // namespace vantor
