#include "platform/RegionalSettings.h"

#ifdef Q_OS_WIN
#  include <qt_windows.h>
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
    return size > 0 ? QString::fromWCharArray(buffer, size - 1) : QString();
}
} // namespace

TimeFormat userTimeFormat()
{
    // Windows patterns: "H:mm:ss", "hh:mm:ss tt", "tt h:mm:ss".
    const QString pattern = localeInfo(LOCALE_STIMEFORMAT);
    QByteArray strftime;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        const bool doubled = i + 1 < pattern.size() && pattern.at(i + 1) == c;
        if (c == QLatin1Char('H') || c == QLatin1Char('h')) {
            strftime += c == QLatin1Char('H') ? (doubled ? "%H" : "%k") : (doubled ? "%I" : "%l");
        } else if (c == QLatin1Char('m')) {
            strftime += "%M";
        } else if (c == QLatin1Char('s')) {
            strftime += "%S";
        } else if (c == QLatin1Char('t')) {
            strftime += "%p";
        } else {
            strftime += QString(c).toLocal8Bit();
            continue;
        }
        while (i + 1 < pattern.size() && pattern.at(i + 1) == c)
            ++i;
    }
    return timeFormatFromStrftime(strftime, localeInfo(LOCALE_S1159), localeInfo(LOCALE_S2359));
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
