#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

QT_BEGIN_NAMESPACE
class QDateTime;
class QTime;
QT_END_NAMESPACE

// The user's long time format as the parts its pattern names, in order: the clock shows
// exactly what the system's own formatting of the pattern shows (`date +%X` on Linux,
// GetTimeFormatEx on Windows), units such as 時, 分, 秒 and the 12-hour markers included.
struct TimeFormat
{
    struct Part
    {
        enum Kind { Text, Hour, Minute, Second, Marker, ZoneName, ZoneOffset };
        enum Case { AsIs, Upper, Lower };

        Kind kind = Text;
        QString text;             // Text: shown as it stands
        bool twelveHour = false;  // Hour: 1..12 rather than 0..23
        QChar pad;                // numbers: filled up to `width` with this; none when null
        int width = 0;
        bool localDigits = false; // numbers: in the locale's own digits, where it has them
        Case letterCase = AsIs;   // Marker, ZoneName
        int markerLength = -1;    // Marker: only its first characters (Windows' "t")
    };

    QList<Part> parts;
    QString amMarker;
    QString pmMarker;
    // The locale's own digits for 0..59 (strftime's %O), empty where it has none.
    QStringList localDigits;
};

// Reads a strftime() time pattern in UTF-8 such as the locale's T_FMT ("%H:%M:%S", "%r",
// "%H時%M分%S秒", "%I:%M:%S %p %Z"); `twelveHourPattern` is what "%r" stands for (T_FMT_AMPM).
// A pattern that names no part of the time gives the 24-hour "%H:%M:%S".
TimeFormat timeFormatFromStrftime(const QByteArray &pattern, const QString &amMarker,
                                  const QString &pmMarker,
                                  const QByteArray &twelveHourPattern = "%I:%M:%S %p");

// Reads a Windows time pattern (LOCALE_STIMEFORMAT) such as "HH:mm:ss", "h:mm:ss tt",
// "tt h:mm:ss" or "H'時'mm'分'ss'秒'", where text in single quotes is taken literally.
// A pattern that names no part of the time gives "HH:mm:ss".
TimeFormat timeFormatFromWindowsPattern(const QString &pattern, const QString &amMarker,
                                        const QString &pmMarker);

// The clock text of a moment. Blanks at either end are left out: they show nothing and
// would only move the time off its place (a padded "%k", an empty marker).
QString formatClockText(const QDateTime &moment, const TimeFormat &format);
// The same for a time of day in UTC.
QString formatClockText(const QTime &time, const TimeFormat &format);

// The clock text for a moment given in seconds since the epoch, in local time.
QString clockTextAt(qint64 second, const TimeFormat &format);
