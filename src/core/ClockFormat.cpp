#include "core/ClockFormat.h"

#include <QTime>

namespace {

// Rewrites the composite conversions into the parts they stand for.
QByteArray expandComposites(QByteArray pattern)
{
    pattern.replace("%T", "%H:%M:%S");
    pattern.replace("%r", "%I:%M:%S %p");
    pattern.replace("%R", "%H:%M");
    return pattern;
}

} // namespace

TimeFormat timeFormatFromStrftime(const QByteArray &rawPattern, const QString &amMarker,
                                  const QString &pmMarker)
{
    const QByteArray pattern = expandComposites(rawPattern);

    TimeFormat format;
    format.amMarker = amMarker;
    format.pmMarker = pmMarker;

    bool hourSeen = false;
    bool separatorTaken = false;
    bool markerSeen = false;
    QByteArray separator;

    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const char c = pattern.at(i);
        if (c != '%' || i + 1 >= pattern.size()) {
            if (hourSeen && !separatorTaken)
                separator.append(c);
            continue;
        }
        // A conversion: optional glibc flag and width, then the letter.
        qsizetype j = i + 1;
        char flag = 0;
        if (QByteArrayLiteral("-_0^#").contains(pattern.at(j)))
            flag = pattern.at(j++);
        while (j < pattern.size() && pattern.at(j) >= '0' && pattern.at(j) <= '9')
            ++j;
        if (j >= pattern.size())
            break;
        const char conversion = pattern.at(j);
        i = j;

        if (conversion == '%') {
            if (hourSeen && !separatorTaken)
                separator.append('%');
            continue;
        }
        if (hourSeen)
            separatorTaken = true;

        switch (conversion) {
        case 'H':
        case 'I':
        case 'k':
        case 'l':
            if (hourSeen)
                break;
            hourSeen = true;
            format.twelveHour = conversion == 'I' || conversion == 'l';
            format.leadingZeroHour = (conversion == 'H' || conversion == 'I') && flag != '-'
                && flag != '_';
            format.markerFirst = markerSeen;
            break;
        case 'p':
        case 'P':
            markerSeen = true;
            break;
        default:
            break;
        }
    }

    // Only the separator's first character counts; an empty one gives none.
    const QString text = QString::fromLocal8Bit(separator);
    format.separator = text.left(1);
    if (!hourSeen)
        format.separator = QStringLiteral(":");
    return format;
}

TimeFormat timeFormatFromWindowsPattern(const QString &pattern, const QString &amMarker,
                                        const QString &pmMarker)
{
    TimeFormat format;
    format.amMarker = amMarker;
    format.pmMarker = pmMarker;

    bool hourSeen = false;
    bool separatorTaken = false;
    bool markerSeen = false;
    QString separator;
    const auto literal = [&](QChar c) {
        if (hourSeen && !separatorTaken)
            separator.append(c);
    };

    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            // A quoted literal; two quotes inside it stand for one.
            for (++i; i < pattern.size(); ++i) {
                if (pattern.at(i) != QLatin1Char('\''))
                    literal(pattern.at(i));
                else if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('\''))
                    literal(pattern.at(++i));
                else
                    break;
            }
            continue;
        }
        const bool field = c == QLatin1Char('H') || c == QLatin1Char('h') || c == QLatin1Char('m')
            || c == QLatin1Char('s') || c == QLatin1Char('t');
        if (!field) {
            literal(c);
            continue;
        }
        qsizetype run = 1;
        while (i + 1 < pattern.size() && pattern.at(i + 1) == c) {
            ++run;
            ++i;
        }
        if (hourSeen)
            separatorTaken = true;
        if ((c == QLatin1Char('H') || c == QLatin1Char('h')) && !hourSeen) {
            hourSeen = true;
            format.twelveHour = c == QLatin1Char('h');
            format.leadingZeroHour = run >= 2;
            format.markerFirst = markerSeen;
        } else if (c == QLatin1Char('t')) {
            markerSeen = true;
        }
    }

    // Only the separator's first character counts; an empty one gives none.
    format.separator = hourSeen ? separator.left(1) : QStringLiteral(":");
    return format;
}

QString formatClockText(const QTime &time, const TimeFormat &format)
{
    int hour = time.hour();
    if (format.twelveHour) {
        hour %= 12;
        if (hour == 0)
            hour = 12;
    }
    QString text = format.leadingZeroHour ? QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0'))
                                          : QString::number(hour);
    text += format.separator;
    text += QStringLiteral("%1").arg(time.minute(), 2, 10, QLatin1Char('0'));
    text += format.separator;
    text += QStringLiteral("%1").arg(time.second(), 2, 10, QLatin1Char('0'));

    if (format.twelveHour) {
        const QString &marker = time.hour() < 12 ? format.amMarker : format.pmMarker;
        if (!marker.isEmpty())
            text = format.markerFirst ? marker + QLatin1Char(' ') + text
                                      : text + QLatin1Char(' ') + marker;
    }
    return text;
}
