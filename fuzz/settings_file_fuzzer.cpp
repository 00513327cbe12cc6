// The settings file, whatever it holds:
//  - parsing and serializing gives back the same bytes (files with one kind of
//    line end; mixed ones take the first line's) and every value;
//  - a value written reads back, here and after a serialize → parse, and no
//    other key changes;
//  - the history loaded from it, saved through a real file and loaded again,
//    is the same history, and what else the file holds is kept; a save that
//    fails leaves the file as it was.
//
// Input: which section and key to write, the value, then the file's bytes.

#include "base/Exceptions.h"
#include "fuzz/FuzzCheck.h"
#include "history/FileIO.h"
#include "history/HistoryStore.h"
#include "history/IniFile.h"

#include <cstdint>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace lirabo;
using lirabo::fuzz::Escaped;
using lirabo::fuzz::Fail;

namespace {

// The names differ only in case, and empty names are included, so a write may also reach a
// differently spelled pair.
const char* const kSections[] = {"group0", "GROUP0", "Group1", ""};
const char* const kKeys[] = {"recentfiles", "RecentFilesP", "lastindex", "k", ""};

// '\n' is not listed here, since values holding it are refused.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Lower-cases ASCII letters only, to find which probed pairs name the same entry.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return out;
}

// Counts bare LFs and CR LFs separately. "a\r\nb\n" has one of each and gives false. A text
// without any LF gives true.
bool OneKindOfLineEnd(std::string_view bytes) {
    std::size_t lf = 0;
    std::size_t crlf = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n')
            (i > 0 && bytes[i - 1] == '\r' ? crlf : lf) += 1;
    }
    return lf == 0 || crlf == 0;
}

// Gives 4 × 5 = 20 reads, sections outer and keys inner. The loops below walk the same order with
// a running index n.
std::vector<std::optional<std::string>> Probe(const IniFile& ini) {
    std::vector<std::optional<std::string>> values;
    for (const char* s : kSections)
        for (const char* k : kKeys)
            values.push_back(ini.Read(s, k));
    return values;
}

// The settings file lives on tmpfs, where fsync costs nothing.
const std::string& SettingsPath() {
    // Computed once per process. The process id keeps parallel fuzzing processes apart, and the
    // atexit handler removes both candidate directories.
    static const std::string path = [] {
        std::string dir = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                          std::string("/lirabo-fuzz-") + std::to_string(getpid());
        std::atexit([] {
            std::system(("rm -rf '/dev/shm/lirabo-fuzz-" + std::to_string(getpid()) +
                         "' '/tmp/lirabo-fuzz-" + std::to_string(getpid()) + "'")
                            .c_str());
        });
        return dir + "/tini.ini";
    }();
    return path;
}

void CheckParseSerialize(std::string_view bytes) {
    const std::string once = IniFile::Parse(bytes).Serialize();
    // Byte-for-byte equality is demanded only for a single kind of line end. The values must match
    // in every case.
    if (OneKindOfLineEnd(bytes) && once != bytes)
        Fail("parse -> serialize keeps the bytes",
             "in  \"" + Escaped(bytes) + "\"\nout \"" + Escaped(once) + "\"");
    if (Probe(IniFile::Parse(once)) != Probe(IniFile::Parse(bytes)))
        Fail("parse -> serialize keeps every value",
             "in  \"" + Escaped(bytes) + "\"\nout \"" + Escaped(once) + "\"");
}

void CheckWriteRead(std::string_view bytes, std::size_t s, std::size_t k,
                    const std::string& value) {
    IniFile ini = IniFile::Parse(bytes);
    const auto before = Probe(ini);
    const bool lineBreak = value.find('\n') != std::string::npos;
    const bool written = ini.Write(kSections[s], kKeys[k], value);
    // A Write must succeed exactly when the value holds no LF.
    if (written == lineBreak)
        Fail("Write refuses exactly the values with a LF", Escaped(value));
    if (!written) {
        if (Probe(ini) != before)
            Fail("a refused Write changes nothing", Escaped(bytes));
        return;
    }
    // A value is expected back trimmed of blanks at both ends. " a\t" reads as "a", and all blanks
    // read as "".
    std::string_view want = value;
    while (!want.empty() && IsSpace(want.front()))
        want.remove_prefix(1);
    while (!want.empty() && IsSpace(want.back()))
        want.remove_suffix(1);
    const IniFile reparsed = IniFile::Parse(ini.Serialize());
    // The value is checked both in memory and after serializing and parsing again.
    for (const IniFile* file : {static_cast<const IniFile*>(&ini), &reparsed}) {
        if (file->Read(kSections[s], kKeys[k]) != std::string(want))
            Fail("Write then Read gives the value", "file \"" + Escaped(bytes) + "\"\nvalue \"" +
                                                        Escaped(value) + "\"\nafter \"" +
                                                        Escaped(ini.Serialize()) + "\"");
        const auto after = Probe(*file);
        std::size_t n = 0;
        for (const char* ps : kSections) {
            for (const char* pk : kKeys) {
                // A case-insensitive match counts as the written pair. Writing GROUP0/k may change
                // group0/k, so both are exempt.
                const bool same = Lower(ps) == Lower(kSections[s]) && Lower(pk) == Lower(kKeys[k]);
                if (!same && after[n] != before[n])
                    Fail("Write changes no other key",
                         std::string(ps) + "/" + pk + " in \"" + Escaped(bytes) + "\"");
                ++n;
            }
        }
    }
}

void CheckHistoryRoundTrip(std::string_view bytes) {
    const SettingsFile settings(kSettingsFileName, SettingsPath());
    // The fuzz input becomes the settings file on disk before the history is loaded from it.
    if (!ReplaceFileAtomically(settings.Path(), std::string(bytes)))
        Fail("set up the settings file", settings.Path());
    ReadingHistory first;
    LoadHistory(settings, first);
    if (first.HistoryPositions.Count() < first.HistoryFiles.Count())
        Fail("every document has a position", Escaped(bytes));
    // The probed values are taken before saving, to be compared with what the file holds
    // afterwards.
    const auto others = Probe(settings.Read());

    try {
        SaveHistory(settings, first);
    } catch (const EIniFileException&) {
        std::string now;
        ReadWholeFile(settings.Path(), now);
        if (now != bytes)
            Fail("a failed save leaves the file as it was", Escaped(bytes));
        Fail("a history loaded from a writable file saves", Escaped(bytes));
    }
    ReadingHistory second;
    LoadHistory(settings, second);
    if (second.HistoryFilesText != first.HistoryFilesText ||
        second.HistoryPositionsText != first.HistoryPositionsText ||
        second.CurrentIndex != first.CurrentIndex || !(second.HistoryFiles == first.HistoryFiles) ||
        !(second.HistoryPositions == first.HistoryPositions))
        Fail("load -> save -> load gives the same history", Escaped(bytes));
    const auto kept = Probe(settings.Read());
    std::size_t n = 0;
    for (const char* ps : kSections) {
        for (const char* pk : kKeys) {
            const std::string key = Lower(pk);
            // Only the files, positions and last-index keys of the history section may change with
            // a save. The comparison lowers the section, so kHistorySection is assumed lower case.
            const bool history = Lower(ps) == kHistorySection &&
                                 (key == kFilesKey || key == kPositionsKey || key == kLastIndexKey);
            if (!history && kept[n] != others[n])
                Fail("a save keeps the other keys",
                     std::string(ps) + "/" + pk + " in \"" + Escaped(bytes) + "\"");
            ++n;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // The section and key indices and a value of up to 256 bytes come out first. What remains of
    // the input is the file.
    const std::size_t s = in.ConsumeIntegralInRange<std::size_t>(0, std::size(kSections) - 1);
    const std::size_t k = in.ConsumeIntegralInRange<std::size_t>(0, std::size(kKeys) - 1);
    const std::string value = in.ConsumeRandomLengthString(256);
    const std::string bytes = in.ConsumeRemainingBytesAsString();

    // Each check parses the bytes anew. Only the last one touches the file on disk.
    CheckParseSerialize(bytes);
    CheckWriteRead(bytes, s, k, value);
    CheckHistoryRoundTrip(bytes);
    return 0;
}
