#include "document/PlainTextDecoder.h"

#include <QFile>
#include <QStringEncoder>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace {

// Every fixture passage, written out in each encoding it is met in, cut to
// lengths from a handful of characters to many kilobytes, must come back as
// the same text. The Unicode files carry no byte-order mark.
struct Passage {
    const char* file;
    std::vector<const char*> encodings;
    bool crlf = false;
    // Below this many characters a non-Chinese legacy encoding may be taken
    // for GB18030: too little text to tell (the figures are printed anyway).
    int minLegacyLength = 0;
};

const std::vector<Passage>& Passages() {
    static const std::vector<Passage> passages = {
        {"simplified.txt", {"UTF-8", "UTF-16LE", "UTF-16BE", "GB18030"}},
        {"simplified.txt", {"UTF-16LE", "GB18030"}, true},
        {"poetry.txt", {"UTF-8", "UTF-16LE", "UTF-16BE", "GB18030"}},
        {"traditional.txt", {"UTF-8", "UTF-16LE", "UTF-16BE", "Big5", "GB18030"}},
        {"traditional.txt", {"UTF-16BE", "Big5"}, true},
        {"mixed.txt", {"UTF-8", "UTF-16LE", "UTF-16BE", "GB18030"}},
        {"mixed.txt", {"GB18030", "UTF-16LE"}, true},
        {"punctuation.txt", {"UTF-8", "UTF-16LE", "UTF-16BE", "GB18030", "Big5"}},
        {"japanese.txt", {"UTF-8", "UTF-16LE", "UTF-16BE", "Shift_JIS", "EUC-JP"}, false, 100},
        {"korean.txt", {"UTF-8", "EUC-KR"}, false, 100},
        {"russian.txt", {"UTF-8", "windows-1251", "KOI8-R"}, false, 100},
        {"western.txt", {"UTF-8", "windows-1252"}, false, 100},
    };
    return passages;
}

QString ReadPassage(const Passage& p) {
    QFile file(QStringLiteral(LIRABO_TEXT_FIXTURES "/") + QString::fromLatin1(p.file));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << p.file;
    QString text = QString::fromUtf8(file.readAll());
    if (p.crlf)
        text.replace(u'\n', QStringLiteral("\r\n"));
    return text;
}

bool IsChineseOrUnicode(const char* encoding) {
    const QByteArray e(encoding);
    return e.startsWith("UTF") || e == "GB18030" || e == "Big5";
}

TEST(EncodingTable, EveryPassageInEveryEncodingAtEveryLength) {
    constexpr int kLengths[] = {6, 12, 20, 50, 100, 0, -40}; // 0 whole, -n the whole n times
    std::map<std::pair<std::string, int>, std::pair<int, int>> figures; // right / total
    for (const Passage& p : Passages()) {
        const QString whole = ReadPassage(p);
        for (const char* encoding : p.encodings) {
            for (const int length : kLengths) {
                const QString text = length > 0    ? whole.left(length)
                                     : length == 0 ? whole
                                                   : whole.repeated(-length);
                QStringEncoder encoder(encoding);
                ASSERT_TRUE(encoder.isValid()) << encoding;
                const QByteArray bytes = encoder.encode(text);
                ASSERT_FALSE(encoder.hasError()) << p.file << " in " << encoding;
                lirabo::TextDocument doc;
                lirabo::DecodePlainText(bytes, doc);
                const bool right = doc.Text() == text;
                auto& [good, total] = figures[{encoding, length}];
                good += right ? 1 : 0;
                ++total;
                const bool required =
                    IsChineseOrUnicode(encoding) || (length <= 0 || length >= p.minLegacyLength);
                if (required) {
                    EXPECT_TRUE(right)
                        << p.file << (p.crlf ? " (CRLF)" : "") << " in " << encoding << ", "
                        << text.size() << " characters, read as " << doc.encoding.toStdString();
                }
            }
        }
    }
    for (const auto& [key, value] : figures)
        std::printf("%-13s %6d  %d/%d\n", key.first.c_str(), key.second, value.first, value.second);
}

// A report as people write one in UTF-16: prose from the fixtures, a table
// drawn with box-drawing characters, and ASCII lines like code, repeated to
// `length` characters.
QString ReportText(qsizetype length) {
    QFile file(QStringLiteral(LIRABO_TEXT_FIXTURES "/simplified.txt"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList prose = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    const QString table = QStringLiteral("┌────────┬──────┬──────┐\n"
                                         "│ 项目   │ 数量 │ 单价 │\n"
                                         "├────────┼──────┼──────┤\n"
                                         "│ 苹果   │ 12   │ 3.50 │\n"
                                         "│ 书本   │ 2    │ 45.0 │\n"
                                         "└────────┴──────┴──────┘\n");
    const QString code = QStringLiteral("int main(int argc, char** argv) {\n"
                                        "    for (int i = 0; i < argc; ++i)\n"
                                        "        printf(\"%s\\n\", argv[i]);\n"
                                        "    return 0; // done\n"
                                        "}\n");
    QString text;
    for (qsizetype i = 0; text.size() < length; ++i)
        text += prose[i % prose.size()] + u'\n' + (i % 2 == 0 ? table : code);
    return text.left(length);
}

// The heavy elements, each a rare ideograph: text that is not frequent
// characters, whose ASCII reads as NULs in every 8-bit encoding.
QString ElementsText() {
    const QString elements = QStringLiteral("89 Ac 锕 actinium\n90 Th 钍 thorium\n"
                                            "91 Pa 镤 protactinium\n93 Np 镎 neptunium\n"
                                            "95 Am 镅 americium\n96 Cm 锔 curium\n"
                                            "97 Bk 锫 berkelium\n98 Cf 锎 californium\n"
                                            "99 Es 锿 einsteinium\n100 Fm 镄 fermium\n");
    return elements.repeated(30);
}

TEST(EncodingTable, Utf16WithoutAMarkIsNotReadAsAnEncodingThatShowsNuls) {
    const std::pair<const char*, QString> texts[] = {
        {"a report of 2 000 characters", ReportText(2000)},
        {"a report of 60 000 characters", ReportText(60000)},
        {"rare ideographs", ElementsText()},
    };
    for (const auto& [what, text] : texts) {
        for (const char* encoding : {"UTF-16LE", "UTF-16BE"}) {
            const QByteArray bytes = QStringEncoder(encoding).encode(text);
            lirabo::TextDocument doc;
            lirabo::DecodePlainText(bytes, doc);
            EXPECT_EQ(doc.encoding.toStdString(), encoding) << what;
            EXPECT_TRUE(doc.Text() == text) << what << " in " << encoding;
        }
    }
}

} // namespace
