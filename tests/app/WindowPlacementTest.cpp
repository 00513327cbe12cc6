// The window on the screen: at its place where it fits, moved onto the screen
// where it does not, shrunk on a screen too small for it, and a second window
// offset from the first.
#include "platform/ScreenFit.h"
#include "platform/WindowSlot.h"
#include "tests/app/ReaderFixture.h"

#include <QFileInfo>
#include <sys/stat.h>

using lirabo::test::ReaderFixture;
using lirabo::test::ScopedEnv;

namespace {

// Each case fits the same frame to a screen's available area. It is moved just far enough to lie
// inside the area, and shrunk to the area where it is larger. For "1366 × 768, a top bar", the
// frame's bottom is 138 + 737 = 875, past 27 + 741 = 768, so y becomes 768 − 737 = 31 and x stays
// 177. At 200 %, 1016 is wider than 960, so the width shrinks to 960 and x goes to 0.
TEST(ScreenFit, KeepsMovesOrShrinksTheWindow) {
    // The reader's frame at its place: 1016 × 737 at (177, 138).
    const QRect frame(177, 138, 1016, 737);
    // screen labels the trace, available is the screen's usable area, and fitted is the frame the
    // case expects.
    struct Case {
        const char* screen;
        QRect available, fitted;
    };
    const Case cases[] = {
        {"1080p, a panel below", {0, 0, 1920, 1040}, frame},
        {"1366 × 768, a top bar", {0, 27, 1366, 741}, {177, 31, 1016, 737}},
        {"1080p at 150 %", {0, 27, 1280, 693}, {177, 27, 1016, 693}},
        {"1080p at 200 %", {0, 27, 960, 513}, {0, 27, 960, 513}},
        {"a screen to the right", {1920, 0, 1280, 1024}, {1920, 138, 1016, 737}},
        {"no screen", {}, frame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        const QRect fitted = lirabo::FitOnScreen(frame, c.available);
        EXPECT_EQ(fitted, c.fitted);
        // An empty area contains nothing, so the containment check applies to real screens only;
        // with no screen the frame comes back as it was.
        if (!c.available.isEmpty()) {
            EXPECT_TRUE(c.available.contains(fitted));
        }
    }
}

// SetUp makes a private runtime folder (0700) and points XDG_RUNTIME_DIR at it, so slot locks land
// inside the test's folder. The optional lets the variable be set only after mkdir has succeeded.
class WindowSlots : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(mkdir(Runtime().c_str(), 0700), 0);
        runtime.emplace("XDG_RUNTIME_DIR", Runtime().c_str());
    }
    [[nodiscard]] std::string Runtime() const { return folder.Path() + "/runtime"; }
    lirabo::test::TempFolder folder;
    std::optional<ScopedEnv> runtime;
};

// A slot takes the lowest index no other open slot holds.
TEST_F(WindowSlots, EachOpenWindowHasASlotOfItsOwnAndAClosedOneFreesIt) {
    auto first = std::make_unique<lirabo::WindowSlot>();
    auto second = std::make_unique<lirabo::WindowSlot>();
    EXPECT_EQ(first->Index(), 0);
    EXPECT_EQ(second->Index(), 1);
    first.reset();
    // The temporary slot lives only to the end of this statement, so it takes index 0 while the
    // second still holds 1.
    EXPECT_EQ(lirabo::WindowSlot().Index(), 0) << "the first window's slot is free again";
    struct stat st {};
    // The slots' folder is created with owner-only access.
    ASSERT_EQ(stat((Runtime() + "/lirabo").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(WindowSlots, ALinkOrAFolderOthersMayWriteIsNeverUsed) {
    // A link where a slot's lock goes is never opened: its target stays as it is.
    ASSERT_EQ(mkdir((Runtime() + "/lirabo").c_str(), 0700), 0);
    const std::string target = folder.Path() + "/target";
    lirabo::test::TempFolder::Write(target, "kept");
    ASSERT_EQ(symlink(target.c_str(), (Runtime() + "/lirabo/window-0.lock").c_str()), 0);
    // Index 1 shows that slot 0's lock, a link here, was skipped rather than followed.
    EXPECT_EQ(lirabo::WindowSlot().Index(), 1);
    EXPECT_EQ(lirabo::test::TempFolder::Read(target), "kept");

    // A runtime folder others may write into: no slots, every window is the first.
    ASSERT_EQ(chmod(Runtime().c_str(), 0777), 0);
    // Both are alive at once and still share index 0, unlike the two slots in the test above.
    const lirabo::WindowSlot a;
    const lirabo::WindowSlot b;
    EXPECT_EQ(a.Index(), 0);
    EXPECT_EQ(b.Index(), 0);
}

class WindowPlacement : public ReaderFixture {};

TEST_F(WindowPlacement, ASmallScreenShrinksTheViewAndKeepsThePlace) {
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("第%1段：").arg(i) +
                QStringLiteral("少年背着书箱，沿着山路向前走去。").repeated(12) + u'\n';
    const QString novel = dir.Write("novel.txt", text.toUtf8());
    Start();
    Drop({novel});
    const QPoint place = Form1->pos();
    // (181, 170) − (4, 32) is (177, 138), the frame's place in the ScreenFit cases.
    EXPECT_EQ(place, QPoint(181, 170) - QPoint(4, 32)) << "at its place on a 1080p screen";
    Form1->RichEdit1->SetReadingPosition(90000);
    // The line holding the reading position before the shrink; its bounds are compared with the
    // line that holds the place after re-wrapping.
    const qint32 top = Form1->RichEdit1->ReadingPosition();
    const auto [lineStart, lineEnd] = Form1->RichEdit1->LineBounds(top);

    const QRect available(0, 0, 800, 600); // an old 800 × 600 screen
    Form1->FitToScreen(available);
    // Adding 8 × 36 to the client size gives the whole frame, as 1016 × 737 does for 1008 × 701,
    // so the frame must fit in 800 × 600.
    EXPECT_TRUE(available.contains(QRect(Form1->pos(), Form1->size() + QSize(8, 36))));
    EXPECT_EQ(Form1->minimumSize(), Form1->maximumSize()) << "still a fixed size";
    // 990 − 1008 is −18: the view stays 18 narrower than the central widget at any width.
    EXPECT_EQ(Form1->RichEdit1->width(), 990 - (1008 - Form1->centralWidget()->width()));
    EXPECT_LT(Form1->RichEdit1->width(), 800);
    const qint32 now = Form1->RichEdit1->ReadingPosition();
    const auto [s, e] = Form1->RichEdit1->LineBounds(now);
    EXPECT_LE(s, top);
    EXPECT_GT(e, top) << "the top line still holds the place";
    EXPECT_LT(e - s, lineEnd - lineStart) << "lines wrap anew, shorter";
    ASSERT_TRUE(Close());
    // What is stored is the position after the re-wrap, not the 90000 that was set.
    EXPECT_TRUE(Settings().contains("recentfilesp=" + QByteArray::number(now) + ";"))
        << Settings().toStdString();
}

TEST_F(WindowPlacement, ASecondWindowOpensOffsetFromTheFirst) {
    Start();
    auto* second = new TForm1;
    // The second window takes slot 1, which gives the 32, 32 offset.
    EXPECT_EQ(second->pos(), Form1->pos() + QPoint(32, 32));
    delete second;
    auto* third = new TForm1;
    EXPECT_EQ(third->pos(), Form1->pos() + QPoint(32, 32)) << "the second's slot is free again";
    delete third;
}

} // namespace
