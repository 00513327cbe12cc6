#pragma once
// The reading view: shows a TextDocument with a lazy layout (only what is on
// screen is laid out) and scrolls by whole lines. Where the reader is (the top
// line, the caret, the selection) is a ReadingCursor, and typing edits a private
// copy of the document through a ReadingEditor; the widget maps keys, the mouse,
// the wheel, the scroll bar and input methods to them, paints, and holds the
// clipboard, the context menu and the screen readers' side.
//
// The mouse works as in any text control: a click places the caret, a drag
// selects (scrolling when it leaves the view), a double click selects a word
// and a triple click a paragraph (a drag after them extends by that unit), the
// middle button pastes the X11 primary selection at the pointer and the right
// one opens the context menu. The zoom scales the whole page (text, pictures,
// indents) by laying it out at the view's width divided by the zoom and
// drawing it scaled; at 100 % the page is exactly the unzoomed one.

#include "document/ReaderGeometry.h"
#include "document/TextDocument.h"
#include "layout/ReadingCursor.h"
#include "layout/ReadingEditor.h"
#include "layout/ReadingLayout.h"
#include "layout/TextFolding.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QLabel;

namespace lirabo {

class TRichEdit : public QAbstractScrollArea, private ReadingCursor::Host {
    Q_OBJECT

public:
    static constexpr int kWheelLines = 3;                 // lines scrolled per wheel notch
    static constexpr int kSideMargin = kReaderTextMargin; // px left and right of the text
    static constexpr qreal kCaretWidth = 2;
    // The zoom in percent: its range and the steps Ctrl+wheel and the keys take.
    static constexpr int kMinZoom = 50;
    static constexpr int kMaxZoom = 400;
    static constexpr int kZoomSteps[] = {50,  67,  75,  80,  90,  100, 110,
                                         125, 150, 175, 200, 250, 300, 400};

    explicit TRichEdit(QWidget* parent = nullptr);
    ~TRichEdit() override;

    // Shows `document` (shared, not copied) from its start; null shows an empty one.
    void SetDocument(std::shared_ptr<const TextDocument> document);
    void SetDocument(TextDocument document);
    void Clear();
    // What is shown, edits included.
    [[nodiscard]] const TextDocument& Document() const { return editor_.Document(); }
    // The same, shared for a search off this thread (ReadingEditor::Shared).
    [[nodiscard]] std::shared_ptr<const TextDocument> SharedDocument() const {
        return editor_.Shared();
    }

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
    // The document shown, counted further (ReadingEditor::Grow): the place,
    // the caret, the selection and what was typed stay; the expected size too.
    void GrowDocument(std::shared_ptr<const TextDocument> longer);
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

    // The zoom in percent. SetZoom clamps it to [kMinZoom, kMaxZoom] and keeps the
    // place exactly: the top line's first character stays the top line's first
    // (ReadingCursor::StartTopLineAt), so the reading position never drifts and
    // zooming back brings back the same page. ZoomIn and ZoomOut take a step
    // (Ctrl+wheel, Ctrl+= and Ctrl+-; Ctrl+0 is 100 %) and show the new zoom
    // briefly in the view.
    [[nodiscard]] int Zoom() const { return zoom_; }
    void SetZoom(int percent);
    void ZoomIn();
    void ZoomOut();

    // The context menu's 查找 item runs this (the window's find command); without
    // it the menu has no such item.
    std::function<void()> onFind;

    // A quiet line drawn in the middle of the view while it shows no document
    // (and nothing typed): never text of the view, so never copied or read out as text.
    void SetEmptyHint(const QString& hint);
    [[nodiscard]] bool ShowsEmptyHint() const;

    // Every match of `word` on the page is marked in a soft colour (none for an
    // empty word), found again as the page scrolls and the text changes.
    void SetMarkedWord(const QString& word, const SearchOptions& options);
    // The [start, end) of each match marked on the page as it is now, in order.
    [[nodiscard]] std::vector<std::pair<qsizetype, qsizetype>> MarkedRanges();

    [[nodiscard]] QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    void ZoomChanged(int percent);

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
    void contextMenuEvent(QContextMenuEvent* event) override;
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

    // Between the viewport's pixels and the page's units (the zoom and the margin).
    [[nodiscard]] qreal Scale() const { return zoom_ / 100.0; }
    [[nodiscard]] QPointF PagePoint(QPointF viewportPoint) const;
    [[nodiscard]] QRectF ViewportRect(const QRectF& pageRect) const;

    // What a press selects: a character's place, or the word or paragraph under it.
    enum class Unit { Character, Word, Paragraph };
    [[nodiscard]] std::pair<qsizetype, qsizetype> UnitAt(QPointF viewportPoint, Unit unit) const;
    void PressAt(QPointF viewportPoint, Unit unit, bool extend);
    void DragTo(QPointF viewportPoint);
    void AutoScroll();
    void PastePrimary(QPointF viewportPoint);
    void OpenContextMenu(QPoint globalPos);
    void ZoomTo(int percent); // SetZoom, shown
    void ShowZoom();
    void TellInputMethod(); // the caret's place and the text around it, once they moved

    bool Command(QKeyEvent* event);
    void OfferSelection();
    void TellScreenReaders(); // the caret and the selection, once they changed
    void TellScreenReadersOfEdit(const TextChange& change); // text inserted or removed
    std::pair<qsizetype, qsizetype> told_{-1, -1};
    [[nodiscard]] QList<QTextLayout::FormatRange> SelectionRanges(const LaidPiece& piece) const;

    void DrawPiece(QPainter& painter, const LaidPiece& piece, QPointF origin,
                   const QRectF& clip) const;
    // The offsets [first, end) of the pieces on the page.
    [[nodiscard]] std::pair<qsizetype, qsizetype> PageRange();
    [[nodiscard]] QList<QTextLayout::FormatRange> MarkRanges(const LaidPiece& piece) const;

    QString markWord_;
    SearchOptions markOptions_;
    // The marks found for the page [marksFrom_, marksTo_), until it or the text changes.
    std::vector<std::pair<qsizetype, qsizetype>> marks_;
    qsizetype marksFrom_ = -1;
    qsizetype marksTo_ = -1;

    ReadingCursor cursor_{*this};
    ReadingEditor editor_{cursor_};
    ReadingLayout probe_; // at the width without the scroll bar

    std::pair<qsizetype, qsizetype> offered_{0, 0}; // the selection given as X11 primary
    QColor color_{Qt::white};
    QColor fontColor_{Qt::black};
    Unit unit_ = Unit::Character;                   // of the press being dragged
    bool selecting_ = false;                        // the left button is held
    std::pair<qsizetype, qsizetype> pressed_{0, 0}; // the unit pressed on
    QPointF pointer_;                               // where the drag is, in the viewport
    QTimer autoScroll_;                             // while a drag is above or below the view
    QElapsedTimer sinceDoubleClick_;                // a press soon after it is a triple click
    QPointF doubleClickAt_;
    int zoom_ = 100;
    int zoomRemainder_ = 0;  // Ctrl+wheel short of a step
    int pixelRemainder_ = 0; // a touchpad's pixels short of a line
    QLabel* zoomNote_ = nullptr;
    QTimer zoomNoteTimer_;
    bool caretOn_ = true;
    bool sourceChangeTold_ = false;
    bool hasDocument_ = false; // a document was given (an empty file is one)
    QString emptyHint_;
    bool syncingBar_ = false;
    bool inRelayout_ = false;
    qsizetype expectedSize_ = 0; // see SetExpectedSize
    int wheelRemainder_ = 0;
    QTimer blink_;
};

} // namespace lirabo
