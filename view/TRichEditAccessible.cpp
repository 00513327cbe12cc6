/*
 * Implements the screen readers' side of TRichEdit through Qt's accessible text and editable-text
 * interfaces. Each query is passed to the view's public methods (the selection, the caret, line
 * bounds, character boxes, ReplaceText), and offsets are narrowed from the view's qsizetype to the
 * int Qt uses. Install registers a factory once. The factory builds this interface for the view
 * and a focus-free one for its viewport. Character, line and paragraph units come from the
 * document's paragraph table and the view's layout. Word and sentence units come from a
 * QTextBoundaryFinder run on a window of text around the offset.
 */
#include "view/TRichEditAccessible.h"

#include "view/TRichEdit.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace lirabo {

namespace {

// Words and sentences are looked for this far around an offset, inside its paragraph.
constexpr qsizetype kWindow = 1024;

// The view's viewport has the view as its focus proxy, so Qt's own interface
// would say it has the focus too: screen readers would meet two focused objects.
class ViewportAccessible : public QAccessibleWidget {
public:
    explicit ViewportAccessible(QWidget* viewport)
        : QAccessibleWidget(viewport, QAccessible::Client) {}
    // Clears both flags so that only the view's interface reports focus, even though Qt's base
    // state follows the focus proxy.
    [[nodiscard]] QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.focused = false;
        s.focusable = false;
        return s;
    }
};

// Qt asks this for each object that needs an interface. The view is matched by its class name and
// the viewport by being its parent view's viewport. Anything else gets null, so Qt falls back to
// its own factories.
QAccessibleInterface* Factory(const QString& className, QObject* object) {
    if (object == nullptr || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("lirabo::TRichEdit"))
        return new TRichEditAccessible(static_cast<TRichEdit*>(object));
    auto* view = qobject_cast<TRichEdit*>(object->parent());
    if (view != nullptr && object == view->viewport())
        return new ViewportAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

// Narrows a view offset to the int that Qt's accessibility calls take and return.
int ToInt(qsizetype v) {
    return static_cast<int>(v);
}

} // namespace

TRichEditAccessible::TRichEditAccessible(TRichEdit* view)
    : QAccessibleWidget(view, QAccessible::EditableText) {}

void TRichEditAccessible::Install() {
    // A function-local static is initialised once, so calling Install repeatedly adds the factory
    // only once.
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

TRichEdit* TRichEditAccessible::View() const {
    return static_cast<TRichEdit*>(widget());
}

// Both text interfaces live on this object, so Qt's casts for either one return this with the
// matching base pointer.
void* TRichEditAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State TRichEditAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = true;
    s.multiLine = true;
    s.selectableText = true;
    s.focusable = true;
    return s;
}

QString TRichEditAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Value)
        return {}; // the text goes through the text interface, by ranges
    return QAccessibleWidget::text(t);
}

// The view has at most one selection, so only index 0 reports one. With no selection both offsets
// are 0.
void TRichEditAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !View()->HasSelection())
        return;
    *startOffset = ToInt(View()->SelectionStart());
    *endOffset = ToInt(View()->SelectionEnd());
}

int TRichEditAccessible::selectionCount() const {
    return View()->HasSelection() ? 1 : 0;
}

void TRichEditAccessible::addSelection(int startOffset, int endOffset) {
    setSelection(0, startOffset, endOffset);
}

void TRichEditAccessible::removeSelection(int selectionIndex) {
    // Collapses the selection onto the caret rather than moving the caret.
    if (selectionIndex == 0)
        View()->Select(View()->CaretPosition(), View()->CaretPosition());
}

void TRichEditAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex == 0)
        View()->Select(startOffset, endOffset);
}

int TRichEditAccessible::cursorPosition() const {
    return View()->CaretPosition();
}

void TRichEditAccessible::setCursorPosition(int position) {
    View()->Select(position, position);
}

// The start is clamped to [0, size]. A negative end means the document's end; any other end is
// clamped to [from, size]. A reversed range is therefore empty: with size 10, text(4, 2) gives
// from 4, to 4, and "".
QString TRichEditAccessible::text(int startOffset, int endOffset) const {
    const TextDocument& doc = View()->Document();
    const qsizetype from = std::clamp<qsizetype>(startOffset, 0, doc.Size());
    const qsizetype to =
        endOffset < 0 ? doc.Size() : std::clamp<qsizetype>(endOffset, from, doc.Size());
    return doc.Mid(from, to - from);
}

// Writes the [start, end) of the unit of the given kind that holds `offset`, clamped to the
// document. Other calls in this file build their text, before and after queries on it.
void TRichEditAccessible::Unit(int offset, QAccessible::TextBoundaryType boundaryType, int* start,
                               int* end) const {
    const TextDocument& doc = View()->Document();
    const qsizetype size = doc.Size();
    const qsizetype at = std::clamp<qsizetype>(offset, 0, size);
    switch (boundaryType) {
    case QAccessible::CharBoundary: {
        // One UTF-16 unit, plus a following low surrogate so that a surrogate pair counts as one
        // character. At the document's end the range is empty.
        qsizetype e = std::min(at + 1, size);
        if (e < size && doc.At(e).isLowSurrogate())
            ++e;
        *start = ToInt(at);
        *end = ToInt(e);
        return;
    }
    case QAccessible::LineBoundary: {
        const auto [s, e] = View()->LineBounds(at);
        // A line's unit takes its paragraph separator, as screen readers expect.
        const std::size_t para = doc.ParagraphAt(at);
        // The last paragraph has no next start, so its line or paragraph runs to the document's
        // size.
        const qsizetype next =
            para + 1 < doc.ParagraphCount() ? doc.ParagraphStart(para + 1) : size;
        *start = ToInt(s);
        *end = ToInt(e == doc.ParagraphEnd(para) ? next : e);
        return;
    }
    case QAccessible::ParagraphBoundary: {
        const std::size_t para = doc.ParagraphAt(at);
        *start = ToInt(doc.ParagraphStart(para));
        *end = ToInt(para + 1 < doc.ParagraphCount() ? doc.ParagraphStart(para + 1) : size);
        return;
    }
    case QAccessible::NoBoundary:
        *start = 0;
        *end = ToInt(size);
        return;
    case QAccessible::WordBoundary:
    case QAccessible::SentenceBoundary:
        break;
    }
    // The finder sees only [lo, hi): at most kWindow either side of the offset, inside its
    // paragraph. For example, a paragraph spanning 0 to 5000 with at 3000 gives lo 1976 and hi
    // 4024, and the finder's positions count from lo.
    const std::size_t para = doc.ParagraphAt(at);
    const qsizetype lo = std::max(doc.ParagraphStart(para), at - kWindow);
    const qsizetype hi = std::min(doc.ParagraphEnd(para), at + kWindow);
    const auto kind = boundaryType == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                                : QTextBoundaryFinder::Sentence;
    const QString around = doc.Mid(lo, hi - lo);
    QTextBoundaryFinder finder(kind, around.constData(), around.size());
    finder.setPosition(at - lo);
    qsizetype s = at - lo;
    // Inside a unit, step back to its start, taking -1 as the window's start. The finder is then
    // put back at the offset, because stepping back moved it.
    if (!finder.isAtBoundary()) {
        s = finder.toPreviousBoundary();
        if (s < 0)
            s = 0;
        finder.setPosition(at - lo);
    }
    qsizetype e = finder.toNextBoundary();
    // No later boundary in the window means the unit runs to the window's end.
    if (e < 0)
        e = hi - lo;
    // This happens only when the offset sits at the paragraph's end, where hi equals at. The range
    // there is empty at the document's end.
    if (at >= hi) { // the paragraph's end: its separator
        *start = ToInt(at);
        *end = ToInt(std::min(at + 1, size));
        return;
    }
    *start = ToInt(lo + s);
    *end = ToInt(lo + e);
}

QString TRichEditAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                          int* startOffset, int* endOffset) const {
    Unit(offset, boundaryType, startOffset, endOffset);
    return text(*startOffset, *endOffset);
}

// Takes the unit just before the one at `offset` by asking for the unit at its start minus one.
// That unit's end is capped at that start so the two never overlap. With nothing before, both
// offsets are 0.
QString TRichEditAccessible::textBeforeOffset(int offset,
                                              QAccessible::TextBoundaryType boundaryType,
                                              int* startOffset, int* endOffset) const {
    int s = 0, e = 0;
    Unit(offset, boundaryType, &s, &e);
    if (s <= 0) {
        *startOffset = *endOffset = 0;
        return {};
    }
    Unit(s - 1, boundaryType, startOffset, endOffset);
    *endOffset = std::min(*endOffset, s);
    return text(*startOffset, *endOffset);
}

// The next unit is the one at the current unit's end. When that end reaches the document's size,
// an empty range at the size is returned.
QString TRichEditAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                             int* startOffset, int* endOffset) const {
    int s = 0, e = 0;
    Unit(offset, boundaryType, &s, &e);
    if (e >= characterCount()) {
        *startOffset = *endOffset = characterCount();
        return {};
    }
    Unit(e, boundaryType, startOffset, endOffset);
    return text(*startOffset, *endOffset);
}

int TRichEditAccessible::characterCount() const {
    return ToInt(View()->Document().Size());
}

// The view gives the box in viewport coordinates, and Qt wants screen ones. A character off the
// page yields an empty QRect.
QRect TRichEditAccessible::characterRect(int offset) const {
    const auto r = View()->CharacterRect(offset);
    if (!r)
        return {};
    const QWidget* vp = View()->viewport();
    return QRect(vp->mapToGlobal(r->topLeft().toPoint()), r->size().toSize());
}

int TRichEditAccessible::offsetAtPoint(const QPoint& point) const {
    const QWidget* vp = View()->viewport();
    return ToInt(View()->OffsetAt(vp->mapFromGlobal(point)));
}

// Select also brings the caret into view, which does the scrolling here.
void TRichEditAccessible::scrollToSubstring(int startIndex, int endIndex) {
    View()->Select(startIndex, endIndex);
}

// The view reports no text attributes, so each offset gets an empty run.
QString TRichEditAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    *startOffset = offset;
    *endOffset = offset;
    return {};
}

// These edits go through ReplaceText, so undo takes them back like typed ones.
void TRichEditAccessible::deleteText(int startOffset, int endOffset) {
    View()->ReplaceText(startOffset, endOffset, QString());
}

void TRichEditAccessible::insertText(int offset, const QString& text) {
    View()->ReplaceText(offset, offset, text);
}

void TRichEditAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
    View()->ReplaceText(startOffset, endOffset, text);
}

} // namespace lirabo
