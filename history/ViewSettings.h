#pragma once
// The reading view's own settings, in a section of the settings file of their
// own, so that the history's section stays exactly as it always was:
//
//   [view]
//   zoom=150
//
// "zoom" is the view's zoom in percent, read with the integer syntax; the view
// clamps what it cannot show.

#include "history/IniFile.h"
#include "history/SettingsFile.h"

#include <cstdint>

namespace lirabo {

inline constexpr const char* kViewSection = "view";
inline constexpr const char* kZoomKey = "zoom";
inline constexpr std::int32_t kDefaultZoom = 100;

// The stored zoom; kDefaultZoom when there is none or it is not a number.
[[nodiscard]] std::int32_t ReadZoom(const IniFile& ini);

// Writes the zoom, keeping the rest of the file. Throws EIniFileException as
// SettingsFile::Write does, leaving the file as it was.
void SaveZoom(const SettingsFile& settings, std::int32_t percent);

} // namespace lirabo
