// libFuzzer target for the RTF reader core. Beyond not crashing, it checks
// the model's contracts: runs are contiguous and cover each paragraph, no
// paragraph holds a '\n' or '\r', and picture paragraphs are one U+FFFC.

#include "rtf/RtfReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Cheap stand-in for Qt's decoders: one character per byte, or per lead and
// trail byte in the double-byte code pages, so lengths vary as they do for real.
class FuzzDecoder final : public lirabo::rtf::CodePageDecoder {
public:
    void Decode(int windowsCodePage, std::string_view bytes, std::u16string& out) override {
        const bool doubleByte = windowsCodePage == 932 || windowsCodePage == 936 ||
                                windowsCodePage == 949 || windowsCodePage == 950;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            if (doubleByte && b >= 0x81 && i + 1 < bytes.size()) {
                out.push_back(static_cast<char16_t>(
                    0x4E00 + (b << 8 | static_cast<unsigned char>(bytes[++i])) % 0x5000));
                continue;
            }
            out.push_back(b < 0x80 ? char16_t{b} : static_cast<char16_t>(0x00A0 + b));
        }
    }
};

void Check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    FuzzDecoder decoder;
    lirabo::rtf::Limits limits;
    limits.maxGroupDepth = 64; // reach the past-the-limit paths with small inputs
    const auto doc = lirabo::rtf::Read(input, decoder, limits);
    Check(doc.has_value() == lirabo::rtf::LooksLikeRtf(input));
    if (!doc)
        return 0;
    for (const auto& p : doc->paragraphs) {
        if (p.picture) {
            Check(p.text == u"\uFFFC" && p.runs.empty() && !p.picture->data.empty());
            continue;
        }
        Check(p.text.find_first_of(u"\n\r") == std::u16string::npos);
        std::size_t end = 0;
        for (const auto& r : p.runs) {
            Check(r.start == end && r.length > 0);
            end += r.length;
        }
        Check(end == p.text.size());
    }
    return 0;
}
