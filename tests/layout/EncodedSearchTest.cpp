// Searching plain text in its encoded bytes finds exactly what the search of
// its text finds: every encoding whose bytes are searched, needles whose bytes
// also stand across two characters, matches over block and run edges and at
// both ends of the file, with and without folding.
#include "document/EncodedSearch.h"

#include "document/ByteSource.h"
#include "document/EncodedText.h"
#include "document/TextBlockIndex.h"
#include "layout/DocumentSearch.h"
#include "layout/EncodedNeedle.h"
#include "tests/support/TempFolder.h"

#include <QDateTime>
#include <QFile>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

namespace lirabo {
namespace {

// Small blocks, so that a few hundred kilobytes make many blocks and many runs
// of blocks (kSearchJobBlocks each).
constexpr qint64 kBlockBytes = 4 * 1024;

QByteArray Encode(const QString& text, const char* encoding) {
    QStringEncoder encoder(encoding);
    return encoder.encode(text);
}

QString Decode(const QByteArray& bytes, const char* encoding) {
    QStringDecoder decoder(encoding);
    return decoder.decode(bytes);
}

// The document as the reader opens plain text: blocks of the file's bytes.
TextDocument FromBytes(const QByteArray& bytes, const QString& encoding) {
    const auto source = ByteSource::FromBytes(bytes);
    std::vector<TextBlock> blocks;
    EXPECT_TRUE(IndexTextBlocks(*source, 0, encoding, blocks, kNoUnitLimit, kBlockBytes));
    TextDocument doc;
    doc.encoding = encoding;
    doc.format = QStringLiteral("plain");
    doc.text = TextPieces(std::make_shared<const EncodedText>(source, encoding, std::move(blocks)));
    return doc;
}

// The same text as text of its own, which is searched as text.
TextDocument AsText(const TextDocument& doc) {
    TextDocument copy;
    copy.text = TextPieces(QStringView(doc.Text()));
    return copy;
}

// Two characters whose bytes hold `needle`'s two bytes across them (a trail
// byte, then a lead byte), in a double-byte encoding or in UTF-16.
QString Straddling(const QString& needle, const char* encoding) {
    const QByteArray n = Encode(needle, encoding);
    QByteArray bytes;
    const QByteArray name(encoding);
    if (name.startsWith("UTF-16")) {
        // One unit ends with the needle's first byte, the next starts with its second.
        const bool le = name.endsWith("LE");
        const auto unit = [le](unsigned char lo, unsigned char hi) {
            return le ? QByteArray{reinterpret_cast<const char*>(&lo), 1} + char(hi)
                      : QByteArray{reinterpret_cast<const char*>(&hi), 1} + char(lo);
        };
        const auto b0 = static_cast<unsigned char>(n[0]);
        const auto b1 = static_cast<unsigned char>(n[1]);
        bytes = le ? unit(0x01, b0) + unit(b1, 0x4E) : unit(b0, 0x4E) + unit(0x01, b1);
    } else {
        bytes = QByteArray("\xB0", 1) + n[0] + n[1] + QByteArray("\xA1", 1);
    }
    const QString text = Decode(bytes, encoding);
    EXPECT_EQ(text.size(), 2) << encoding;
    EXPECT_EQ(Encode(text, encoding), bytes) << encoding << ": the two characters round-trip";
    EXPECT_FALSE(text.contains(needle));
    return text;
}

// Text of about `units` units: common hanzi, ASCII, line breaks, the needle
// in each of `forms`, and `decoy` (bytes that hold the needle's bytes
// misaligned), with a form right at the start and right at the end.
QString Fixture(qsizetype units, const QStringList& forms, const QString& decoy, quint32 seed) {
    static constexpr char16_t kFill[] = u"的一是在不了有和人这中大为上个国我以要他时来用们生到作地";
    quint32 state = seed;
    const auto next = [&state](quint32 n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    QString text = forms.front();
    while (text.size() < units) {
        const quint32 pick = next(40);
        if (pick <= 2)
            text += forms[static_cast<qsizetype>(next(static_cast<quint32>(forms.size())))];
        else if (pick < 6 && !decoy.isEmpty())
            text += decoy;
        else if (pick == 6)
            text += u'\n';
        else if (pick == 7)
            text += QStringLiteral(" ab ");
        else
            text += QChar(kFill[next(static_cast<quint32>(std::size(kFill) - 1))]);
    }
    return text + forms.back();
}

// What the search of the text finds, every match in one pass.
std::vector<SearchMatch> AllMatches(const TextDocument& doc, const QString& needle,
                                    const SearchOptions& options) {
    return MatchesIn(doc, needle, options, 0, doc.Size());
}

void ExpectSameMatches(const TextDocument& bytes, const TextDocument& text, const QString& needle,
                       const SearchOptions& options, const std::string& what) {
    ASSERT_TRUE(SearchesEncodedBytes(bytes, needle, options)) << what;
    ASSERT_FALSE(SearchesEncodedBytes(text, needle, options)) << what;
    const auto want = AllMatches(text, needle, options);
    ASSERT_FALSE(want.empty()) << what;
    const qsizetype middle = bytes.Size() / 2;
    const SearchCount count = CountInDocument(bytes, needle, options, middle);
    EXPECT_EQ(count.total, static_cast<qsizetype>(want.size())) << what;
    EXPECT_EQ(count.before,
              std::count_if(want.begin(), want.end(),
                            [middle](const SearchMatch& m) { return m.start < middle; }))
        << what;
    // From each of a sample of matches: itself, the next one and the one before,
    // wrapping past the ends.
    const std::size_t step = std::max<std::size_t>(1, want.size() / 40);
    for (std::size_t i = 0; i < want.size(); i += step) {
        const SearchMatch& m = want[i];
        const SearchMatch& next = want[(i + 1) % want.size()];
        const SearchMatch& previous = want[(i + want.size() - 1) % want.size()];
        const SearchMatch at =
            FindInDocument(bytes, needle, options, m.start, SearchDirection::Forward);
        EXPECT_EQ(at.start, m.start) << what << " match " << i;
        EXPECT_EQ(at.length, m.length) << what << " match " << i;
        const SearchMatch after =
            FindInDocument(bytes, needle, options, m.start + 1, SearchDirection::Forward);
        EXPECT_EQ(after.start, next.start) << what << " after match " << i;
        EXPECT_EQ(after.wrapped, i + 1 == want.size()) << what << " after match " << i;
        const SearchMatch before =
            FindInDocument(bytes, needle, options, m.start, SearchDirection::Backward);
        EXPECT_EQ(before.start, previous.start) << what << " before match " << i;
        EXPECT_EQ(before.wrapped, i == 0) << what << " before match " << i;
    }
    const SearchMatch last = FindInDocument(bytes, needle, options, 0, SearchDirection::Backward);
    EXPECT_EQ(last.start, want.back().start) << what;
    EXPECT_TRUE(last.wrapped) << what;
}

TEST(EncodedSearch, FindsWhatTheTextSearchFindsInEveryEncoding) {
    const SearchOptions folded;
    const SearchOptions exact{true, true, true};
    struct Case {
        const char* encoding;
        const char16_t* needle;
        const char16_t* otherForm; // what folding also finds
        bool straddle;             // a decoy whose bytes hold the needle's across two characters
    };
    const Case cases[] = {
        {"UTF-8", u"读书", u"讀書", false},
        {"GB18030", u"章", u"章", true}, // 罢马 is B0 D5 C2 ED
        {"GB18030", u"读书", u"讀書", false},
        {"GBK", u"书", u"書", true},
        {"Big5", u"書", u"书", true}, // 书 has no Big5 form: only 書 is sought
        {"UTF-16LE", u"书", u"書", true},
        {"UTF-16BE", u"书", u"書", true},
        {"UTF-16LE", u"读书", u"讀書", false},
    };
    for (const Case& c : cases) {
        const QString needle = QString::fromUtf16(c.needle);
        const QString other = QString::fromUtf16(c.otherForm);
        const QString decoy = c.straddle ? Straddling(needle, c.encoding) : QString();
        const QString text =
            Fixture(160 * 1024, {needle, other, QStringLiteral("ab") + needle}, decoy, 7);
        const TextDocument bytes =
            FromBytes(Encode(text, c.encoding), QString::fromLatin1(c.encoding));
        ASSERT_EQ(bytes.Text(), Decode(Encode(text, c.encoding), c.encoding)) << c.encoding;
        const TextDocument asText = AsText(bytes);
        const std::string what = std::string(c.encoding) + " " + needle.toStdString();
        ExpectSameMatches(bytes, asText, needle, folded, what + " folded");
        ExpectSameMatches(bytes, asText, needle, exact, what + " exact");

        // The fixture shows what it is for: matches at both ends and over block edges.
        const auto found = AllMatches(asText, needle, exact);
        ASSERT_FALSE(found.empty()) << what;
        EXPECT_EQ(found.front().start, 0) << what;
        EXPECT_EQ(found.back().start + found.back().length, bytes.Size()) << what;
        // (Double-byte blocks end after a byte below 0x30, which no needle here holds.)
        if (needle.size() > 1 && QByteArray(c.encoding).startsWith("UTF")) {
            const auto& blocks = bytes.text.Source()->Blocks();
            const auto all = AllMatches(asText, needle, folded);
            qsizetype edge = 0;
            int across = 0;
            for (std::size_t b = 0; b + 1 < blocks.size(); ++b) {
                edge += static_cast<qsizetype>(blocks[b].units);
                for (const SearchMatch& m : all)
                    across += m.start < edge && m.start + m.length > edge;
            }
            EXPECT_GT(across, 0) << what << ": some match runs over a block's edge";
        }
    }
}

// The anchor is the longest stretch whose forms are few: a character that a
// longer form also holds (一, in ㈠'s "(一)") still starts a stretch.
TEST(EncodedSearch, SeeksTheWholeWordWhenItsFormsAreFew) {
    const struct {
        const char16_t* word;
        SearchOptions options;
        qsizetype shortest; // bytes of the shortest form sought, in UTF-8
    } cases[] = {
        {u"一却", {false, false, true}, 6},
        {u"读书", {}, 6},
        {u"龘龍", {}, 6},
    };
    for (const auto& c : cases) {
        const QString word = QString::fromUtf16(c.word);
        const auto plan =
            PlanEncodedNeedle(FoldedString(word, c.options), c.options, QStringLiteral("UTF-8"));
        ASSERT_TRUE(plan.has_value()) << word.toStdString();
        ASSERT_FALSE(plan->patterns.empty()) << word.toStdString();
        for (const QByteArray& p : plan->patterns)
            EXPECT_GE(p.size(), c.shortest) << word.toStdString();
    }
}

// Typing into the document: the edited copy is searched as text, typed text included.
TEST(EncodedSearch, AnEditedDocumentIsSearchedAsItShows) {
    TextDocument doc =
        FromBytes(Encode(QStringLiteral("甲乙丙丁"), "UTF-8"), QStringLiteral("UTF-8"));
    ASSERT_TRUE(SearchesEncodedBytes(doc, u"乙", {}));
    doc.text.Replace(2, 2, u"书中");
    EXPECT_FALSE(SearchesEncodedBytes(doc, u"乙", {}));
    EXPECT_EQ(FindInDocument(doc, u"乙書", {}, 0, SearchDirection::Forward).start, 1);
}

// Encodings whose bytes cannot stand for the text are searched as text.
TEST(EncodedSearch, OtherEncodingsAreSearchedAsText) {
    const QString text = QStringLiteral("前言读书后记");
    for (const char* encoding : {"UTF-32LE", "Shift_JIS"}) {
        const TextDocument doc = FromBytes(Encode(text, encoding), QString::fromLatin1(encoding));
        EXPECT_FALSE(SearchesEncodedBytes(doc, u"读书", {})) << encoding;
    }
    // A needle with U+FFFD, which bytes that do not decode also give.
    const TextDocument doc = FromBytes(QByteArray("ab\xFF"
                                                  "cd"),
                                       QStringLiteral("UTF-8"));
    EXPECT_FALSE(SearchesEncodedBytes(doc, u"b\uFFFDc", {}));
    EXPECT_EQ(FindInDocument(doc, u"b\uFFFDc", {}, 0, SearchDirection::Forward).start, 1);
}

// A file's own source that changes the file on disk just before the search's
// read number `changeAt`: the reads before it get the file as it was opened.
class ChangedOnRead final : public ByteSource {
public:
    ChangedOnRead(std::shared_ptr<const ByteSource> file, std::function<void()> change)
        : ByteSource(file->StampAtOpen()), file_(std::move(file)), change_(std::move(change)) {}
    bool Read(qint64 offset, qint64 length, char* out) const override {
        const std::lock_guard lock(mutex_); // no read runs while the file changes
        if (changeAt >= 0 && reads_++ == changeAt)
            change_();
        return file_->Read(offset, length, out);
    }
    [[nodiscard]] bool Changed() const override { return file_->Changed(); }
    [[nodiscard]] std::shared_ptr<const ByteSource> Grown() const override {
        return file_->Grown();
    }
    int changeAt = -1; // set once the file is indexed

private:
    std::shared_ptr<const ByteSource> file_;
    std::function<void()> change_;
    mutable std::mutex mutex_;
    mutable int reads_ = 0;
};

// A file cut short, rewritten or written on while its bytes are searched: the
// search ends, and a changed file yields only matches where the file as opened
// held the word (the runs read after the change are searched through the
// document's own reads, which fail and say so), never one from the new bytes;
// a file that only grew is searched as it was opened.
TEST(EncodedSearch, AFileChangedDuringTheSearchFindsOnlyWhatItHeld) {
    const QString needle = QStringLiteral("读书");
    const QString text = Fixture(300 * 1024, {needle}, {}, 11);
    const QByteArray bytes = Encode(text, "GB18030");
    TextDocument asText;
    asText.text = TextPieces(QStringView(text));
    const auto want = AllMatches(asText, needle, {});
    const auto atRealPlace = [&](const SearchMatch& m) {
        return !m.Found() || (m.length == needle.size() && text.mid(m.start, m.length) == needle);
    };
    // Rotated by one character: the same size, every match one unit earlier.
    const QByteArray rotated = Encode(text.mid(1) + text.left(1), "GB18030");
    ASSERT_EQ(rotated.size(), bytes.size());
    const struct {
        const char* what;
        std::function<void(const QString& path)> change;
        bool changed;
    } cases[] = {
        {"truncated", [&](const QString& path) { QFile::resize(path, bytes.size() / 2); }, true},
        {"rewritten",
         [&](const QString& path) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.write(rotated);
             ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(5),
                                       QFileDevice::FileModificationTime));
         },
         true},
        {"grown",
         [&](const QString& path) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write(Encode(needle + needle, "GB18030"));
         },
         false},
    };
    for (const auto& c : cases) {
        const test::TempFolder folder;
        const QString path = QFile::decodeName(folder.File("book.txt").c_str());
        test::TempFolder::Write(folder.File("book.txt"), bytes.toStdString());
        const auto source = std::make_shared<ChangedOnRead>(
            ByteSource::OpenFile(folder.File("book.txt")), [&] { c.change(path); });
        std::vector<TextBlock> blocks;
        ASSERT_TRUE(IndexTextBlocks(*source, 0, QStringLiteral("GB18030"), blocks, kNoUnitLimit,
                                    kBlockBytes));
        ASSERT_GT(blocks.size(), 4 * kSearchJobBlocks) << "runs read before and after the change";
        TextDocument doc;
        doc.encoding = QStringLiteral("GB18030");
        doc.format = QStringLiteral("plain");
        doc.text = TextPieces(
            std::make_shared<const EncodedText>(source, doc.encoding, std::move(blocks)));
        ASSERT_TRUE(SearchesEncodedBytes(doc, needle, {}));
        source->changeAt = 2;

        const SearchCount count = CountInDocument(doc, needle, {}, doc.Size() / 2);
        if (c.changed) {
            EXPECT_LT(count.total, static_cast<qsizetype>(want.size())) << c.what;
            EXPECT_TRUE(doc.text.SourceFailed()) << c.what << ": reported as a changed file";
        } else {
            EXPECT_EQ(count.total, static_cast<qsizetype>(want.size())) << c.what;
            EXPECT_FALSE(doc.text.SourceFailed()) << c.what;
        }
        for (const qsizetype from : {qsizetype{0}, doc.Size() / 3, doc.Size() - 1}) {
            for (const SearchDirection d : {SearchDirection::Forward, SearchDirection::Backward}) {
                const SearchMatch m = FindInDocument(doc, needle, {}, from, d);
                EXPECT_TRUE(atRealPlace(m)) << c.what << " from " << from << ": " << m.start;
                if (!c.changed) {
                    EXPECT_TRUE(m.Found()) << c.what << " from " << from;
                }
            }
        }
        // As the find bar runs it: off the window's thread, and it answers.
        DocumentSearch search;
        QSignalSpy finished(&search, &DocumentSearch::Finished);
        search.Start(std::make_shared<const TextDocument>(doc), needle, {}, doc.Size() / 2,
                     SearchDirection::Forward);
        ASSERT_TRUE(finished.wait(10000)) << c.what;
        EXPECT_TRUE(atRealPlace(finished[0][0].value<SearchMatch>())) << c.what;
    }
}

TEST(EncodedSearch, CancelledFindsNothing) {
    const TextDocument doc =
        FromBytes(Encode(Fixture(64 * 1024, {QStringLiteral("书")}, {}, 3), "UTF-8"),
                  QStringLiteral("UTF-8"));
    const std::atomic<bool> cancel = true;
    EXPECT_FALSE(FindInDocument(doc, u"书", {}, 0, SearchDirection::Forward, &cancel).Found());
    EXPECT_EQ(CountInDocument(doc, u"书", {}, 0, &cancel).total, 0);
}

} // namespace
} // namespace lirabo
