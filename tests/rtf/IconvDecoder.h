/*
 * Converts code-page bytes to UTF-16LE through iconv for the reader's tests. It picks the iconv
 * charset name from the Windows code page number and uses CP1252 when iconv_open rejects that
 * name.
 */
#pragma once
// A CodePageDecoder for the core's tests, on glibc's iconv.

#include "rtf/RtfReader.h"

#include <cerrno>
#include <iconv.h>
#include <string>

namespace lirabo::rtf::test {

class IconvDecoder final : public CodePageDecoder {
public:
    void Decode(int windowsCodePage, std::string_view bytes, std::u16string& out) override {
        // 936 opens GB18030, which covers GBK, and 10000 opens MACINTOSH; any other number n opens
        // CPn, for example CP1251.
        const std::string name = windowsCodePage == 936 ? "GB18030"
                                 : windowsCodePage == 10000
                                     ? "MACINTOSH"
                                     : "CP" + std::to_string(windowsCodePage);
        iconv_t cd = iconv_open("UTF-16LE", name.c_str());
        if (cd == reinterpret_cast<iconv_t>(-1))
            cd = iconv_open("UTF-16LE", "CP1252");
        // iconv advances a non-const input pointer, so the bytes are copied first.
        std::string in(bytes);
        char* inPtr = in.data();
        std::size_t inLeft = in.size();
        while (inLeft > 0) {
            char16_t buf[256];
            char* outPtr = reinterpret_cast<char*>(buf);
            std::size_t outLeft = sizeof buf;
            const std::size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
            out.append(buf, static_cast<std::size_t>(reinterpret_cast<char16_t*>(outPtr) - buf));
            // E2BIG only means buf filled up, and the loop simply runs again; any other error is
            // handled below so that inLeft still shrinks.
            if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
                out.push_back(u'\uFFFD'); // invalid or incomplete: skip one byte
                ++inPtr;
                --inLeft;
            }
        }
        iconv_close(cd);
    }
};

} // namespace lirabo::rtf::test
