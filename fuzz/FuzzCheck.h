#pragma once
// A failed property in a fuzz target: print what differs and abort, so that
// libFuzzer records the input as a crash.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace lirabo::fuzz {

inline std::string Escaped(std::string_view s) {
    std::string out;
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F && c != '\\') {
            out += c;
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", u);
            out += buf;
        }
    }
    return out;
}

inline std::string Escaped(const std::vector<std::string>& list) {
    std::string out = "{";
    for (const std::string& s : list)
        out += "\"" + Escaped(s) + "\" ";
    return out + "}";
}

[[noreturn]] inline void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "PROPERTY FAILED: %s\n%s\n", what, detail.c_str());
    std::abort();
}

} // namespace lirabo::fuzz
