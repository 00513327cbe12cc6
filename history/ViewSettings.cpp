/*
 * Reads the zoom percent from the view section of the settings file, falling back to the default,
 * and writes it back on its own.
 */
#include "history/ViewSettings.h"

#include "history/IntegerText.h"

#include <string>

namespace lirabo {

std::int32_t ReadZoom(const IniFile& ini) {
    return ReadIntegerValue(ini.Read(kViewSection, kZoomKey).value_or(""), kDefaultZoom);
}

void SaveZoom(const SettingsFile& settings, std::int32_t percent) {
    // Write takes views, so the digits are kept in a string that lives until it returns.
    const std::string value = IntToStr(percent);
    settings.Write(kViewSection, {{kZoomKey, value}});
}

} // namespace lirabo
