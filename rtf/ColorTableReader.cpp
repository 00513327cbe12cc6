/*
 * Builds the colour table from \red, \green and \blue words and the semicolons that close each
 * entry, and Colour reads it back by index. Start clears any earlier table and the entry being
 * read.
 */
#include "rtf/ColorTableReader.h"

#include "rtf/ReaderState.h"

namespace lirabo::rtf {

void ColorTableReader::Start() {
    colours_.clear();
    red_ = green_ = blue_ = 0;
    given_ = false;
}

void ColorTableReader::OnText(std::string_view bytes) {
    for (char c : bytes) {
        if (c != ';')
            continue;
        if (colours_.size() < kMaxColours)
            colours_.push_back(given_ ? (red_ << 16 | green_ << 8 | blue_) : -1);
        red_ = green_ = blue_ = 0;
        given_ = false;
    }
}

void ColorTableReader::OnWord(const KwInfo& info, const Token& t) {
    const std::int32_t p = t.param;
    switch (info.kw) {
    case Kw::Red:
        red_ = ClampTo(p, 0, 255);
        given_ = true;
        break;
    case Kw::Green:
        green_ = ClampTo(p, 0, 255);
        given_ = true;
        break;
    case Kw::Blue:
        blue_ = ClampTo(p, 0, 255);
        given_ = true;
        break;
    default:
        break;
    }
}

std::int32_t ColorTableReader::Colour(std::int32_t index) const {
    // Index 0 gives -1 even when the table's first entry holds a colour.
    if (index <= 0 || static_cast<std::size_t>(index) >= colours_.size())
        return -1;
    return colours_[static_cast<std::size_t>(index)];
}

} // namespace lirabo::rtf
