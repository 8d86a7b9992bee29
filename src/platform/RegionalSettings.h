#pragma once

#include "core/ClockFormat.h"

namespace RegionalSettings {

// The user's long time format from the LC_TIME locale (on Windows, from the user's
// locale info). Call after the application object exists, which sets the locale.
TimeFormat userTimeFormat();

} // namespace RegionalSettings
