/*
 * Turns raw bytes into JSON string literals, alone or as an array. Each step asks Utf8SequenceAt
 * how long a valid UTF-8 sequence starts at the current byte, then copies that sequence, escapes a
 * one-byte character, or puts U+FFFD in place of a single bad byte.
 */
#include "tools/inspect/JsonText.h"

#include "base/Utf8.h"

#include <cstdio>

namespace lirabo::inspect {

std::string JsonString(std::string_view bytes) {
    std::string out = "\"";
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t len = Utf8SequenceAt(bytes, i).length;
        // A length of zero means the byte at i starts no valid sequence. Only that one byte is
        // replaced and skipped, so the next byte is tried afresh.
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        const char c = bytes[i];
        if (len == 1) {
            const auto u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else if (c == '\n') {
                out += "\\n";
            } else if (c == '\r') {
                out += "\\r";
            } else if (c == '\t') {
                out += "\\t";
            } else if (u < 0x20 || u == 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", u);
                out += buf;
            } else {
                out += c;
            }
        } else {
            out.append(bytes.substr(i, len));
        }
        i += len;
    }
    out += '"';
    return out;
}

std::string JsonStringArray(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += JsonString(items[i]);
    }
    out += ']';
    return out;
}

} // namespace lirabo::inspect
