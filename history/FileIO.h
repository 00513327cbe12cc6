#pragma once
// Whole-file reads and crash-safe whole-file replacement.

#include <string>

namespace lirabo {

enum class ReadResult { Ok, Missing, Failed };

// Reads the whole file. Missing: it does not exist (or a parent folder does not).
ReadResult ReadWholeFile(const std::string& path, std::string& bytes, int* error = nullptr);

// Replaces the file at `path` with `bytes` so that, whatever happens, the path
// holds either the old content or the new, never a mix: the bytes go to a
// temporary file in the same folder, are flushed to disk, and the temporary
// file is renamed over the old one. Missing parent folders are made (mode 0700).
// The file is created readable and writable by its owner only. Returns false,
// with errno in *error, and leaves the old file untouched, when any step fails.
bool ReplaceFileAtomically(const std::string& path, const std::string& bytes, int* error = nullptr);

} // namespace lirabo
