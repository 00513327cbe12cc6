#pragma once
// Text in the locale's encoding for the tests' expectations, through glibc's
// iconv rather than the reader's own decoder: what the system says (strerror)
// and file names as the locale spells them.
#include <QString>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <string>
#include <string_view>

namespace lirabo::test {

// The locale's character set, with the C locale's ASCII taken as UTF-8 as the reader takes it.
inline std::string LocaleCharset() {
    const std::string_view charset = nl_langinfo(CODESET);
    return charset == "ANSI_X3.4-1968" ? std::string("UTF-8") : std::string(charset);
}

// `text` converted; a byte the converter cannot take shows as "\x01", which no
// expectation holds.
inline std::string Convert(const std::string& text, const std::string& from,
                           const std::string& to) {
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return "(no conversion from " + from + " to " + to + ")";
    std::string in = text;
    std::string out;
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    while (inLeft > 0) {
        char buffer[256];
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            out += '\x01';
            ++inPtr;
            --inLeft;
        }
    }
    iconv_close(cd);
    return out;
}

inline QString FromLocale(const std::string& bytes) {
    return QString::fromStdString(Convert(bytes, LocaleCharset(), "UTF-8"));
}
inline std::string ToLocale(const QString& text) {
    return Convert(text.toStdString(), "UTF-8", LocaleCharset());
}

// The system's message for an errno value, as it reads in the current locale.
inline QString SystemMessage(int error) {
    return FromLocale(std::strerror(error));
}

} // namespace lirabo::test
