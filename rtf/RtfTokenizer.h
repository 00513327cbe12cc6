#pragma once
// Splits RTF bytes into tokens. Never fails: every input, however broken,
// is a sequence of tokens ending with End, read in one linear pass.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lirabo::rtf {

enum class TokenType : std::uint8_t {
    End,        // no more input
    GroupStart, // {
    GroupEnd,   // }
    Word,       // \name or \nameN; `text` is the name (valid until the next token),
                // empty when longer than kMaxWordLength
    Symbol,     // \ followed by one non-letter; `symbol` is that byte
    Hex,        // one or more \'hh in a row (line breaks between them allowed); `text`
                // holds their byte values (valid until the next token)
    Text,       // a run of literal bytes (no CR, LF or NUL); `text` holds them
    Binary,     // the raw bytes of \binN (cut at the end of the input); `text` holds them
};

struct Token {
    TokenType type = TokenType::End;
    std::string_view text;
    std::int32_t param = 0; // clamped to +-kMaxParam
    bool hasParam = false;
    char symbol = 0;
};

class Tokenizer {
public:
    static constexpr std::size_t kMaxWordLength = 32;
    static constexpr int kMaxParamDigits = 10; // further digits are read but not counted
    static constexpr std::int32_t kMaxParam = 2147483647;

    explicit Tokenizer(std::string_view input) : in_(input) {}

    Token Next();
    [[nodiscard]] std::size_t Position() const { return pos_; }

private:
    // Reads the control after a backslash into t; false when it yields no token.
    bool ReadControl(Token& t);
    void SkipNuls() {
        while (pos_ < in_.size() && in_[pos_] == '\0')
            ++pos_;
    }

    std::string_view in_;
    std::size_t pos_ = 0;
    std::array<char, kMaxWordLength> word_{}; // the last word's name
    std::string hex_;                         // the last Hex token's bytes
};

} // namespace lirabo::rtf
