#pragma once
// The reading view: shows a TextDocument with a lazy layout (only what is on
// screen is laid out) and scrolls by whole lines. Where the reader is (the top
// line, the caret, the selection) is a ReadingCursor, and typing edits a private
// copy of the document through a ReadingEditor; the widget maps keys, the wheel,
// the scroll bar and input methods to them, paints, and holds the clipboard and
// the screen readers' side. Mouse presses neither place the caret nor select.

#include "document/ReaderGeometry.h"
#include "document/TextDocument.h"
#include "layout/ReadingCursor.h"
#include "layout/ReadingEditor.h"
#include "layout/ReadingLayout.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace lirabo {

class TRichEdit : public QAbstractScrollArea, private ReadingCursor::Host {
    Q_OBJECT

public:
    static constexpr int kWheelLines = 3;                 // lines scrolled per wheel notch
    static constexpr int kSideMargin = kReaderTextMargin; // px left and right of the text
    static constexpr qreal kCaretWidth = 2;

    explicit TRichEdit(QWidget* parent = nullptr);
    ~TRichEdit() override;

    // Shows `document` (shared, not copied) from its start; null shows an empty one.
    void SetDocument(std::shared_ptr<const TextDocument> document);
    void SetDocument(TextDocument document);
    void Clear();
    // What is shown, edits included.
    [[nodiscard]] const TextDocument& Document() const { return editor_.Document(); }

    // Called once per document, soon after the view finds that the file it shows changed
    // on disk (what had not been read then shows as U+FFFD; see EncodedText).
    std::function<void()> onSourceChanged;
    // Tells it (onSourceChanged, once per document) for a change found elsewhere.
    void TellSourceChanged();

    // While the document shown is the start of one still being counted: the
    // size it is expected to reach (an estimate, refined as counts arrive),
    // which the scroll bar spans; 0 (as every SetDocument sets it) for a
    // document that is whole.
    void SetExpectedSize(qsizetype units);
    // Called when the scroll bar is taken past the document's last page while
    // it is still being counted, with the offset asked for.
    std::function<void(qsizetype)> onBeyondCounted;

    // Offset in the text of the first character of the top line.
    [[nodiscard]] qint32 ReadingPosition() const;
    // Makes the line holding `offset` the top line (clamped to the document) and puts
    // the caret at its first character. Kept across resizes and font changes.
    void SetReadingPosition(qint32 offset);

    [[nodiscard]] qint32 CaretPosition() const;
    // The selection [start, end); empty when start == end (then both are the caret).
    [[nodiscard]] qsizetype SelectionStart() const { return cursor_.SelectionStart(); }
    [[nodiscard]] qsizetype SelectionEnd() const { return cursor_.SelectionEnd(); }
    [[nodiscard]] bool HasSelection() const { return cursor_.HasSelection(); }
    [[nodiscard]] QString SelectedText() const;
    void SelectAll();
    // Puts the selection on the clipboard (cut also removes it); paste inserts plain text.
    void Copy();
    void Cut();
    void Paste();
    void Undo();
    void Redo();

    // For screen readers: the [start, end) of the line holding `offset`; a character's
    // box in the viewport (none when it is not on the page); the offset at a viewport
    // point; Select sets the selection, the caret at `caret`, shown; ReplaceText is an
    // edit that undo takes back.
    [[nodiscard]] std::pair<qsizetype, qsizetype> LineBounds(qsizetype offset) const;
    [[nodiscard]] std::optional<QRectF> CharacterRect(qsizetype offset) const;
    [[nodiscard]] qsizetype OffsetAt(QPointF point) const;
    void Select(qsizetype anchor, qsizetype caret);
    void ReplaceText(qsizetype from, qsizetype to, const QString& text);
    [[nodiscard]] QString PreeditText() const { return cursor_.Preedit(); }

    void SetColor(const QColor& background);
    [[nodiscard]] QColor Color() const { return color_; }
    void SetFontColor(const QColor& color);
    [[nodiscard]] QColor FontColor() const { return fontColor_; }

    [[nodiscard]] QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // ReadingCursor::Host
    [[nodiscard]] QSizeF PageSize() const override;
    void TextChanged() override;
    void TopMoved() override;
    void CaretPlaced() override;
    void SelectionMoved() override;

    [[nodiscard]] qreal ViewHeight() const;
    void CheckSource();
    void Relayout();
    void SyncScrollBar();
    void OnScrollBarAction(int action);
    void OnScrollBarValue(int value);

    [[nodiscard]] std::optional<QRectF> CaretRect() const;
    void RestartBlink();

    bool Command(QKeyEvent* event);
    void OfferSelection();
    void TellScreenReaders(); // the caret and the selection, once they changed
    std::pair<qsizetype, qsizetype> told_{-1, -1};
    [[nodiscard]] QList<QTextLayout::FormatRange> SelectionRanges(const LaidPiece& piece) const;

    void DrawPiece(QPainter& painter, const LaidPiece& piece, QPointF origin,
                   const QRectF& clip) const;

    ReadingCursor cursor_{*this};
    ReadingEditor editor_{cursor_};
    ReadingLayout probe_; // at the width without the scroll bar

    std::pair<qsizetype, qsizetype> offered_{0, 0}; // the selection given as X11 primary
    QColor color_{Qt::white};
    QColor fontColor_{Qt::black};
    bool dragging_ = false;
    bool caretOn_ = true;
    bool sourceChangeTold_ = false;
    bool syncingBar_ = false;
    bool inRelayout_ = false;
    qsizetype expectedSize_ = 0; // see SetExpectedSize
    int wheelRemainder_ = 0;
    QTimer blink_;
};

} // namespace lirabo
