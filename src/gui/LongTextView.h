#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "TextDisplay.h"

class QTextLayout;

namespace vantor {

// A read-only text view for texts of any shape and size: response bodies and field values.
//
// It shows a DisplayText: the characters with an index of their display lines (a long line cut
// into several, kDisplayLineLimit), each wrapping at the view's width. Only the lines in sight
// are laid out, and the view scrolls by display line, so neither a megabyte on one line nor
// several hundred thousand lines makes showing, scrolling or resizing slower than a short text.
// The DisplayText is made before it is handed over (off the window's thread when it is large).
// Text can be selected with the mouse and copied as it was given: cut lines come back whole.
// Runs keep their font size, weight and colour; a picture can stand on a line of its own.
class LongTextView final : public QAbstractScrollArea {
    Q_OBJECT
    Q_PROPERTY(QString plainText READ text)
public:
    explicit LongTextView(QWidget* parent = nullptr);
    ~LongTextView() override;

    void setDisplayText(std::shared_ptr<const DisplayText> text);
    // The same, made here from styled runs or from one text in the view's font.
    void setRichText(const RichText& text);
    void setText(std::string_view text);
    // Shows `image` on a line of its own after the line that holds text position `position`, at
    // most `maxWidth` wide (smaller pictures at their size, larger ones in proportion).
    void insertImageAfter(qsizetype position, const QImage& image, int maxWidth);

    // All of the text, a copy.
    QString text() const;
    qsizetype indexOf(QStringView what) const { return textView().indexOf(what); }
    // Display lines, and rows (display lines and pictures).
    int lineCount() const { return static_cast<int>(m_display->lines.size()); }
    int rowCount() const { return lineCount() + imageCount(); }
    int imageCount() const { return static_cast<int>(m_images.size()); }
    // The size a picture is shown at.
    QSize imageSize(int index) const { return m_images.at(static_cast<std::size_t>(index)).size; }
    QString selectedText() const;
    void selectAll();
    void copy() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Picture {
        int afterLine;
        QImage image;
        QSize size;
    };
    // A row of the view: a display line, or a picture (image >= 0) after the line `line`.
    struct Row {
        int line;
        int image;
    };

    QStringView textView() const;
    QStringView lineText(int line) const;
    Row rowAt(int row) const;
    QTextLayout& layoutOf(int line) const;
    int heightOf(int row) const;
    int textWidth() const;
    void forgetLayouts();
    void updateScrollRange();
    qsizetype positionAt(const QPoint& point) const;
    bool hasSelection() const { return m_anchor != m_cursor; }

    std::shared_ptr<const DisplayText> m_display;
    std::vector<Picture> m_images;  // in line order
    // Lines laid out at the current width; only those that came into sight.
    mutable std::unordered_map<int, std::unique_ptr<QTextLayout>> m_layouts;
    mutable int m_layoutWidth = -1;
    qsizetype m_anchor = 0;
    qsizetype m_cursor = 0;
    bool m_selecting = false;
};

}  // namespace vantor
