#pragma once
// Where the reader is, on the reading view's scroll bar: a short line in the
// groove at every chapter's start, and while the handle is dragged a tip
// beside it naming the chapter and the percentage ("第三章 夜雨 · 42%").
// The bar's value is the reading position in characters (TRichEdit).

#include "document/TextHeadings.h"

#include <QObject>
#include <memory>

class QScrollBar;
class QWidget;

namespace lirabo {

// What the tip says for the place `top` in a text of `size` characters.
QString PlaceTip(const Headings& headings, qint64 top, qint64 size);

class ChapterMarks : public QObject {
    Q_OBJECT
public:
    explicit ChapterMarks(QScrollBar* bar);

    // The headings of a text of `size` characters; null for none.
    void SetHeadings(std::shared_ptr<const Headings> headings, qint64 size);
    // The tip shown while dragging, empty when none is.
    [[nodiscard]] QString Tip() const { return tip_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Paint();
    void Dragged(int value);

    QScrollBar* bar_;
    QWidget* overlay_;
    std::shared_ptr<const Headings> headings_;
    qint64 size_ = 0;
    QString tip_;
};

} // namespace lirabo
