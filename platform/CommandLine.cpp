/*
 * Reads Lirabo's own options before the application exists and answers them on the terminal.
 * ReadCommandLine scans argv once: it collects positional arguments, passes over Qt's options and
 * their values, and stops at the first help, version or bad option. AnswerCommandLine then prints
 * the chosen text, converted from UTF-8 to the locale's encoding by InLocaleEncoding, and returns
 * the exit status.
 */
#include "platform/CommandLine.h"

#include "resources/Version.h"

#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <iconv.h>
#include <langinfo.h>
#include <string_view>

namespace lirabo {
namespace {

constexpr const char* kUsage = "用法：lirabo [选项] [文件]\n"
                               "Usage: lirabo [OPTION]... [FILE]\n";

constexpr const char* kHelpBody =
    "\n"
    "小巧快速的纯文本与 RTF 文档阅读器，记住每个文档读到的位置。\n"
    "A small, fast reader for plain-text and RTF documents that remembers\n"
    "where you stopped in each.\n"
    "\n"
    "  文件 FILE      打开它，如同把它拖到窗口上 / open it as if dropped on the window\n"
    "  -h, --help     显示本帮助并退出 / show this help and exit\n"
    "  -V, --version  显示版本并退出 / show the version and exit\n"
    "\n"
    "也接受 Qt 的标准选项，如 -platform 与 -style。\n"
    "Qt's standard options, such as -platform and -style, are accepted too.\n"
    "\n"
    "阅读历史保存在 $XDG_CONFIG_HOME/lirabo/tini.ini（默认 ~/.config/lirabo/tini.ini）。\n"
    "The reading history is kept in $XDG_CONFIG_HOME/lirabo/tini.ini\n"
    "(by default ~/.config/lirabo/tini.ini).\n";

// Qt's options (QGuiApplication's and QApplication's) that take the next
// argument as their value, unless given as `-name=value`.
constexpr std::array<std::string_view, 14> kQtOptionsWithValue = {
    "platform",        "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
    "display",         "geometry",           "name",          "title",
    "style",           "stylesheet"};
constexpr std::array<std::string_view, 7> kQtFlags = {
    "reverse", "nograb", "dograb", "sync", "widgetcount", "testability", "qmljsdebugger"};

// A linear scan; the two tables hold fourteen and seven names.
template <std::size_t N>
bool Contains(const std::array<std::string_view, N>& names, std::string_view name) {
    for (const std::string_view n : names)
        if (n == name)
            return true;
    return false;
}

// Builds the message for a bad option. Misuse("未知选项 / unknown option", "-x") begins "lirabo: 未知选项
// / unknown option '-x'", followed by the usage and a pointer to --help.
CommandLineAnswer Misuse(std::string_view what, std::string_view option) {
    std::string text = "lirabo: ";
    text += what;
    text += " '";
    text += option;
    text += "'\n";
    text += kUsage;
    text += "“lirabo --help” 给出更多说明。Try 'lirabo --help' for more information.\n";
    return {CommandLineAnswer::Action::Misuse, text, {}};
}

// `text` (UTF-8) in the locale's encoding. The C locale's ASCII is taken as
// UTF-8, as Lirabo reads its texts there; a character the encoding lacks
// becomes '?'.
std::string InLocaleEncoding(const std::string& text) {
    const std::string_view charset = nl_langinfo(CODESET);
    // The charset is read after AnswerCommandLine has called setlocale, so it reflects the
    // environment rather than the C locale.
    if (charset == "UTF-8" || charset == "ANSI_X3.4-1968" || charset == "ASCII")
        return text;
    iconv_t cd = iconv_open(nl_langinfo(CODESET), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return text;
    // iconv advances a non-const pointer, so it works on a copy.
    std::string in = text;
    std::string out;
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    // Converts through a 512-byte buffer. E2BIG only means the buffer filled up, so the loop runs
    // again from where iconv stopped.
    while (inLeft > 0) {
        std::array<char, 512> buffer{};
        char* outPtr = buffer.data();
        std::size_t outLeft = buffer.size();
        const std::size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buffer.data(), static_cast<std::size_t>(outPtr - buffer.data()));
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // Skip the whole UTF-8 character the encoding cannot take.
            out += '?';
            // iconv leaves inPtr at the byte it could not convert; the lead byte and every
            // continuation byte (10xxxxxx) after it are stepped over.
            do {
                ++inPtr;
                --inLeft;
            } while (inLeft > 0 && (static_cast<unsigned char>(*inPtr) & 0xC0) == 0x80);
        }
    }
    iconv_close(cd);
    return out;
}

} // namespace

CommandLineAnswer ReadCommandLine(int argc, const char* const* argv) {
    CommandLineAnswer run;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") {
            for (++i; i < argc; ++i)
                run.documents.emplace_back(argv[i]);
            break;
        }
        // A lone "-" is shorter than two characters, so it counts as a document.
        if (arg.size() < 2 || arg[0] != '-') {
            run.documents.emplace_back(arg); // a document, or "-"
            continue;
        }
        // Returning at once makes the first of help and version win and leaves later arguments
        // unchecked; a bad option placed earlier has already returned Misuse.
        if (arg == "-h" || arg == "--help")
            return {CommandLineAnswer::Action::Help, std::string(kUsage) + kHelpBody, {}};
        if (arg == "-V" || arg == "--version")
            return {CommandLineAnswer::Action::Version,
                    std::string("Lirabo ") + kFileVersion + "\n",
                    {}};
        // Qt reads -name and --name alike, and -name=value.
        std::string_view name = arg.substr(arg[1] == '-' ? 2 : 1);
        // "--style=fusion" gives the name style with its value attached. "-style fusion" consumes
        // the next argument as the value, and "-style" as the last argument is misuse.
        const std::size_t equals = name.find('=');
        const bool hasValue = equals != std::string_view::npos;
        name = name.substr(0, equals);
        if (Contains(kQtOptionsWithValue, name)) {
            if (!hasValue && ++i >= argc)
                return Misuse("选项需要一个值 / option needs a value", arg);
            continue;
        }
        if (Contains(kQtFlags, name))
            continue;
        return Misuse("未知选项 / unknown option", arg);
    }
    return run;
}

int AnswerCommandLine(const CommandLineAnswer& answer) {
    if (answer.action == CommandLineAnswer::Action::Run)
        return -1;
    // The environment's locale is taken only here, when something is printed, so that nl_langinfo
    // reports its charset.
    std::setlocale(LC_ALL, "");
    const bool misuse = answer.action == CommandLineAnswer::Action::Misuse;
    const std::string text = InLocaleEncoding(answer.text);
    std::FILE* out = misuse ? stderr : stdout;
    std::fwrite(text.data(), 1, text.size(), out);
    // A failed flush turns help or version into status 1; misuse keeps status 2 either way.
    if (std::fflush(out) != 0 && !misuse)
        return 1; // `lirabo --help > /dev/full` says so by its status
    return misuse ? 2 : 0;
}

} // namespace lirabo
