// The zoom of the reading view: its keys and Ctrl+wheel, its range, the place
// kept across it, and 100 % drawing exactly the unzoomed page.

#include "tests/support/TestDocuments.h"
#include "tests/view/ReadingViewSupport.h"
#include "view/TRichEdit.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextCharFormat>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>

namespace lirabo {
namespace {

class Zoom : public ::testing::Test {
public:
    void SetUp() override { test::ShowAsInTheWindow(view); }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::ControlModifier) {
        test::SendKey(view, key, mods);
    }
    void CtrlWheel(int delta) { test::SendWheel(view, delta, Qt::ControlModifier); }
    QImage Shot() {
        view.findChild<QLabel*>(QStringLiteral("ZoomNote"))->hide();
        view.clearFocus();
        return view.grab().toImage();
    }

    TRichEdit view;
};

TEST_F(Zoom, StepsByKeysAndCtrlWheelWithinItsRange) {
    view.SetDocument(test::PlainDocument(test::ChineseLikeText(50'000, 2)));
    QSignalSpy changed(&view, &TRichEdit::ZoomChanged);
    struct Case {
        const char* name;
        std::function<void(Zoom&)> act;
        int zoom;
    };
    const Case cases[] = {
        {"ctrl+=", [](Zoom& t) { t.Key(Qt::Key_Equal); }, 110},
        {"ctrl++", [](Zoom& t) { t.Key(Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier); },
         125},
        {"ctrl+wheel up", [](Zoom& t) { t.CtrlWheel(120); }, 150},
        {"half a notch does nothing yet", [](Zoom& t) { t.CtrlWheel(60); }, 150},
        {"the other half", [](Zoom& t) { t.CtrlWheel(60); }, 175},
        {"ctrl+-", [](Zoom& t) { t.Key(Qt::Key_Minus); }, 150},
        {"ctrl+wheel down", [](Zoom& t) { t.CtrlWheel(-240); }, 110},
        {"ctrl+0", [](Zoom& t) { t.Key(Qt::Key_0); }, 100},
        {"not past 400 %",
         [](Zoom& t) {
             for (int i = 0; i < 20; ++i)
                 t.Key(Qt::Key_Equal);
         },
         400},
        {"nor below 50 %",
         [](Zoom& t) {
             for (int i = 0; i < 20; ++i)
                 t.Key(Qt::Key_Minus);
         },
         50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.act(*this);
        EXPECT_EQ(view.Zoom(), c.zoom);
    }
    EXPECT_EQ(changed.count(), 29); // each step once, none past the ends
    auto* note = view.findChild<QLabel*>(QStringLiteral("ZoomNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), QStringLiteral("50%"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !note->isVisible(); }, 3000));

    // SetZoom, as the window restores it, clamps and shows nothing.
    view.SetZoom(1000);
    EXPECT_EQ(view.Zoom(), TRichEdit::kMaxZoom);
    view.SetZoom(-3);
    EXPECT_EQ(view.Zoom(), TRichEdit::kMinZoom);
    EXPECT_FALSE(note->isVisible());
}

TEST_F(Zoom, KeepsTheTopLinesFirstCharacterDeepInABookAndInRtf) {
    // Runs of other sizes in paragraphs that wrap at every zoom.
    auto rich = std::make_shared<TextDocument>();
    QString text;
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("第%1段正文，").arg(i, 3, 10, QChar(u'0')) +
                test::ChineseLikeText(200, static_cast<quint32>(i)).remove(u'\n') + u'\n';
    text.chop(1);
    rich->text = TextPieces(text);
    QTextCharFormat small;
    small.setFontPointSize(9);
    QTextCharFormat big;
    big.setFontPointSize(30);
    for (int i = 0; i < 400; ++i)
        rich->styles.Append({}, {{0, 6, small}, {6, 40, big}, {80, 30, small}});
    // A book of wrapped paragraphs, and one paragraph laid out in many pieces.
    const std::shared_ptr<const TextDocument> docs[] = {
        test::PlainDocument(test::ChineseLikeText(2'000'000, 7)),
        test::PlainDocument(test::ChineseLikeText(300'000, 3).remove(u'\n')), rich};
    for (const auto& doc : docs) {
        SCOPED_TRACE(doc->IsRich()                ? "rtf"
                     : doc->ParagraphCount() == 1 ? "one paragraph"
                                                  : "plain");
        view.SetZoom(100);
        view.SetDocument(doc);
        view.SetReadingPosition(static_cast<qint32>(doc->Size() * 6 / 10));
        const qint32 place = view.ReadingPosition();
        const QImage page = Shot();
        for (const int key :
             {Qt::Key_Equal, Qt::Key_Equal, Qt::Key_Equal, Qt::Key_Minus, Qt::Key_0, Qt::Key_Minus,
              Qt::Key_Minus, Qt::Key_Minus, Qt::Key_Equal, Qt::Key_0}) {
            Key(key);
            SCOPED_TRACE(view.Zoom());
            // The stored place never drifts, and it is where the top line begins.
            EXPECT_EQ(view.ReadingPosition(), place);
            EXPECT_EQ(view.LineBounds(place).first, place);
            EXPECT_EQ(view.CharacterRect(place)->top(), 0);
        }
        // Back at 100 %: the very page it was, pixel for pixel.
        EXPECT_EQ(Shot(), page);
    }
}

// Around the line start a zoom keeps: paging, the bar, the caret keys, clicks,
// the screen reader's lines and edits find the lines it made.
TEST_F(Zoom, EverythingFindsTheLinesAroundTheKeptLineStart) {
    const auto doc = test::PlainDocument(test::ChineseLikeText(300'000, 3).remove(u'\n'));
    view.SetDocument(doc);
    view.SetReadingPosition(150'000);
    const qint32 place = view.ReadingPosition();
    Key(Qt::Key_Equal);
    Key(Qt::Key_Equal);
    ASSERT_EQ(view.ReadingPosition(), place);
    const auto [start, end] = view.LineBounds(place);
    ASSERT_EQ(start, place);
    const qsizetype above = view.LineBounds(place - 1).first;
    ASSERT_EQ(view.LineBounds(place - 1).second, place);
    ASSERT_LT(place - above, end - start - 2) << "the line above ends short";

    EXPECT_EQ(view.verticalScrollBar()->value(), place);
    for (const int key : {Qt::Key_PageDown, Qt::Key_PageUp}) // Page Down, and back
        Key(key, Qt::NoModifier);
    EXPECT_EQ(view.ReadingPosition(), place);
    test::SendKey(view, Qt::Key_Up); // the caret at the top line's start goes up a line
    EXPECT_EQ(view.ReadingPosition(), above);
    EXPECT_EQ(view.CaretPosition(), above);
    test::SendKey(view, Qt::Key_Down);
    EXPECT_EQ(view.CaretPosition(), place);
    test::SendKey(view, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(view.SelectionStart(), place);
    EXPECT_EQ(view.SelectionEnd(), end);

    view.SetReadingPosition(place);
    const QRectF first = *view.CharacterRect(place);
    const QPointF at(first.left() + 2, first.center().y());
    QMouseEvent press(QEvent::MouseButtonPress, at, view.viewport()->mapToGlobal(at),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, view.viewport()->mapToGlobal(at),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &release);
    EXPECT_EQ(view.CaretPosition(), place);

    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&view)->textInterface();
    int from = -1;
    int to = -1;
    text->textAtOffset(static_cast<int>(place), QAccessible::LineBoundary, &from, &to);
    EXPECT_EQ(from, place);
    EXPECT_EQ(to, end);

    // Typing at the top line's start writes there; the line start stays.
    test::SendKey(view, Qt::Key_A, Qt::NoModifier, QStringLiteral("啊"));
    EXPECT_EQ(view.ReadingPosition(), place);
    EXPECT_EQ(view.Document().Mid(place, 2), QStringLiteral("啊") + doc->Mid(place, 1));

    // The text shown anew at the place (as more of it is counted): the same lines.
    view.SetDocument(doc);
    view.SetReadingPosition(place);
    EXPECT_EQ(view.ReadingPosition(), place);
    EXPECT_EQ(view.LineBounds(place).first, place);
}

TEST_F(Zoom, ScalesTextAndTheMouseFollows) {
    view.SetDocument(test::PlainDocument(test::ChineseLikeText(20'000, 4)));
    const QRectF plain = *view.CharacterRect(10);
    view.SetZoom(200);
    const QRectF zoomed = *view.CharacterRect(10);
    EXPECT_NEAR(zoomed.height(), 2 * plain.height(), 1);
    EXPECT_NEAR(zoomed.width(), 2 * plain.width(), 1);
    // The page is drawn scaled: the character's box holds text at its new place.
    const QImage shot = Shot();
    bool inked = false;
    const QRect box = zoomed.toAlignedRect();
    for (int y = box.top(); y < box.bottom() && !inked; ++y)
        for (int x = box.left(); x < box.right() && !inked; ++x)
            inked = qGray(shot.pixel(x, y)) < 100;
    EXPECT_TRUE(inked);
    // A click lands on the character drawn under it.
    for (const qsizetype offset : {qsizetype{10}, qsizetype{33}}) {
        const QRectF r = *view.CharacterRect(offset);
        const QPointF at(r.left() + 3, r.center().y());
        QMouseEvent press(QEvent::MouseButtonPress, at, view.viewport()->mapToGlobal(at),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &press);
        EXPECT_EQ(view.CaretPosition(), offset);
        EXPECT_EQ(view.OffsetAt(at), offset);
    }
}

} // namespace
} // namespace lirabo
