/*
 * Fetches the system's time pattern and its AM and PM marks afresh on each call and hands them to
 * the converter for that platform's pattern syntax; nothing is cached, so a caller told of a
 * change on Windows just asks again.
 */
#include "RegionalSettings.h"

#ifdef Q_OS_WIN
#  include <qt_windows.h>
#  include <cwchar>
#else
#  include <langinfo.h>
#endif

namespace RegionalSettings {

#ifdef Q_OS_WIN
namespace {
QString localeInfo(LCTYPE type)
{
    wchar_t buffer[96] = {};
    const int size = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, buffer, 96);
    // The returned size counts the closing null: "HH:mm:ss" gives 9, so 8 characters are kept.
    // Zero means failure and yields an empty text.
    return size > 0 ? QString::fromWCharArray(buffer, size - 1) : QString();
}
} // namespace

TimeFormat userTimeFormat()
{
    return timeFormatFromWindowsPattern(localeInfo(LOCALE_STIMEFORMAT), localeInfo(LOCALE_S1159),
                                        localeInfo(LOCALE_S2359));
}

RegionalSettingsWatcher::RegionalSettingsWatcher(std::function<void()> changed)
    : m_changed(std::move(changed))
    , m_taskbarCreated(RegisterWindowMessageW(L"TaskbarCreated"))
{
}

bool RegionalSettingsWatcher::nativeEventFilter(const QByteArray &eventType, void *message,
                                                qintptr *)
{
    if (eventType != "windows_generic_MSG")
        return false;
    const MSG *msg = static_cast<const MSG *>(message);
    // lParam can be null in this message, so it is tested before wcscmp reads it.
    const bool regional = msg->message == WM_SETTINGCHANGE && msg->lParam
        && wcscmp(reinterpret_cast<const wchar_t *>(msg->lParam), L"intl") == 0;
    // Registration returns 0 on failure, which would otherwise match WM_NULL.
    if (regional || (m_taskbarCreated != 0 && msg->message == m_taskbarCreated))
        m_changed();
    // False even after a match, so Qt still handles the message.
    return false;
}
#else
TimeFormat userTimeFormat()
{
    return timeFormatFromStrftime(QByteArray(nl_langinfo(T_FMT)),
                                  QString::fromLocal8Bit(nl_langinfo(AM_STR)),
                                  QString::fromLocal8Bit(nl_langinfo(PM_STR)));
}
#endif

} // namespace RegionalSettings
