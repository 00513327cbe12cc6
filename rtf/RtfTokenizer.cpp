/*
 * Splits RTF bytes into tokens in one forward pass. Next looks at the byte at pos_: braces return
 * at once, CR, LF and NUL are skipped, literal bytes gather into a Text run up to the next stop
 * byte, and a backslash goes to ReadControl. A Word's name and a Hex token's bytes are views into
 * the tokenizer's own word_ and hex_ buffers, so the next such token overwrites them.
 */
#include "rtf/RtfTokenizer.h"

#include "base/HexDigit.h"

#include <array>

namespace lirabo::rtf {

namespace {

constexpr bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Bytes that end a text run.
constexpr std::array<bool, 256> kStops = [] {
    std::array<bool, 256> t{};
    for (char c : {'\\', '{', '}', '\r', '\n', '\0'})
        t[static_cast<unsigned char>(c)] = true;
    return t;
}();

} // namespace

Token Tokenizer::Next() {
    while (pos_ < in_.size()) {
        const char c = in_[pos_];
        switch (c) {
        case '{':
            ++pos_;
            return {TokenType::GroupStart, {}, 0, false, 0};
        case '}':
            ++pos_;
            return {TokenType::GroupEnd, {}, 0, false, 0};
        case '\\': {
            Token t;
            if (ReadControl(t))
                return t;
            // ReadControl made no token (a trailing backslash or a broken \'), so the loop goes on
            // from wherever it left pos_.
            continue;
        }
        case '\r':
        case '\n':
        case '\0':
            ++pos_;
            continue;
        default: {
            const std::size_t start = pos_;
            while (pos_ < in_.size() && !kStops[static_cast<unsigned char>(in_[pos_])])
                ++pos_;
            return {TokenType::Text, in_.substr(start, pos_ - start), 0, false, 0};
        }
        }
    }
    // Past the end: a default Token of type End, returned again on every later call.
    return {};
}

bool Tokenizer::ReadControl(Token& t) {
    ++pos_; // the backslash
    SkipNuls();
    if (pos_ >= in_.size())
        return false;
    const char c = in_[pos_];
    if (!IsLetter(c)) {
        ++pos_;
        if (c == '\'') {
            const std::size_t afterQuote = pos_;
            SkipNuls();
            const int hi = pos_ < in_.size() ? HexDigitValue(in_[pos_]) : -1;
            if (hi < 0)
                return false; // a stray \' is dropped; what follows is read as usual
            ++pos_;
            SkipNuls();
            const int lo = pos_ < in_.size() ? HexDigitValue(in_[pos_]) : -1;
            // \'h with no second hex digit: back to just after the quote, so \'4z yields the Text
            // "4z".
            if (lo < 0) {
                pos_ = afterQuote;
                return false;
            }
            ++pos_;
            // Text in a code page is mostly written as long runs of \'hh: take
            // the whole run so that the reader handles it as one batch.
            hex_.assign(1, static_cast<char>(hi * 16 + lo));
            for (;;) {
                std::size_t q = pos_;
                while (q < in_.size() && (in_[q] == '\r' || in_[q] == '\n'))
                    ++q;
                // Only unbroken \'hh pairs with no NULs inside join the batch, so \'e4\'b8 becomes
                // one Hex token of two bytes.
                if (q + 3 >= in_.size() || in_[q] != '\\' || in_[q + 1] != '\'')
                    break;
                const int h = HexDigitValue(in_[q + 2]);
                const int l = HexDigitValue(in_[q + 3]);
                if ((h | l) < 0)
                    break;
                hex_ += static_cast<char>(h << 4 | l);
                pos_ = q + 4;
            }
            t.type = TokenType::Hex;
            t.text = hex_;
            return true;
        }
        if (c == '\r' || c == '\n') { // "\" at the end of a line is \par
            t.type = TokenType::Word;
            t.text = "par";
            return true;
        }
        t.type = TokenType::Symbol;
        t.symbol = c;
        return true;
    }

    // The name is copied: NUL bytes inside it are dropped.
    std::size_t length = 0;
    while (SkipNuls(), pos_ < in_.size() && IsLetter(in_[pos_])) {
        if (length < kMaxWordLength)
            word_[length] = in_[pos_];
        ++length;
        ++pos_;
    }
    t.type = TokenType::Word;
    // A longer name still consumes all its letters, but text stays empty so that it matches no
    // known word.
    if (length <= kMaxWordLength)
        t.text = std::string_view(word_.data(), length);

    bool negative = false;
    if (pos_ + 1 < in_.size() && in_[pos_] == '-' && IsDigit(in_[pos_ + 1])) {
        negative = true;
        ++pos_;
    }
    if (pos_ < in_.size() && IsDigit(in_[pos_])) {
        std::int64_t value = 0;
        int digits = 0;
        while (SkipNuls(), pos_ < in_.size() && IsDigit(in_[pos_])) {
            if (digits < kMaxParamDigits)
                value = value * 10 + (in_[pos_] - '0');
            ++digits;
            ++pos_;
        }
        // At most ten digits enter value, so it cannot overflow int64 before this clamp;
        // \fs99999999999 gives kMaxParam, and with a minus it gives -kMaxParam.
        if (value > kMaxParam)
            value = kMaxParam;
        t.hasParam = true;
        t.param = static_cast<std::int32_t>(negative ? -value : value);
    }
    // One space is the control's delimiter and is dropped; a second space is text.
    if (pos_ < in_.size() && in_[pos_] == ' ')
        ++pos_;

    if (t.text == "bin") {
        // The N raw bytes follow the delimiter; they may hold any byte, braces and NULs included.
        const std::size_t n = t.hasParam && t.param > 0 ? static_cast<std::size_t>(t.param) : 0;
        const std::size_t take = n < in_.size() - pos_ ? n : in_.size() - pos_;
        t.type = TokenType::Binary;
        t.text = in_.substr(pos_, take);
        pos_ += take;
    }
    return true;
}

} // namespace lirabo::rtf
