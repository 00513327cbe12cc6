#pragma once
// What opening a document file says: the RTF size limit and its message, and
// the full path that the open errors name (the open itself is ByteSource's).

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

} // namespace lirabo
