// A line taller than the view (a tall picture, a huge letter) is scrolled
// through by Page Down, Page Up and the wheel, never jumped over; the reading
// position stays its first character meanwhile.

#include "document/DocumentLoader.h"
#include "tests/support/TestDocuments.h"
#include "tests/view/ReadingViewSupport.h"
#include "view/TRichEdit.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace lirabo {
namespace {

class TallLine : public ::testing::Test {
public:
    void SetUp() override { test::ShowAsInTheWindow(view); }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        test::SendKey(view, key, mods, {}, true);
    }
    void Wheel(int notches) { test::SendWheel(view, -notches * QWheelEvent::DefaultDeltasPerStep); }
    QImage Shot() {
        view.clearFocus();
        return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // Which of the picture's bands show on the page.
    std::set<QRgb> Bands() {
        const QImage shot = Shot();
        std::set<QRgb> seen;
        for (int y = 0; y < shot.height(); y += 4) {
            const QRgb c = shot.pixel(300, y);
            if (c == kBands[0] || c == kBands[1] || c == kBands[2])
                seen.insert(c);
        }
        return seen;
    }

    static constexpr QRgb kBands[3] = {0xffff0000, 0xff00ff00, 0xff0000ff};
    TRichEdit view;
};

// A 600 x 2400 picture in three bands, red, green and blue from the top, between text.
std::shared_ptr<const TextDocument> TallPicture() {
    QImage image(600, 2400, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int i = 0; i < 3; ++i)
        painter.fillRect(0, i * 800, 600, 800, QColor::fromRgb(TallLine::kBands[i]));
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    QByteArray rtf = "{\\rtf1\\ansi before\\par {\\pict\\pngblip " + png.toHex() + "}\\par ";
    for (int i = 0; i < 40; ++i)
        rtf += "after " + QByteArray::number(i) + "\\par ";
    rtf += "}";
    return std::make_shared<const TextDocument>(LoadDocument(rtf));
}

TEST_F(TallLine, PageDownAndUpScrollThroughATallPicture) {
    const auto doc = TallPicture();
    ASSERT_NE(doc->styles.Picture(1), nullptr);
    const qint32 picture = static_cast<qint32>(doc->ParagraphStart(1));
    view.SetDocument(doc);
    EXPECT_EQ(Bands(), std::set<QRgb>{kBands[0]});

    // Each band comes on screen in turn, the place still the picture's.
    Key(Qt::Key_PageDown);
    EXPECT_EQ(view.ReadingPosition(), picture);
    std::set<QRgb> seen;
    std::vector<QImage> shots{Shot()};
    while (view.ReadingPosition() == picture) {
        const auto bands = Bands();
        seen.insert(bands.begin(), bands.end());
        Key(Qt::Key_PageDown);
        shots.push_back(Shot());
        ASSERT_LT(shots.size(), 10u);
    }
    EXPECT_EQ(seen, (std::set<QRgb>{kBands[0], kBands[1], kBands[2]}));
    EXPECT_GE(shots.size(), 4u) << "2400 px take several pages";
    EXPECT_EQ(view.ReadingPosition(), doc->ParagraphStart(2)) << "then the text after it";

    // Page Up comes back through it to its top, then to the text before it.
    std::set<QRgb> back;
    for (int ups = 0; ups < 10 && Shot() != shots.front(); ++ups) {
        Key(Qt::Key_PageUp);
        ASSERT_EQ(view.ReadingPosition(), picture);
        const auto bands = Bands();
        back.insert(bands.begin(), bands.end());
    }
    EXPECT_EQ(Shot(), shots.front());
    EXPECT_EQ(back, seen);
    Key(Qt::Key_PageUp);
    EXPECT_EQ(view.ReadingPosition(), 0);
}

TEST_F(TallLine, TheWheelScrollsThroughATallPictureAndBack) {
    const auto doc = TallPicture();
    const qint32 picture = static_cast<qint32>(doc->ParagraphStart(1));
    view.SetDocument(doc);
    view.SetReadingPosition(picture);
    const QImage top = Shot();
    std::set<QRgb> seen;
    int notches = 0;
    for (; view.ReadingPosition() == picture && notches < 100; ++notches) {
        const auto bands = Bands();
        seen.insert(bands.begin(), bands.end());
        Wheel(1);
    }
    EXPECT_EQ(seen, (std::set<QRgb>{kBands[0], kBands[1], kBands[2]}));
    EXPECT_GT(notches, 10) << "by lines, not by the picture";
    EXPECT_EQ(view.ReadingPosition(), doc->ParagraphStart(2));
    Wheel(-notches);
    EXPECT_EQ(view.ReadingPosition(), picture);
    EXPECT_EQ(Shot(), top);
}

// A 500-point letter is a line taller than the page: Page Down shows its lower
// part before the line after it.
TEST_F(TallLine, PageDownScrollsThroughAHugeLetter) {
    const auto doc = std::make_shared<const TextDocument>(
        LoadDocument("{\\rtf1\\ansi {\\fs1000 W}\\par small\\par after\\par}"));
    view.SetDocument(doc);
    const QImage first = Shot();
    Key(Qt::Key_PageDown);
    EXPECT_EQ(view.ReadingPosition(), 0);
    EXPECT_NE(Shot(), first);
    Key(Qt::Key_PageDown);
    EXPECT_EQ(view.ReadingPosition(), doc->ParagraphStart(1));
    Key(Qt::Key_PageUp);
    EXPECT_EQ(view.ReadingPosition(), 0);
    Key(Qt::Key_PageUp);
    EXPECT_EQ(Shot(), first);
}

} // namespace
} // namespace lirabo
