#pragma once

#include <QByteArray>
#include <QString>

QT_BEGIN_NAMESPACE
class QTime;
QT_END_NAMESPACE

// The user's long time format, reduced to what the clock text depends on.
struct TimeFormat
{
    bool leadingZeroHour = true;
    QString separator = QStringLiteral(":"); // at most one character
    bool twelveHour = false;
    QString amMarker;
    QString pmMarker;
    bool markerFirst = false;
};

// Reads a strftime() time pattern such as the locale's T_FMT ("%H:%M:%S", "%r",
// "%p %I:%M:%S", "%k.%M.%S").
TimeFormat timeFormatFromStrftime(const QByteArray &pattern, const QString &amMarker,
                                  const QString &pmMarker);

// Reads a Windows time pattern (LOCALE_STIMEFORMAT) such as "HH:mm:ss", "h:mm:ss tt",
// "tt hh:mm:ss" or "HH'h'mm", where text in single quotes is taken literally.
TimeFormat timeFormatFromWindowsPattern(const QString &pattern, const QString &amMarker,
                                        const QString &pmMarker);

// The clock text: hour as the format asks, then separator, two-digit minutes, separator,
// two-digit seconds; in a 12-hour format the marker with one blank before or after.
QString formatClockText(const QTime &time, const TimeFormat &format);

// The clock text for a moment given in seconds since the epoch, in local time.
QString clockTextAt(qint64 second, const TimeFormat &format);
