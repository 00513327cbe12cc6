/*
 * Fixture loads a fixture as raw bytes. ReadOk reads RTF with an IconvDecoder and default or given
 * Limits, and Texts passes each paragraph through Utf8 so expectations are plain UTF-8 literals.
 */
#pragma once
// Helpers shared by the RTF reader's tests: fixtures, reading that must
// succeed, and paragraph texts as UTF-8 for readable failures.

#include "rtf/RtfReader.h"
#include "tests/rtf/IconvDecoder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace lirabo::rtf::test {

inline std::string Fixture(const char* name) {
    // Binary mode keeps CR, LF and high bytes exactly as stored.
    std::ifstream in(std::string(LIRABO_RTF_FIXTURES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline Document ReadOk(std::string_view rtf, const Limits& limits = {}) {
    IconvDecoder decoder;
    std::optional<Document> doc = Read(rtf, decoder, limits);
    EXPECT_TRUE(doc.has_value());
    // After a recorded failure, an empty Document lets the test go on.
    return doc ? std::move(*doc) : Document{};
}

inline std::string Utf8(std::u16string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // A high half is joined with the unit after it: D83D then DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        // extra counts continuation bytes; U+4E2D takes 2, with lead byte 0xE4.
        const int extra = c < 0x80 ? 0 : c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
        static constexpr unsigned char kLead[] = {0x00, 0xC0, 0xE0, 0xF0};
        out += static_cast<char>(kLead[extra] | (c >> (6 * extra)));
        for (int k = extra - 1; k >= 0; --k)
            out += static_cast<char>(0x80 | ((c >> (6 * k)) & 0x3F));
    }
    return out;
}

using Lines = std::vector<std::string>;

inline Lines Texts(const Document& doc) {
    Lines out;
    for (const Paragraph& p : doc.paragraphs)
        out.push_back(Utf8(p.text));
    return out;
}

} // namespace lirabo::rtf::test
