#include "ClockFormat.h"

#include <QDateTime>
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

// What a time pattern says about the clock text, gathered field by field as a pattern of
// either kind is read: the first hour field, whether a marker comes before it, and the
// text between the hour and the next field, which is the separator.
class PatternReader
{
public:
    PatternReader(const QString &amMarker, const QString &pmMarker)
    {
        m_format.amMarker = amMarker;
        m_format.pmMarker = pmMarker;
    }

    void literal(QChar c)
    {
        if (m_hourSeen && !m_separatorTaken)
            m_separator.append(c);
    }

    void hour(bool twelveHour, bool leadingZero)
    {
        if (m_hourSeen) {
            m_separatorTaken = true;
            return;
        }
        m_hourSeen = true;
        m_format.twelveHour = twelveHour;
        m_format.leadingZeroHour = leadingZero;
        m_format.markerFirst = m_markerSeen;
    }

    void marker()
    {
        otherField();
        m_markerSeen = true;
    }

    void otherField()
    {
        if (m_hourSeen)
            m_separatorTaken = true;
    }

    TimeFormat result() const
    {
        TimeFormat format = m_format;
        // Only the separator's first character counts; an empty one gives none.
        format.separator = m_hourSeen ? m_separator.left(1) : QStringLiteral(":");
        return format;
    }

private:
    TimeFormat m_format;
    bool m_hourSeen = false;
    bool m_separatorTaken = false;
    bool m_markerSeen = false;
    QString m_separator;
};

} // namespace

TimeFormat timeFormatFromStrftime(const QByteArray &rawPattern, const QString &amMarker,
                                  const QString &pmMarker)
{
    const QString pattern = QString::fromLocal8Bit(expandComposites(rawPattern));
    PatternReader reader(amMarker, pmMarker);

    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c != QLatin1Char('%') || i + 1 >= pattern.size()) {
            reader.literal(c);
            continue;
        }
        // A conversion: optional glibc flag and width, then the letter.
        qsizetype j = i + 1;
        QChar flag;
        if (QStringLiteral("-_0^#").contains(pattern.at(j)))
            flag = pattern.at(j++);
        while (j < pattern.size() && pattern.at(j).isDigit())
            ++j;
        if (j >= pattern.size())
            break;
        const char conversion = pattern.at(j).toLatin1();
        i = j;

        const bool padded = flag != QLatin1Char('-') && flag != QLatin1Char('_');
        switch (conversion) {
        case '%':
            reader.literal(QLatin1Char('%'));
            break;
        case 'H':
        case 'I':
            reader.hour(conversion == 'I', padded);
            break;
        case 'k':
        case 'l':
            reader.hour(conversion == 'l', false);
            break;
        case 'p':
        case 'P':
            reader.marker();
            break;
        default:
            reader.otherField();
            break;
        }
    }
    return reader.result();
}

TimeFormat timeFormatFromWindowsPattern(const QString &pattern, const QString &amMarker,
                                        const QString &pmMarker)
{
    PatternReader reader(amMarker, pmMarker);

    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            // A quoted literal; two quotes inside it stand for one.
            for (++i; i < pattern.size(); ++i) {
                if (pattern.at(i) != QLatin1Char('\''))
                    reader.literal(pattern.at(i));
                else if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('\''))
                    reader.literal(pattern.at(++i));
                else
                    break;
            }
            continue;
        }
        if (!QStringLiteral("Hhmst").contains(c)) {
            reader.literal(c);
            continue;
        }
        qsizetype run = 1;
        while (i + 1 < pattern.size() && pattern.at(i + 1) == c) {
            ++run;
            ++i;
        }
        if (c == QLatin1Char('H') || c == QLatin1Char('h'))
            reader.hour(c == QLatin1Char('h'), run >= 2);
        else if (c == QLatin1Char('t'))
            reader.marker();
        else
            reader.otherField();
    }
    return reader.result();
}

namespace {

// The clock text of an hour around its minutes and seconds: the marker before, the hour
// and the separator; the marker after.
struct HourFrame
{
    QString before;
    QString after;
};

HourFrame hourFrame(int hour24, const TimeFormat &format)
{
    int hour = hour24;
    if (format.twelveHour) {
        hour %= 12;
        if (hour == 0)
            hour = 12;
    }
    HourFrame frame;
    frame.before = format.leadingZeroHour ? QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0'))
                                          : QString::number(hour);
    frame.before += format.separator;
    if (format.twelveHour) {
        const QString &marker = hour24 < 12 ? format.amMarker : format.pmMarker;
        if (!marker.isEmpty()) {
            if (format.markerFirst)
                frame.before.prepend(marker + QLatin1Char(' '));
            else
                frame.after = QLatin1Char(' ') + marker;
        }
    }
    return frame;
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString formatClockText(const QTime &time, const TimeFormat &format)
{
    const HourFrame frame = hourFrame(time.hour(), format);
    return frame.before + twoDigits(time.minute()) + format.separator + twoDigits(time.second())
        + frame.after;
}

QString clockTextAt(qint64 second, const TimeFormat &format)
{
    return formatClockText(QDateTime::fromSecsSinceEpoch(second).time(), format);
}
