#pragma once
// Text in the locale's encoding, as the system gives it: its own messages
// (strerror), file names, and so the messages Lirabo builds from them.
//
// The locale's encoding is the character set of LC_CTYPE (UTF-8, GB18030,
// GBK, …), except that the plain ASCII of the C locale is read as UTF-8, as
// Qt reads file names there.

#include <QString>
#include <string_view>

namespace lirabo {

// The text decoded; a byte that does not form a character in the encoding
// shows as U+FFFD.
QString FromLocaleText(std::string_view bytes);

} // namespace lirabo
