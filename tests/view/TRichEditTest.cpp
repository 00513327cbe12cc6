#include "view/TRichEdit.h"

#include "document/DocumentLoader.h"
#include "layout/ColorContrast.h"
#include "layout/ReadingLayout.h"
#include "tests/support/TestDocuments.h"
#include "tests/view/ReadingViewSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>

namespace lirabo {
namespace {

const std::shared_ptr<const TextDocument>& Novel() {
    static const auto doc = test::PlainDocument(test::ChineseLikeText(2'000'000, 11));
    return doc;
}

using test::ReadingFont;

class ReadingView : public ::testing::Test {
public:
    void SetUp() override { Prepare(view); }

    static void Prepare(TRichEdit& v) { test::ShowAsInTheWindow(v); }

    // The view's pixels without the caret (which blinks and only shows with focus).
    static QImage Shot(TRichEdit& v) {
        v.clearFocus();
        return v.grab().toImage();
    }

    // An independent layout at the view's current width and font.
    std::unique_ptr<ReadingLayout> Mirror() const {
        auto l = std::make_unique<ReadingLayout>();
        l->SetFont(view.font());
        l->SetPaintDevice(view.viewport());
        l->SetWidth(view.viewport()->width() - 2 * TRichEdit::kSideMargin);
        l->SetDocument(&view.Document());
        return l;
    }
    qreal Height() const { return view.viewport()->height(); }

    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
        test::SendKey(view, key, mods, text, true);
    }
    void Keys(int key, int times) {
        for (int i = 0; i < times; ++i)
            Key(key);
    }
    void Type(const QString& text) {
        for (QChar c : text)
            Key(Qt::Key_unknown, Qt::NoModifier, QString(c));
    }
    void Wheel(int delta) { test::SendWheel(view, delta); }
    void DragBarTo(int value) {
        QScrollBar* bar = view.verticalScrollBar();
        bar->setSliderDown(true);
        bar->setSliderPosition(value);
        bar->setSliderDown(false);
    }

    TRichEdit view;
};

qint32 At(double fraction) {
    return static_cast<qint32>(static_cast<double>(Novel()->Size()) * fraction);
}

TEST_F(ReadingView, RestoresTheSamePageAfterAnyScrolling) {
    struct Case {
        const char* name;
        std::function<void(ReadingView&)> scroll;
    };
    const Case cases[] = {
        {"wheel", [](ReadingView& t) { t.Wheel(-5 * 120); }},
        {"wheel up", [](ReadingView& t) { t.Wheel(7 * 120); }},
        {"down keys", [](ReadingView& t) { t.Keys(Qt::Key_Down, 40); }},
        {"page down", [](ReadingView& t) { t.Keys(Qt::Key_PageDown, 4); }},
        {"page up", [](ReadingView& t) { t.Keys(Qt::Key_PageUp, 3); }},
        {"bar drag", [](ReadingView& t) { t.DragBarTo(At(0.93) + 5); }},
        {"bar arrows",
         [](ReadingView& t) {
             for (int i = 0; i < 4; ++i)
                 t.view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
             t.view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
         }},
        {"ctrl+end, page up",
         [](ReadingView& t) {
             t.Key(Qt::Key_End, Qt::ControlModifier);
             t.Key(Qt::Key_PageUp);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.SetDocument(Novel());
        view.SetReadingPosition(At(0.9));
        const qint32 start = view.ReadingPosition();
        c.scroll(*this);
        const qint32 pos = view.ReadingPosition();
        EXPECT_NE(pos, start);
        EXPECT_EQ(Mirror()->LineStart(Mirror()->LineAt(pos)), pos) << "the top is a line start";
        if (pos <= view.verticalScrollBar()->maximum()) {
            EXPECT_EQ(view.verticalScrollBar()->value(), pos);
        }
        const QImage before = Shot(view);

        view.SetReadingPosition(1234);
        view.SetReadingPosition(pos);
        EXPECT_EQ(view.ReadingPosition(), pos);
        EXPECT_EQ(Shot(view), before);
    }
}

TEST_F(ReadingView, WheelScrollsThreeLinesPerNotch) {
    view.SetDocument(Novel());
    view.SetReadingPosition(At(0.9));
    auto mirror = Mirror();
    LinePos top = mirror->LineAt(view.ReadingPosition());

    Wheel(-120);
    mirror->MoveLines(top, 3);
    EXPECT_EQ(view.ReadingPosition(), mirror->LineStart(top));
    Wheel(2 * 120);
    mirror->MoveLines(top, -6);
    EXPECT_EQ(view.ReadingPosition(), mirror->LineStart(top));
    Wheel(-60); // half notches add up
    EXPECT_EQ(view.ReadingPosition(), mirror->LineStart(top));
    Wheel(-60);
    mirror->MoveLines(top, 3);
    EXPECT_EQ(view.ReadingPosition(), mirror->LineStart(top));

    // Down stops at the last page.
    view.SetReadingPosition(static_cast<qint32>(Novel()->Size() - 2000));
    for (int i = 0; i < 20; ++i)
        Wheel(-120);
    EXPECT_EQ(view.ReadingPosition(), mirror->LineStart(mirror->LastPageTop(Height())));
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
}

TEST_F(ReadingView, RestoringBeforeShowAndResizeLandsOnTheSamePage) {
    view.SetDocument(Novel());
    view.SetReadingPosition(At(0.9) + 17); // inside a line: the line's start becomes the top
    const qint32 saved = view.ReadingPosition();
    EXPECT_LE(saved, At(0.9) + 17);
    const QImage page = Shot(view);

    TRichEdit restored;
    restored.SetDocument(Novel());
    restored.SetReadingPosition(saved);
    Prepare(restored); // font, size and show come after
    EXPECT_EQ(restored.ReadingPosition(), saved);
    EXPECT_EQ(Shot(restored), page);
}

TEST_F(ReadingView, ResizesAndFontChangesKeepTheTopText) {
    struct Case {
        const char* name;
        std::function<void(TRichEdit&)> change;
    };
    const Case cases[] = {
        {"narrower", [](TRichEdit& v) { v.resize(700, 670); }},
        {"taller", [](TRichEdit& v) { v.resize(990, 900); }},
        {"smaller", [](TRichEdit& v) { v.resize(300, 200); }},
        {"bigger font", [](TRichEdit& v) { v.setFont(ReadingFont(24)); }},
        {"smaller font", [](TRichEdit& v) { v.setFont(ReadingFont(12)); }},
    };
    view.SetDocument(Novel());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.SetReadingPosition(At(0.45));
        Keys(Qt::Key_PageDown, 2);
        const qint32 saved = view.ReadingPosition();
        c.change(view);
        const qint32 shifted = view.ReadingPosition();
        EXPECT_LE(shifted, saved);
        EXPECT_EQ(Mirror()->LineStart(Mirror()->LineAt(saved)), shifted);
        Prepare(view);
        EXPECT_EQ(view.ReadingPosition(), saved);
    }
}

TEST_F(ReadingView, PageDownThenPageUpComesBack) {
    view.SetDocument(Novel());
    for (const double at : {0.0, 0.5, 0.9}) {
        view.SetReadingPosition(At(at));
        const qint32 saved = view.ReadingPosition();
        auto mirror = Mirror();
        Key(Qt::Key_PageDown);
        const LinePos next = mirror->PageDown(mirror->LineAt(saved), Height());
        EXPECT_EQ(view.ReadingPosition(), mirror->LineStart(next));
        EXPECT_EQ(view.CaretPosition(), view.ReadingPosition()) << "the caret moves along";
        Keys(Qt::Key_PageDown, 2);
        Keys(Qt::Key_PageUp, 3);
        EXPECT_EQ(view.ReadingPosition(), saved) << "at " << at;
    }
    Key(Qt::Key_PageUp);
    Key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(view.ReadingPosition(), 0);
    Key(Qt::Key_PageUp);
    EXPECT_EQ(view.ReadingPosition(), 0);
    EXPECT_EQ(view.CaretPosition(), 0);
}

TEST_F(ReadingView, CaretKeysScrollToKeepTheCaretInView) {
    view.SetDocument(Novel());
    view.SetReadingPosition(At(0.6));
    auto mirror = Mirror();
    const LinePos top = mirror->LineAt(view.ReadingPosition());
    int onPage = 0;
    for (LinePos p = top; p != mirror->PageDown(top, Height()); mirror->NextLine(p))
        ++onPage;
    ASSERT_GT(onPage, 10);

    Keys(Qt::Key_Down, onPage - 1); // to the last wholly visible line: no scrolling
    EXPECT_EQ(view.ReadingPosition(), mirror->LineStart(top));
    Keys(Qt::Key_Down, 2);
    LinePos expected = top;
    mirror->MoveLines(expected, 2);
    EXPECT_EQ(view.ReadingPosition(), mirror->LineStart(expected));
    Keys(Qt::Key_Up, onPage + 1); // back to the first line, now above the top
    mirror->MoveLines(expected, -2);
    EXPECT_EQ(view.ReadingPosition(), mirror->LineStart(expected));
    EXPECT_EQ(view.CaretPosition(), view.ReadingPosition());
}

TEST_F(ReadingView, HugeSingleParagraph) {
    const auto doc = test::PlainDocument(test::ChineseLikeText(1'500'000, 4).remove(u'\n'));
    view.SetDocument(doc);
    EXPECT_TRUE(view.verticalScrollBar()->isVisible());
    const qint32 middle = static_cast<qint32>(doc->Size() / 2);
    view.SetReadingPosition(middle);
    const qint32 saved = view.ReadingPosition();
    EXPECT_LE(saved, middle);
    EXPECT_GT(saved, middle - 200);
    Keys(Qt::Key_PageDown, 12); // across several pieces
    EXPECT_GT(view.ReadingPosition(), saved + 4096);
    Keys(Qt::Key_PageUp, 12);
    EXPECT_EQ(view.ReadingPosition(), saved);

    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(view.CaretPosition(), doc->Size());
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    EXPECT_GT(view.ReadingPosition(), doc->Size() - 3000);
}

// A huge last paragraph's last page is found from its last stretch alone: the
// scroll bar reaches to it as the document opens, and scrolling stops there.
TEST_F(ReadingView, AHugeLastParagraphsLastPageIsKnownAtOnce) {
    const auto doc = test::PlainDocument(test::ChineseLikeText(1'500'000, 9).remove(u'\n'));
    view.SetDocument(doc);
    QScrollBar* bar = view.verticalScrollBar();
    EXPECT_TRUE(bar->isVisible());
    const qsizetype lastPage = Mirror()->LineStart(Mirror()->LastPageTop(Height()));
    EXPECT_EQ(bar->maximum(), lastPage);

    for (const auto& scroll :
         std::vector<std::function<void()>>{[&] { Keys(Qt::Key_PageDown, 20); },
                                            [&] {
                                                for (int i = 0; i < 200; ++i)
                                                    Wheel(-120);
                                            }}) {
        view.SetReadingPosition(static_cast<qint32>(lastPage - 3 * 4096));
        scroll();
        EXPECT_EQ(view.ReadingPosition(), lastPage);
        EXPECT_EQ(bar->value(), lastPage);
        view.SetDocument(doc);
    }
    bar->setValue(bar->maximum());
    EXPECT_EQ(view.ReadingPosition(), lastPage);
}

TEST_F(ReadingView, ScrollBarOnlyWhileTheTextIsTaller) {
    struct Case {
        const char* name;
        std::shared_ptr<const TextDocument> doc;
        bool bar;
    };
    const Case cases[] = {
        {"short", test::PlainDocument(QStringLiteral("一段文字\n\n又一段")), false},
        {"novel", Novel(), true},
        {"empty", nullptr, false},
        {"twenty lines", test::PlainDocument(QString(19, u'\n')), false},
        {"sixty lines", test::PlainDocument(QString(59, u'\n')), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.SetDocument(c.doc);
        EXPECT_EQ(view.verticalScrollBar()->isVisible(), c.bar);
        EXPECT_EQ(view.verticalScrollBar()->maximum() > 0, c.bar);
    }
    view.SetDocument(Novel());
    view.SetReadingPosition(At(0.3));
    EXPECT_EQ(view.verticalScrollBar()->value(), view.ReadingPosition());
    view.Clear();
    EXPECT_FALSE(view.verticalScrollBar()->isVisible());
    EXPECT_EQ(view.ReadingPosition(), 0);
    EXPECT_TRUE(view.Document().text.IsEmpty());
}

int CountNear(const QImage& image, const QColor& color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) +
                    std::abs(c.blue() - color.blue()) <
                40)
                ++n;
        }
    }
    return n;
}

TEST_F(ReadingView, RunsTooCloseToTheBackgroundUseTheFontColour) {
    auto doc = std::make_shared<TextDocument>();
    doc->text =
        lirabo::TextPieces(QStringLiteral("夜间模式下的黑色文字应当看得见。\n默认颜色的文字。"));
    const auto setRunColour = [&](const QColor& c) {
        QTextCharFormat f;
        f.setForeground(c);
        doc->styles = lirabo::ParagraphStyles();
        doc->styles.Append({}, {{0, 16, f}});
        doc->styles.Append();
    };
    const QColor black(Qt::black), white(Qt::white), red(Qt::red), blue(Qt::blue);
    struct Case {
        QColor run, background, font, drawn, absent;
    };
    const Case cases[] = {
        {black, black, white, white, red},                // invisible: font colour
        {QColor(0x33, 0x33, 0x33), black, red, red, red}, // ratio 1.7 (second paragraph: red too)
        {black, white, blue, black, QColor()},            // fine: its own colour
        {red, black, white, red, QColor()},               // ratio 5.3: its own colour
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.run.name().toStdString() + " on " + c.background.name().toStdString());
        setRunColour(c.run);
        view.SetDocument(doc);
        view.SetColor(c.background);
        view.SetFontColor(c.font);
        EXPECT_EQ(view.Color(), c.background);
        EXPECT_EQ(view.FontColor(), c.font);
        const QImage shot = Shot(view);
        EXPECT_GT(CountNear(shot, c.drawn), 50);
        if (c.run == c.drawn) {
            EXPECT_GT(CountNear(shot, c.font), 20) << "the second paragraph";
        }
    }
    // The rule is applied when painting: back on white, black is black again.
    setRunColour(black);
    view.SetDocument(doc);
    view.SetColor(black);
    view.SetFontColor(blue);
    const int blueAtNight = CountNear(Shot(view), blue);
    view.SetColor(white);
    const QImage day = Shot(view);
    EXPECT_GT(CountNear(day, black), 50);
    EXPECT_LT(CountNear(day, blue), blueAtNight / 2) << "only the second paragraph is blue";
    EXPECT_EQ(view.Document().styles.FormatRanges(0)[0].format.foreground().color(), black);
}

TEST_F(ReadingView, TheCaretFollowsTheReadingSoTypingNeverScrollsBack) {
    struct Case {
        const char* name;
        std::function<void(ReadingView&)> scroll;
    };
    const Case cases[] = {
        {"wheel", [](ReadingView& t) { t.Wheel(-40 * 120); }},
        {"wheel over the bar",
         [](ReadingView& t) {
             const QPointF at(5, 100);
             QScrollBar* bar = t.view.verticalScrollBar();
             QWheelEvent ev(at, bar->mapToGlobal(at), QPoint(), QPoint(0, 12 * 120), Qt::NoButton,
                            Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(bar, &ev);
         }},
        {"click in the bar's trough",
         [](ReadingView& t) {
             QScrollBar* bar = t.view.verticalScrollBar();
             const QPointF at(bar->width() / 2.0, bar->height() * 0.9);
             for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                 QMouseEvent ev(type, at, bar->mapToGlobal(at), Qt::LeftButton,
                                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                Qt::NoModifier);
                 QApplication::sendEvent(bar, &ev);
             }
         }},
        {"bar drag", [](ReadingView& t) { t.DragBarTo(At(0.2)); }},
        {"ctrl+down",
         [](ReadingView& t) {
             for (int i = 0; i < 30; ++i)
                 t.Key(Qt::Key_Down, Qt::ControlModifier);
         }},
    };
    struct Typed {
        const char* name;
        int key;
        QString text;
    };
    const Typed typed[] = {
        {"a letter", Qt::Key_A, QStringLiteral("a")},
        {"space", Qt::Key_Space, QStringLiteral(" ")},
        {"return", Qt::Key_Return, QStringLiteral("\r")},
    };
    for (const auto& c : cases) {
        for (const auto& k : typed) {
            SCOPED_TRACE(std::string(c.name) + ", then " + k.name);
            view.SetDocument(Novel());
            view.setFocus();
            view.SetReadingPosition(At(0.5));
            Key(Qt::Key_Right); // the reader placed the caret
            c.scroll(*this);
            const qint32 pos = view.ReadingPosition();
            ASSERT_GT(std::abs(pos - At(0.5)), 500);
            EXPECT_EQ(view.CaretPosition(), pos) << "the caret is the top line's start";
            const QString typedChar = k.key == Qt::Key_Return ? QStringLiteral("\n") : k.text;
            Key(k.key, Qt::NoModifier, k.text);
            // The top line is the same text (a space or a line break may join the line above).
            const qint32 now = view.ReadingPosition();
            EXPECT_TRUE(now == pos || now == pos + 1) << now - pos;
            EXPECT_EQ(view.Document().Mid(now, 40),
                      (now == pos ? typedChar : QString()) + Novel()->Mid(pos, 40 - (now == pos)));
            EXPECT_EQ(view.Document().Mid(pos, 1), typedChar);
        }
    }
    // A caret still on the page stays where the reader put it.
    view.SetDocument(Novel());
    view.SetReadingPosition(At(0.5));
    Keys(Qt::Key_Down, 5);
    const qint32 caret = view.CaretPosition();
    Wheel(-120);
    EXPECT_EQ(view.CaretPosition(), caret);
}

TEST_F(ReadingView, APlacePastTheEndShowsTheLastPage) {
    const auto shortened = test::PlainDocument(test::ChineseLikeText(8000, 3));
    for (const qint32 stored : {6'500'000, static_cast<qint32>(shortened->Size())}) {
        SCOPED_TRACE(stored);
        view.SetDocument(shortened);
        view.SetReadingPosition(stored);
        const qsizetype lastPage = Mirror()->LineStart(Mirror()->LastPageTop(Height()));
        EXPECT_EQ(view.ReadingPosition(), lastPage);
        EXPECT_GT(lastPage, 0);
        EXPECT_EQ(view.CaretPosition(), lastPage);
        EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
        Key(Qt::Key_PageUp);
        EXPECT_LT(view.ReadingPosition(), lastPage) << "Page Up moves at once";
    }
}

// A picture is decoded when it first comes on screen: a document opens at its
// place without decoding the pictures it does not show.
TEST_F(ReadingView, PicturesAreDecodedWhenTheyComeOnScreen) {
    const QByteArray png = test::EncodedImage(60, 30, Qt::red, "PNG");
    QByteArray rtf = "{\\rtf1 ";
    for (int i = 0; i < 300; ++i)
        rtf += "\\u27573?\\u33853? " + QByteArray::number(i) + "\\par ";
    rtf += "{\\pict\\pngblip " + png.toHex() + "}}";
    const auto doc = std::make_shared<TextDocument>(LoadDocument(rtf));
    const DocumentPicture* picture = doc->styles.Picture(300);
    ASSERT_NE(picture, nullptr);
    view.SetDocument(doc);
    Shot(view);
    EXPECT_FALSE(picture->IsDecoded());
    Key(Qt::Key_End, Qt::ControlModifier);
    const QImage shot = Shot(view);
    EXPECT_TRUE(picture->IsDecoded());
    EXPECT_GT(CountNear(shot, Qt::red), 60 * 30 / 2);
}

// Every run of a paragraph, whatever runs precede it, is drawn in a colour that
// contrasts with what it is drawn on: its highlight, or the view's background.
TEST_F(ReadingView, EveryRunStaysLegibleDayAndNight) {
    // Colours: 1 black, 2 dark grey, 3 yellow, 4 dark blue, 5 white, 6 light grey.
    const QByteArray rtf =
        "{\\rtf1{\\colortbl;\\red0\\green0\\blue0;\\red51\\green51\\blue51;"
        "\\red255\\green255\\blue0;"
        "\\red0\\green0\\blue128;\\red255\\green255\\blue255;\\red200\\green200\\blue200;}"
        "\\cf1 aaa{\\b bbb}ccc{\\b ddd}eee{\\i fff}ggg\\cf2 hhh\\cf0 iii"
        "{\\highlight3 jjj}{\\cf1\\highlight3 kkk}{\\highlight4 lll}{\\cf5\\highlight6 mmm}"
        "{\\cf5 nnn}{\\cf1\\highlight4 ooo}}";
    const auto doc = std::make_shared<TextDocument>(LoadDocument(rtf));
    ASSERT_TRUE(doc->IsRich());
    view.SetDocument(doc);
    const auto mirror = Mirror();
    const auto piece = mirror->Piece(0, 0);
    ASSERT_TRUE(piece->layout);
    const QTextLine line = piece->layout->lineAt(0);
    const QColor night(Qt::black), nightFont(0xF0, 0xF0, 0xF0), day(0xFF, 0xFF, 0xE1);
    for (const auto& [background, font] :
         {std::pair{night, nightFont}, std::pair{day, QColor(Qt::black)}}) {
        view.SetColor(background);
        view.SetFontColor(font);
        const QImage shot = Shot(view);
        for (const auto& run : doc->styles.FormatRanges(0)) {
            const QString text = doc->Mid(run.start, run.length);
            SCOPED_TRACE(text.toStdString() + " on " + background.name().toStdString());
            const QBrush highlight = run.format.background();
            const QColor under = highlight.style() != Qt::NoBrush ? highlight.color() : background;
            const int x0 = TRichEdit::kSideMargin + int(line.cursorToX(run.start)) + 1;
            const int x1 = TRichEdit::kSideMargin + int(line.cursorToX(run.start + run.length)) - 1;
            double best = 1;
            for (int y = int(line.y()); y < int(line.y() + line.height()); ++y) {
                for (int x = x0; x < x1; ++x)
                    best = std::max(best, ContrastRatio(shot.pixelColor(x, y), under));
            }
            EXPECT_GE(best, 3.0);
        }
    }
}

TEST_F(ReadingView, TypingEditsAPrivateCopy) {
    const auto doc = test::PlainDocument(QStringLiteral("第一段\n第二段"));
    view.SetDocument(doc);
    view.setFocus();
    Type(QStringLiteral("你好"));
    EXPECT_EQ(view.Document().Text(), QStringLiteral("你好第一段\n第二段"));
    EXPECT_EQ(doc->Text(), QStringLiteral("第一段\n第二段")) << "the shown document is copied";
    EXPECT_EQ(view.CaretPosition(), 2);

    Key(Qt::Key_Return);
    EXPECT_EQ(view.Document().ParagraphCount(), 3u);
    EXPECT_EQ(view.CaretPosition(), 3);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(view.Document().Text(), QStringLiteral("你好第一段\n第二段"));
    Key(Qt::Key_B, Qt::ControlModifier, QStringLiteral("\x02"));
    Key(Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    EXPECT_EQ(view.Document().Text(), QStringLiteral("你好第一段\n第二段"));

    Key(Qt::Key_End);
    EXPECT_EQ(view.CaretPosition(), 5);
    Key(Qt::Key_Right);
    EXPECT_EQ(view.CaretPosition(), 6);
    Key(Qt::Key_Left);
    Key(Qt::Key_Delete); // merges the paragraphs
    EXPECT_EQ(view.Document().Text(), QStringLiteral("你好第一段第二段"));
    Key(Qt::Key_Home);
    EXPECT_EQ(view.CaretPosition(), 0);
    EXPECT_EQ(view.ReadingPosition(), 0);

    view.SetDocument(doc); // a new document drops the edits
    EXPECT_EQ(view.Document().Text(), doc->Text());
    EXPECT_EQ(view.CaretPosition(), 0);
}

QString ClipboardText() {
    return QGuiApplication::clipboard()->text();
}

TEST_F(ReadingView, KeysSelectAndCopy) {
    struct Press {
        int key;
        Qt::KeyboardModifiers mods = Qt::ShiftModifier;
    };
    struct Case {
        const char* name;
        std::vector<Press> keys;
        qsizetype start, end;
        QString copied;
    };
    const auto ctrl = Qt::ControlModifier;
    const auto ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const Case cases[] = {
        {"shift+right",
         {{Qt::Key_Right}, {Qt::Key_Right}, {Qt::Key_Right}},
         0,
         3,
         QStringLiteral("第一段")},
        {"shift+end", {{Qt::Key_End}}, 0, 5, QStringLiteral("第一段文字")},
        {"shift+down", {{Qt::Key_Down}}, 0, 6, QStringLiteral("第一段文字\n")},
        {"back with shift+left",
         {{Qt::Key_End}, {Qt::Key_Left}, {Qt::Key_Left}},
         0,
         3,
         QStringLiteral("第一段")},
        {"ctrl+shift+end", {{Qt::Key_End, ctrlShift}}, 0, 9, QStringLiteral("第一段文字\n第二段")},
        {"shift+page down", {{Qt::Key_PageDown}}, 0, 9, QStringLiteral("第一段文字\n第二段")},
        {"ctrl+a", {{Qt::Key_A, ctrl}}, 0, 9, QStringLiteral("第一段文字\n第二段")},
        {"from the end: shift+home",
         {{Qt::Key_End, ctrl}, {Qt::Key_Home}},
         6,
         9,
         QStringLiteral("第二段")},
        {"a plain move drops it", {{Qt::Key_Right}, {Qt::Key_Right, Qt::NoModifier}}, 2, 2, {}},
    };
    const auto doc = test::PlainDocument(QStringLiteral("第一段文字\n第二段"));
    for (const auto& c : cases) {
        for (const int copyKey : {Qt::Key_C, Qt::Key_Insert}) {
            SCOPED_TRACE(std::string(c.name) + (copyKey == Qt::Key_C ? " ctrl+c" : " ctrl+ins"));
            view.SetDocument(doc);
            QGuiApplication::clipboard()->setText(QStringLiteral("old"));
            for (const auto& k : c.keys)
                Key(k.key, k.mods);
            EXPECT_EQ(view.SelectionStart(), c.start);
            EXPECT_EQ(view.SelectionEnd(), c.end);
            EXPECT_EQ(view.SelectedText(), c.copied);
            Key(copyKey, Qt::ControlModifier);
            EXPECT_EQ(ClipboardText(), c.copied.isEmpty() ? QStringLiteral("old") : c.copied);
        }
    }
}

TEST_F(ReadingView, CopyFromRtfCarriesItsFormatsAsRichText) {
    auto doc = std::make_shared<TextDocument>();
    doc->text = lirabo::TextPieces(QStringLiteral("甲乙<丙>\n丁"));
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    doc->styles.Append({}, {{1, 2, bold}});
    doc->styles.Append();
    view.SetDocument(doc);
    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_C, Qt::ControlModifier);
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied->hasHtml());
    EXPECT_EQ(copied->text(), doc->Text());
    EXPECT_TRUE(copied->html().contains(
        QStringLiteral("甲<span style=\"font-weight:bold;\">乙&lt;</span>丙&gt;</p><p>丁")))
        << copied->html().toStdString();

    view.SetDocument(test::PlainDocument(QStringLiteral("plain")));
    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasHtml());
}

TEST_F(ReadingView, SelectingKeysThatScrollExtendFromTheCaret) {
    using Press = std::pair<Qt::Key, Qt::KeyboardModifiers>;
    const Press presses[] = {{Qt::Key_PageDown, Qt::ShiftModifier},
                             {Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier},
                             {Qt::Key_PageUp, Qt::ShiftModifier}};
    for (const auto& [key, mods] : presses) {
        SCOPED_TRACE(key);
        view.SetDocument(Novel());
        view.SetReadingPosition(At(0.5));
        const qint32 caret = view.CaretPosition();
        Key(key, mods);
        EXPECT_NE(view.CaretPosition(), caret);
        EXPECT_EQ(view.SelectionStart(), std::min(caret, view.CaretPosition()));
        EXPECT_EQ(view.SelectionEnd(), std::max(caret, view.CaretPosition()));
    }
}

// Every line with text is drawn: its band of the view holds the font's colour.
// A paragraph that ends in a line break (RTF's \line) was once left out whole.
TEST_F(ReadingView, ParagraphsEndingInALineBreakAreDrawn) {
    const char* sources[] = {
        "{\\rtf1\\ansi first para\\par second ends with line\\line\\par third para\\par}",
        // as a program listing written to RTF: every line but the last ends in \line
        "{\\rtf1\\ansi\\f0 int main()\\line \\{\\line return 0;\\line \\}\\line\\par}",
    };
    for (const char* source : sources) {
        SCOPED_TRACE(source);
        view.SetDocument(LoadDocument(QByteArrayView(source)));
        view.SetColor(Qt::white);
        view.SetFontColor(Qt::black);
        const QImage shot = Shot(view);
        const auto mirror = Mirror();
        qreal y = 0;
        int inked = 0;
        LinePos line;
        do {
            const QString text =
                view.Document()
                    .Mid(mirror->LineStart(line), mirror->LineEnd(line) - mirror->LineStart(line))
                    .trimmed();
            const qreal h = mirror->LineHeight(line);
            if (!text.isEmpty() && text != QStringLiteral("\u2028")) {
                const QImage band =
                    shot.copy(0, static_cast<int>(y), shot.width(), static_cast<int>(h));
                EXPECT_GT(CountNear(band, Qt::black), 20) << text.toStdString();
                ++inked;
            }
            y += mirror->Advance(line);
        } while (mirror->NextLine(line));
        EXPECT_GE(inked, 3) << "lines with text";

        // Copied, the line break is one for other programs too.
        Key(Qt::Key_A, Qt::ControlModifier);
        Key(Qt::Key_C, Qt::ControlModifier);
        const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
        QString expected = view.Document().Text();
        ASSERT_TRUE(expected.contains(QChar::LineSeparator));
        expected.replace(QChar::LineSeparator, u'\n');
        EXPECT_EQ(copied->text(), expected);
        EXPECT_EQ(QString::fromUtf8(copied->data(QStringLiteral("text/plain;charset=utf-8"))),
                  expected);
        EXPECT_FALSE(copied->html().contains(QChar::LineSeparator));
        EXPECT_TRUE(copied->html().contains(QStringLiteral("<br>")));
    }
}

TEST_F(ReadingView, SelectionIsDrawnInTheHighlightColours) {
    view.SetDocument(test::PlainDocument(QStringLiteral("第一段文字\n第二段")));
    const QColor highlight = view.palette().color(QPalette::Highlight);
    EXPECT_EQ(CountNear(Shot(view), highlight), 0);
    for (int i = 0; i < 3; ++i)
        Key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_GT(CountNear(Shot(view), highlight), 200);
    Key(Qt::Key_Left);
    EXPECT_EQ(CountNear(Shot(view), highlight), 0);
}

TEST_F(ReadingView, UndoAndRedoTypingPastingCuttingAndInputMethods) {
    const QString original = QStringLiteral("第一段文字\n第二段");
    view.SetDocument(test::PlainDocument(original));
    view.setFocus();
    auto undo = [this] { Key(Qt::Key_Z, Qt::ControlModifier); };
    auto text = [this] { return view.Document().Text(); };

    Type(QStringLiteral("你好"));
    Key(Qt::Key_Backspace);
    EXPECT_EQ(text(), QStringLiteral("你第一段文字\n第二段"));
    undo(); // the typed run, backspace included, is one step
    EXPECT_EQ(text(), original);
    EXPECT_EQ(view.CaretPosition(), 0);
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(text(), QStringLiteral("你第一段文字\n第二段"));
    EXPECT_EQ(view.CaretPosition(), 1);
    undo();

    // Typing replaces a selection, in one step.
    Key(Qt::Key_Right, Qt::ShiftModifier);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    Type(QStringLiteral("甲"));
    EXPECT_EQ(text(), QStringLiteral("甲段文字\n第二段"));
    undo();
    EXPECT_EQ(text(), original);

    // Cut everything, paste it twice at the end.
    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(text().isEmpty());
    EXPECT_EQ(ClipboardText(), original);
    Key(Qt::Key_V, Qt::ControlModifier);
    Key(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(text(), original + original);
    EXPECT_EQ(view.Document().ParagraphCount(), 3u);
    undo();
    EXPECT_EQ(text(), original);
    undo();
    EXPECT_TRUE(text().isEmpty());
    undo();
    EXPECT_EQ(text(), original);
    Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(text().isEmpty());
    undo();

    // An input method's pre-edit changes nothing; its commit is an edit.
    view.SetReadingPosition(6);
    QInputMethodEvent preedit(QStringLiteral("di"), {});
    QApplication::sendEvent(&view, &preedit);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("弟"));
    QApplication::sendEvent(&view, &commit);
    EXPECT_EQ(text(), QStringLiteral("第一段文字\n弟第二段"));
    undo();
    EXPECT_EQ(text(), original);
    EXPECT_EQ(view.CaretPosition(), 6);
    undo(); // nothing left: no change
    EXPECT_EQ(text(), original);
}

TEST_F(ReadingView, InputMethodPreeditThenCommit) {
    const auto doc = test::PlainDocument(QStringLiteral("第一段\n第二段"));
    view.SetDocument(doc);
    view.SetReadingPosition(4);
    EXPECT_TRUE(view.testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_TRUE(view.inputMethodQuery(Qt::ImEnabled).toBool());
    const QImage plain = Shot(view);

    QInputMethodEvent preedit(QStringLiteral("di"), {});
    QApplication::sendEvent(&view, &preedit);
    EXPECT_EQ(view.PreeditText(), QStringLiteral("di"));
    EXPECT_EQ(view.Document().Text(), doc->Text());
    EXPECT_NE(Shot(view), plain) << "the pre-edit is shown";
    EXPECT_EQ(view.inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("第二段"));
    EXPECT_EQ(view.inputMethodQuery(Qt::ImCursorPosition).toInt(), 0);
    EXPECT_EQ(view.inputMethodQuery(Qt::ImAnchorPosition).toInt(), 0);
    EXPECT_TRUE(view.inputMethodQuery(Qt::ImCurrentSelection).toString().isEmpty());
    const QRect cursor = view.inputMethodQuery(Qt::ImCursorRectangle).toRect();
    EXPECT_GT(cursor.height(), 10);
    EXPECT_GT(cursor.left(), TRichEdit::kSideMargin + 10) << "after the pre-edit";

    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("弟"));
    QApplication::sendEvent(&view, &commit);
    EXPECT_TRUE(view.PreeditText().isEmpty());
    EXPECT_EQ(view.Document().Text(), QStringLiteral("第一段\n弟第二段"));
    EXPECT_EQ(view.CaretPosition(), 5);
    EXPECT_EQ(view.inputMethodQuery(Qt::ImCursorPosition).toInt(), 1);
    EXPECT_EQ(doc->Text(), QStringLiteral("第一段\n第二段"));
}

} // namespace
} // namespace lirabo
