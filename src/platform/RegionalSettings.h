#pragma once

#include "ClockFormat.h"

#ifdef Q_OS_WIN
#  include <QAbstractNativeEventFilter>
#  include <functional>
#endif

namespace RegionalSettings {

// The user's long time format from the LC_TIME locale (on Windows, from the user's
// locale info). Call after the application object exists, which sets the locale.
TimeFormat userTimeFormat();

#ifdef Q_OS_WIN
// Windows announces a change of the regional settings (WM_SETTINGCHANGE with "intl") and
// a new taskbar ("TaskbarCreated"), and Qt 6.4 passes on neither; this calls `changed`
// for both.
class RegionalSettingsWatcher : public QAbstractNativeEventFilter
{
public:
    explicit RegionalSettingsWatcher(std::function<void()> changed);
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    std::function<void()> m_changed;
    unsigned int m_taskbarCreated;
};
#endif

} // namespace RegionalSettings
