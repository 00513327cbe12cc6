/*
 * Checks the RTF tokenizer by writing each input's tokens out as text, one token per line, and
 * comparing that with the expected text. Dump calls Next until it returns End, so End itself never
 * shows in the output. The cases cover words and their parameters, control symbols, hex runs,
 * dropped control bytes, \bin data and input that stops partway through a token.
 */
#include "rtf/RtfTokenizer.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace lirabo::rtf {
namespace {

// The tokens of `input`, one per line: { } \word \word=N sym:c hex:HH text:... bin:...
std::string Dump(std::string_view input) {
    Tokenizer tok(input);
    std::string out;
    for (Token t = tok.Next(); t.type != TokenType::End; t = tok.Next()) {
        switch (t.type) {
        case TokenType::GroupStart:
            out += "{";
            break;
        case TokenType::GroupEnd:
            out += "}";
            break;
        case TokenType::Word:
            out += "\\" + std::string(t.text);
            // Only a word that carried digits gets "=N", so "\b" dumps as "\b" but "\b0" would
            // dump as "\b=0".
            if (t.hasParam)
                out += "=" + std::to_string(t.param);
            break;
        case TokenType::Symbol:
            out += std::string("sym:") + t.symbol;
            break;
        case TokenType::Hex:
            out += "hex:";
            // Each byte is cast to unsigned char so that a byte above 0x7f prints as two digits,
            // for example "d6", and not as a sign-extended value. The buffer holds those two
            // digits and the NUL.
            for (char b : t.text) {
                char buf[4];
                std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(b));
                out += buf;
            }
            break;
        case TokenType::Text:
            out += "text:" + std::string(t.text);
            break;
        case TokenType::Binary:
            out += "bin:" + std::string(t.text);
            break;
        case TokenType::End:
            break;
        }
        out += "\n";
    }
    return out;
}

// name labels a failing case through SCOPED_TRACE, and tokens is the whole expected dump, with
// each line ending in "\n".
struct TokenCase {
    const char* name;
    std::string input;
    std::string tokens;
};

TEST(RtfTokenizer, SplitsInputIntoTokens) {
    // In the first case the single space after "-720" only ends the parameter, so "\li-720  y"
    // gives a text token of " y" that keeps the second space.
    const TokenCase cases[] = {
        {"words, parameters and the delimiting space", "{\\b\\fs24 x\\li-720  y}",
         "{\n\\b\n\\fs=24\ntext:x\n\\li=-720\ntext: y\n}\n"},
        {"a minus without digits is text", "\\b-x", "\\b\ntext:-x\n"},
        {"control symbols", "\\~\\-\\_\\{\\}\\\\\\*",
         "sym:~\nsym:-\nsym:_\nsym:{\nsym:}\nsym:\\\nsym:*\n"},
        {"consecutive hex bytes are one token, any case", "\\'d6\\'D0\r\n\\'41 \\'42",
         "hex:d6d041\ntext: \nhex:42\n"},
        {"a hex run stops at a stray \\'", "\\'41\\'4x", "hex:41\ntext:4x\n"},
        {"a stray \\' is dropped", "a\\'zq\\'4", "text:a\ntext:zq\ntext:4\n"},
        {"CR, LF and NUL end text and are dropped", std::string("ab\r\ncd\0e", 8),
         "text:ab\ntext:cd\ntext:e\n"},
        {"backslash-newline is \\par", "a\\\nb", "text:a\n\\par\ntext:b\n"},
        {"a word longer than 32 letters has no name", "\\" + std::string(33, 'a') + "5 x",
         "\\=5\ntext:x\n"},
        {"a word of 32 letters keeps its name", "\\" + std::string(32, 'b'),
         "\\" + std::string(32, 'b') + "\n"},
        {"parameters are clamped and extra digits read", "\\u99999999999999 \\u-99999999999",
         "\\u=2147483647\n\\u=-2147483647\n"},
        {"\\bin takes raw bytes, braces included", "\\bin3 {}\\x}", "bin:{}\\\ntext:x\n}\n"},
        {"\\bin past the end takes what is there", "\\bin100 ab", "bin:ab\n"},
        {"\\bin without a count takes nothing", "\\bin x", "bin:\ntext:x\n"},
        {"a backslash at the end", "a\\", "text:a\n"},
    };
    // EXPECT_EQ does not stop the loop, so every case runs, and each failure is reported with its
    // own case's name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Dump(c.input), c.tokens);
    }
}

} // namespace
} // namespace lirabo::rtf
