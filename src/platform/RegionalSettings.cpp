/*
 * Asks the system for the pieces of the user's time format and passes them to a parser that builds
 * the TimeFormat. Windows supplies a pattern and two day-half texts; elsewhere strftime-style
 * formats come from the locale, and its digits are added afterwards. Nothing is cached here, so a
 * caller told of a change by the Windows event filter has to ask again.
 */
#include "RegionalSettings.h"

#ifdef Q_OS_WIN
#  include <qt_windows.h>
#  include <cwchar>
#else
#  include <langinfo.h>
#  include <ctime>
#endif

namespace RegionalSettings {

#ifdef Q_OS_WIN
namespace {
QString localeInfo(LCTYPE type)
{
    wchar_t buffer[96] = {};
    const int size = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, buffer, 96);
    // The returned size counts the closing null, hence the minus one; zero means failure and gives
    // an empty string.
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
    // lParam may be null for this message, so it is tested before the comparison reads it.
    const bool regional = msg->message == WM_SETTINGCHANGE && msg->lParam
        && wcscmp(reinterpret_cast<const wchar_t *>(msg->lParam), L"intl") == 0;
    // Zero means the registration failed; unchecked, it would match WM_NULL.
    if (regional || (m_taskbarCreated != 0 && msg->message == m_taskbarCreated))
        m_changed();
    // False lets Qt go on handling the message.
    return false;
}
#else
namespace {
// The locale's own digits for 0..59, as strftime writes "%OM"; none where they are the
// plain two-digit numbers.
QStringList localDigits()
{
    QStringList digits;
    bool own = false;
    std::tm moment = {};
    char buffer[64];
    for (int value = 0; value < 60; ++value) {
        moment.tm_min = value;
        const size_t size = std::strftime(buffer, sizeof buffer, "%OM", &moment);
        const QString shown = QString::fromLocal8Bit(buffer, qsizetype(size));
        // For 7 the plain form is "07"; one differing value keeps all sixty, so the index stays
        // the number.
        own = own || shown != QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
        digits << shown;
    }
    return own ? digits : QStringList();
}
} // namespace

TimeFormat userTimeFormat()
{
    TimeFormat format = timeFormatFromStrftime(QByteArray(nl_langinfo(T_FMT)),
                                               QString::fromLocal8Bit(nl_langinfo(AM_STR)),
                                               QString::fromLocal8Bit(nl_langinfo(PM_STR)),
                                               QByteArray(nl_langinfo(T_FMT_AMPM)));
    format.localDigits = localDigits();
    return format;
}
#endif

} // namespace RegionalSettings
