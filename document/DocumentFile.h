#pragma once
// Reading a document's bytes from disk, once, with the reader's errors.

#include <QByteArray>
#include <string>

namespace lirabo {

// Documents larger than this are refused with "Failed to Load Stream": their
// decoded text would take several times as much memory.
inline constexpr qint64 kMaxDocumentBytes = 512LL * 1024 * 1024;

// The path made absolute against the working folder, for messages.
std::string FullPathOf(const std::string& path);

// Reads the whole regular file at `path`.
// Throws EFOpenError ("Cannot open file "<full path>". <reason>") when it cannot be
// opened or is not a regular file (a folder, FIFO, device or socket fails at once
// instead of blocking or reading forever), and EOutOfResources when it is too large
// or reading it fails.
QByteArray ReadDocumentFile(const std::string& path);

} // namespace lirabo
