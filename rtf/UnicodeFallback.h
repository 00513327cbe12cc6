#pragma once
// \uN gives a character as a signed 16-bit number; the \ucN characters that
// follow it are its fallback for readers that cannot show it, and are
// skipped. A fallback character is a byte of text, one \'hh, an escaped
// symbol, a \bin or a word that stands for a character. Every destination
// that reads \u shares this: the count it skips with and the skipping.

#include "rtf/RtfTokenizer.h"

#include <optional>
#include <string_view>

namespace lirabo::rtf {

class UnicodeFallback {
public:
    static constexpr int kMaxCount = 16;

    // \uc's count: its parameter, within 0..kMaxCount; 1 without one.
    [[nodiscard]] static int CountOf(const Token& uc);
    // \u's character: a negative parameter counts back from 65536; nullopt
    // for one outside 16 bits.
    [[nodiscard]] static std::optional<char16_t> CharOf(std::int32_t param);

    // A \u was read: `count` fallback characters follow.
    void Expect(int count) { left_ = count; }
    // A brace or a break ends the fallback, however short it was.
    void Cancel() { left_ = 0; }
    [[nodiscard]] bool Pending() const { return left_ > 0; }
    // Drops the fallback characters from the front of `bytes`, one per byte.
    void SkipBytes(std::string_view& bytes);
    // For a token that is one character: true when it is a fallback one, to skip.
    bool SkipToken();

private:
    int left_ = 0;
};

} // namespace lirabo::rtf
