// Paragraphs far longer than a page, read through the widget: every page is
// full, no character is skipped or shown twice between pages, and the same
// place shows the same lines whichever way the reader came to it.

#include "document/DocumentLoader.h"
#include "tests/support/TestDocuments.h"
#include "tests/view/ReadingViewSupport.h"
#include "view/TRichEdit.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace lirabo {
namespace {

// One paragraph of Chinese prose without a line break.
QString ParagraphText(qsizetype chars, quint32 seed) {
    return test::ChineseLikeText(chars + chars / 20 + 1000, seed).remove(u'\n').left(chars);
}

// The same text as RTF, bold every `every` characters for a few of them.
std::shared_ptr<const TextDocument> RtfDocument(const QString& text, int every) {
    QByteArray rtf = "{\\rtf1\\ansi ";
    rtf.reserve(text.size() * 9);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool bold = i % every == 0;
        if (bold)
            rtf += "{\\b ";
        if (text[i] == u'\n') {
            rtf += "\\par ";
        } else {
            rtf += "\\u";
            rtf += QByteArray::number(static_cast<short>(text[i].unicode()));
            rtf += '?';
        }
        if (bold)
            rtf += '}';
    }
    rtf += '}';
    return std::make_shared<const TextDocument>(LoadDocument(rtf));
}

// What a page shows: the lines wholly on it, from its top, and their bands.
struct Page {
    qsizetype start = 0;
    qsizetype end = 0;            // the end of its last wholly visible line
    bool full = false;            // the next line did not fit
    std::vector<QRectF> lines;    // each line's band on the viewport
    std::vector<qsizetype> texts; // each line's length
};

class LongParagraph : public ::testing::Test {
public:
    void SetUp() override { Prepare(view); }

    static void Prepare(TRichEdit& v) { test::ShowAsInTheWindow(v); }

    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        test::SendKey(view, key, mods, {}, true);
    }
    void Wheel(int notches) { test::SendWheel(view, -notches * QWheelEvent::DefaultDeltasPerStep); }

    // The first offset of the line after the one ending at `end`.
    static qsizetype NextLineStart(const TextDocument& doc, qsizetype start, qsizetype end) {
        const std::size_t para = doc.ParagraphAt(start);
        if (end == doc.ParagraphEnd(para) && para + 1 < doc.ParagraphCount())
            return doc.ParagraphStart(para + 1);
        return end;
    }

    // Walks the lines from the top as the view places them (its screen-reader side).
    static Page Shown(const TRichEdit& v) {
        const TextDocument& doc = v.Document();
        const qreal height = v.viewport()->height();
        Page page;
        page.start = page.end = v.ReadingPosition();
        qsizetype at = page.start;
        for (;;) {
            const auto [s, e] = v.LineBounds(at);
            const auto r = v.CharacterRect(s);
            if (!r || r->bottom() > height + 0.01) {
                page.full = true;
                break;
            }
            page.lines.push_back(*r);
            page.texts.push_back(e - s);
            page.end = e;
            if (e >= doc.Size())
                break;
            at = NextLineStart(doc, s, e);
        }
        return page;
    }

    // Every line with text on the page has ink in its band.
    void ExpectInkOnEveryLine(const Page& page) {
        view.clearFocus(); // no caret
        const QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal dpr = shot.devicePixelRatio();
        for (std::size_t i = 0; i < page.lines.size(); ++i) {
            if (page.texts[i] == 0)
                continue;
            int dark = 0;
            const int y0 = static_cast<int>(page.lines[i].top() * dpr);
            const int y1 = std::min(shot.height(), static_cast<int>(page.lines[i].bottom() * dpr));
            for (int y = y0; y < y1; ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
                for (int x = 0; x < shot.width(); ++x)
                    dark += qGray(row[x]) < 128;
            }
            EXPECT_GT(dark, 20) << "line " << i << " at y " << page.lines[i].top() << " is blank";
        }
    }

    // A page that is whole: full (unless it reaches the document's end) and drawn.
    void ExpectWholePage(const Page& page) {
        ASSERT_FALSE(page.lines.empty()) << "an empty view at " << page.start;
        EXPECT_TRUE(page.full || page.end == view.Document().Size())
            << "a page ending at " << page.end << " is not full";
        EXPECT_NEAR(page.lines.front().top(), 0, 0.5);
        ExpectInkOnEveryLine(page);
    }

    // Page Down `times` from the current top: each page starts where the one
    // before ended (the last page, which ends with the document, may start
    // higher), so the pages' text joined is the text read; short of the last
    // page, Page Up as many times comes back.
    void PageDownAndBack(int times) {
        const TextDocument& doc = view.Document();
        std::vector<Page> pages{Shown(view)};
        ExpectWholePage(pages.back());
        QString joined = doc.Mid(pages.back().start, pages.back().end - pages.back().start);
        for (int i = 0; i < times && pages.back().end < doc.Size(); ++i) {
            Key(Qt::Key_PageDown);
            const Page before = pages.back();
            pages.push_back(Shown(view));
            const Page& page = pages.back();
            const qsizetype next = NextLineStart(doc, before.end, before.end);
            if (page.end == doc.Size()) {
                ASSERT_LE(page.start, next) << "the last page, page " << i + 1;
            } else {
                ASSERT_EQ(page.start, next) << "page " << i + 1;
            }
            ExpectWholePage(page);
            const qsizetype from = std::max(next, page.start);
            if (doc.ParagraphAt(from) == doc.ParagraphAt(before.start))
                joined += doc.Mid(from, page.end - from);
        }
        const qsizetype first = pages.front().start;
        if (doc.ParagraphAt(pages.back().start) == doc.ParagraphAt(first)) {
            EXPECT_EQ(joined, doc.Mid(first, pages.back().end - first));
        }
        if (pages.back().end == doc.Size())
            return; // the last page may overlap the one before: Page Up goes elsewhere
        for (std::size_t i = pages.size() - 1; i > 0; --i) {
            Key(Qt::Key_PageUp);
            EXPECT_EQ(view.ReadingPosition(), pages[i - 1].start) << "back to page " << i - 1;
        }
    }

    // Page Up `times` from the current top: each page ends where the one below
    // began (the first page, which starts with the document, may end lower).
    void PageUpFromHere(int times) {
        const TextDocument& doc = view.Document();
        Page below = Shown(view);
        ExpectWholePage(below);
        for (int i = 0; i < times && below.start > 0; ++i) {
            Key(Qt::Key_PageUp);
            const Page page = Shown(view);
            const qsizetype next = NextLineStart(doc, page.end, page.end);
            if (page.start == 0) {
                ASSERT_GE(next, below.start) << "the first page, page up " << i + 1;
            } else {
                ASSERT_EQ(next, below.start) << "page up " << i + 1;
            }
            ExpectWholePage(page);
            below = page;
        }
    }

    TRichEdit view;
};

TEST_F(LongParagraph, EveryPageFullNothingSkippedOrShownTwice) {
    struct Case {
        const char* name;
        qsizetype length;
        bool rich;
        bool last; // the paragraph last in the document, else first
        int pages;
    };
    const Case cases[] = {
        {"30 000 plain, first", 30'000, false, false, 40},
        {"30 000 plain, last", 30'000, false, true, 40},
        {"30 000 RTF bold every 3rd letter, first", 30'000, true, false, 40},
        {"30 000 RTF bold every 3rd letter, last", 30'000, true, true, 40},
        {"3 000 000 plain, first", 3'000'000, false, false, 10},
        {"3 000 000 plain, last", 3'000'000, false, true, 10},
        {"3 000 000 RTF, last", 3'000'000, true, true, 10},
    };
    const QString other = test::ChineseLikeText(3000, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString para = ParagraphText(c.length, 7);
        const QString text = c.last ? other + para : para + u'\n' + other;
        const auto doc = c.rich ? RtfDocument(text, 3) : test::PlainDocument(text);
        const std::size_t index = c.last ? doc->ParagraphCount() - 1 : 0;
        ASSERT_EQ(doc->ParagraphEnd(index) - doc->ParagraphStart(index), c.length);
        const qsizetype start = doc->ParagraphStart(index);
        view.SetDocument(doc);

        // From the paragraph's start, then from a place deep in it.
        for (const qsizetype at : {start, start + c.length * 9 / 10}) {
            SCOPED_TRACE(at);
            view.SetReadingPosition(static_cast<qint32>(at));
            PageDownAndBack(c.pages);
        }

        // Three wheel notches from page 3 show a whole page, nine lines on.
        view.SetReadingPosition(static_cast<qint32>(start));
        Key(Qt::Key_PageDown);
        Key(Qt::Key_PageDown);
        qsizetype expected = view.ReadingPosition();
        for (int i = 0; i < 3 * TRichEdit::kWheelLines; ++i) {
            const auto [s, e] = view.LineBounds(expected);
            expected = NextLineStart(*doc, s, e);
        }
        Wheel(3);
        EXPECT_EQ(view.ReadingPosition(), expected);
        ExpectWholePage(Shown(view));

        // Ctrl+End, then back page by page.
        Key(Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(view.CaretPosition(), doc->Size());
        const Page lastPage = Shown(view);
        EXPECT_EQ(lastPage.end, doc->Size());
        PageUpFromHere(c.pages);
    }
}

// A place deep in a huge paragraph opens on the same lines as reading to it did,
// in another view that never laid out what lies before.
TEST_F(LongParagraph, APlaceOpensOnTheLinesReadingCameTo) {
    const QString para = ParagraphText(3'000'000, 5);
    for (const bool rich : {false, true}) {
        SCOPED_TRACE(rich ? "RTF" : "plain");
        const auto doc = rich ? RtfDocument(para, 50) : test::PlainDocument(para);
        view.SetDocument(doc);
        view.SetReadingPosition(2'000'000);
        for (int i = 0; i < 60; ++i)
            Key(Qt::Key_PageDown);
        const qint32 reached = view.ReadingPosition();
        const Page read = Shown(view);

        TRichEdit fresh;
        fresh.SetDocument(doc);
        fresh.SetReadingPosition(reached + 3); // inside the top line
        Prepare(fresh);
        EXPECT_EQ(fresh.ReadingPosition(), reached);
        const Page opened = Shown(fresh);
        EXPECT_EQ(opened.end, read.end);
        EXPECT_EQ(opened.lines.size(), read.lines.size());
        view.clearFocus();
        fresh.clearFocus();
        EXPECT_EQ(fresh.grab().toImage(), view.grab().toImage());
    }
}

} // namespace
} // namespace lirabo
