/*
 * Makes the absolute path that open errors name, and words the refusal of RTF over its limit.
 */
#include "document/DocumentFile.h"

#include <cstring>
#include <unistd.h>

namespace lirabo {
std::string FullPathOf(const std::string& path) {
    if (!path.empty() && path.front() == '/')
        return path;
    std::string cwd(4096, '\0');
    if (getcwd(cwd.data(), cwd.size()) == nullptr)
        return path;
    cwd.resize(std::strlen(cwd.c_str()));
    // A root working folder already ends in a slash: "/" and "a.txt" give "/a.txt".
    return cwd + (cwd.back() == '/' ? "" : "/") + path;
}

std::string RtfTooLargeMessage() {
    return "RTF documents larger than " + std::to_string(kMaxRtfBytes >> 20) + " MB are not opened";
}

} // namespace lirabo
