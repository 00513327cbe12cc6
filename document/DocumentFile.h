#pragma once
// Reading a document's bytes from disk, once, with the reader's errors.

#include <QByteArray>
#include <string>

namespace lirabo {

// RTF is read and parsed whole, into several times its size: larger RTF documents
// are refused (plain text has no such limit; it is read as it is shown).
inline constexpr qint64 kMaxRtfBytes = 512LL * 1024 * 1024;

// The message that refuses an RTF document over kMaxRtfBytes.
std::string RtfTooLargeMessage();

// The path made absolute against the working folder, for messages.
std::string FullPathOf(const std::string& path);

// Reads the whole regular file at `path`.
// Throws EFOpenError ("Cannot open file "<full path>". <reason>") when it cannot be
// opened or is not a regular file (a folder, FIFO, device or socket fails at once
// instead of blocking or reading forever), EDocumentTooLarge when it is larger than
// kMaxRtfBytes, and EOutOfResources when reading it fails.
QByteArray ReadDocumentFile(const std::string& path);

} // namespace lirabo
