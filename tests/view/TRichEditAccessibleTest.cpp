// The reading view as a screen reader sees it through Qt's accessibility
// interfaces, on a 10 MB document.
#include "tests/support/TestDocuments.h"
#include "tests/view/ReadingViewSupport.h"
#include "view/TRichEdit.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace lirabo {
namespace {

const std::shared_ptr<const TextDocument>& TenMegabytes() {
    static const auto doc = test::PlainDocument(test::ChineseLikeText(5'000'000, 21));
    return doc;
}

class AccessibleView : public ::testing::Test {
public:
    void SetUp() override {
        test::ShowAsInTheWindow(view);
        view.SetDocument(TenMegabytes());
        a = QAccessible::queryAccessibleInterface(&view);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(a->textInterface(), nullptr);
        ASSERT_NE(a->editableTextInterface(), nullptr);
        text = a->textInterface();
    }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& t = {}) {
        test::SendKey(view, key, mods, t);
    }
    int Offset(double fraction) const {
        return static_cast<int>(static_cast<double>(TenMegabytes()->Size()) * fraction);
    }

    TRichEdit view;
    QAccessibleInterface* a = nullptr;
    QAccessibleTextInterface* text = nullptr;
};

TEST_F(AccessibleView, ReadsTheTextByRangesLinesWordsAndCharacters) {
    const QString all = TenMegabytes()->Text();
    EXPECT_EQ(a->role(), QAccessible::EditableText);
    EXPECT_TRUE(a->state().editable);
    EXPECT_TRUE(a->state().multiLine);
    EXPECT_EQ(text->characterCount(), all.size());
    EXPECT_TRUE(a->text(QAccessible::Value).isEmpty()) << "never the whole text at once";

    view.SetReadingPosition(Offset(0.6));
    const int top = view.ReadingPosition();
    EXPECT_EQ(text->cursorPosition(), top);
    int start = -1, end = -1;
    const QString line = text->textAtOffset(top, QAccessible::LineBoundary, &start, &end);
    EXPECT_EQ(start, top);
    EXPECT_GT(end, top + 10);
    EXPECT_EQ(line, all.mid(start, end - start));
    EXPECT_EQ(text->text(top, top + 30), all.mid(top, 30));

    int nextStart = -1, nextEnd = -1;
    text->textAfterOffset(top, QAccessible::LineBoundary, &nextStart, &nextEnd);
    EXPECT_EQ(nextStart, end);
    int prevStart = -1, prevEnd = -1;
    text->textBeforeOffset(top, QAccessible::LineBoundary, &prevStart, &prevEnd);
    EXPECT_EQ(prevEnd, top);
    EXPECT_LT(prevStart, top);

    const struct {
        QAccessible::TextBoundaryType type;
        const char* name;
    } units[] = {{QAccessible::CharBoundary, "char"},
                 {QAccessible::WordBoundary, "word"},
                 {QAccessible::SentenceBoundary, "sentence"},
                 {QAccessible::ParagraphBoundary, "paragraph"}};
    for (const auto& u : units) {
        SCOPED_TRACE(u.name);
        const int at = top + 7;
        const QString got = text->textAtOffset(at, u.type, &start, &end);
        EXPECT_LE(start, at);
        EXPECT_GT(end, at);
        EXPECT_EQ(got, all.mid(start, end - start));
        if (u.type == QAccessible::CharBoundary) {
            EXPECT_EQ(end - start, 1);
        }
    }

    // Page Down moves the caret with the page; the line at the caret is the new top line.
    Key(Qt::Key_PageDown);
    const int after = view.ReadingPosition();
    EXPECT_GT(after, top);
    EXPECT_EQ(text->cursorPosition(), after);
    text->textAtOffset(after, QAccessible::LineBoundary, &start, &end);
    EXPECT_EQ(start, after);
    EXPECT_FALSE(text->characterRect(after).isEmpty()) << "on the page";
    EXPECT_TRUE(text->characterRect(Offset(0.1)).isEmpty()) << "off the page";
}

TEST_F(AccessibleView, SelectionsAndEditsGoThroughTheView) {
    view.SetReadingPosition(1000);
    const int top = view.ReadingPosition();
    for (int i = 0; i < 3; ++i)
        Key(Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_EQ(text->selectionCount(), 1);
    int start = -1, end = -1;
    text->selection(0, &start, &end);
    EXPECT_EQ(start, top);
    EXPECT_EQ(end, top + 3);

    text->setSelection(0, top + 10, top + 20);
    EXPECT_EQ(view.SelectedText(), TenMegabytes()->Mid(top + 10, 10));
    text->removeSelection(0);
    EXPECT_EQ(text->selectionCount(), 0);

    a->editableTextInterface()->insertText(top, QStringLiteral("读"));
    EXPECT_EQ(view.Document().Mid(top, 2), QStringLiteral("读") + TenMegabytes()->At(top));
    a->editableTextInterface()->replaceText(top, top + 1, QStringLiteral("书"));
    EXPECT_EQ(view.Document().At(top), u'书');
    Key(Qt::Key_Z, Qt::ControlModifier);
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(view.Document().Size(), TenMegabytes()->Size());
    EXPECT_EQ(view.Document().Mid(top, 50), TenMegabytes()->Mid(top, 50));
}

// The view's interfaces as a screen reader walks them: the view alone is focused
// (its viewport takes the view as focus proxy, and must not claim it too).
TEST(AccessibleFocus, OnlyTheViewHasTheFocus) {
    TRichEdit view;
    view.resize(600, 400);
    view.show();
    view.activateWindow();
    view.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->state().focused);
    std::vector<QAccessibleInterface*> pending;
    for (int i = 0; i < a->childCount(); ++i)
        pending.push_back(a->child(i));
    int children = 0;
    while (!pending.empty()) {
        QAccessibleInterface* c = pending.back();
        pending.pop_back();
        if (c == nullptr)
            continue;
        ++children;
        EXPECT_FALSE(c->state().focused)
            << c->text(QAccessible::Name).toStdString() << " role " << c->role();
        for (int i = 0; i < c->childCount(); ++i)
            pending.push_back(c->child(i));
    }
    EXPECT_GT(children, 0) << "the viewport at least";
}

TEST(EmptyHint, DrawnInTheMiddleButNeverText) {
    TRichEdit view;
    view.resize(600, 400);
    view.show();
    view.SetColor(Qt::white);
    view.SetFontColor(Qt::black);
    const QImage blank = view.viewport()->grab().toImage();
    view.SetEmptyHint(QStringLiteral("把文档拖到这里，或按 Ctrl+O 打开"));
    ASSERT_TRUE(view.ShowsEmptyHint());
    const QImage hinted = view.viewport()->grab().toImage();
    // Only the middle band of the view is drawn on.
    int top = hinted.height(), bottom = -1;
    for (int y = 0; y < hinted.height(); ++y) {
        for (int x = 0; x < hinted.width(); ++x) {
            if (hinted.pixel(x, y) != blank.pixel(x, y)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    ASSERT_GE(bottom, top) << "the hint is drawn";
    EXPECT_LT(std::abs((top + bottom) / 2 - hinted.height() / 2), 10);

    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&view);
    EXPECT_EQ(a->textInterface()->characterCount(), 0);
    view.SelectAll();
    EXPECT_TRUE(view.SelectedText().isEmpty());

    // Typing into the empty view, or an empty document shown, takes the hint away.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("读"));
    QApplication::sendEvent(&view, &press);
    EXPECT_FALSE(view.ShowsEmptyHint());
    view.Clear();
    EXPECT_TRUE(view.ShowsEmptyHint());
    view.SetDocument(TextDocument());
    EXPECT_FALSE(view.ShowsEmptyHint());
}

} // namespace
} // namespace lirabo
