#pragma once
// The colour table (\colortbl): the colours that \cf, \cb and \highlight
// give by index.

#include "rtf/RtfKeywords.h"
#include "rtf/RtfTokenizer.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace lirabo::rtf {

class ColorTableReader {
public:
    // Entries past this many are not kept (their indices give the automatic
    // colour), so a table of semicolons costs no more than this.
    static constexpr std::size_t kMaxColours = 16384;

    void Start();
    void OnText(std::string_view bytes);
    void OnWord(const KwInfo& info, const Token& t);

    // The colour of table index `index` as 0xRRGGBB; -1 for automatic (index
    // 0, an entry without a colour, or one past the table).
    [[nodiscard]] std::int32_t Colour(std::int32_t index) const;

private:
    std::vector<std::int32_t> colours_; // 0xRRGGBB or -1 (automatic)
    // the entry being read
    std::int32_t red_ = 0, green_ = 0, blue_ = 0;
    bool given_ = false;
};

} // namespace lirabo::rtf
