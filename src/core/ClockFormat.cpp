/*
 * Translates a strftime pattern or a Windows time pattern into one common list of parts, and
 * writes a moment as clock text from such a list. Both readers build the list through append(),
 * replace a pattern that names no field with a plain 24-hour one, and finish in withMarkers().
 * formatClockText() then walks the parts in order and never looks at the pattern again, so
 * whatever the two notations differ in has to be settled in the parts. Nothing is kept between
 * calls: the result depends on the moment, the format and, for clockTextAt(), the system's time
 * zone.
 */
#include "ClockFormat.h"

#include <QDateTime>
#include <QTime>

namespace {

using Part = TimeFormat::Part;

// Leaves the kind at Part's default, which has to be Text for append() to join neighbours.
Part text(const QString &literal)
{
    Part part;
    part.text = literal;
    return part;
}

Part number(Part::Kind kind, QChar pad, int width)
{
    Part part;
    part.kind = kind;
    part.pad = pad;
    part.width = width;
    return part;
}

// Adds a part, joining literal text to the text before it.
void append(QList<Part> &parts, const Part &part)
{
    // The readers hand over literals one character at a time, so " - " arrives in three calls and
    // ends up as one part.
    if (part.kind == Part::Text && !parts.isEmpty() && parts.last().kind == Part::Text)
        parts.last().text += part.text;
    else
        parts.append(part);
}

// An AM/PM marker or a zone counts as well as a number; only a list that is empty or purely
// literal gives false.
bool namesTime(const QList<Part> &parts)
{
    for (const Part &part : parts) {
        if (part.kind != Part::Text)
            return true;
    }
    return false;
}

// glibc's strftime, for what a time pattern may hold: flags "_-0^#", a width, the E and O
// modifiers; a conversion it doesn't know is written as it stands, as glibc writes it.
void readStrftime(const QString &pattern, const QString &twelveHourPattern, int depth,
                  QList<Part> &parts)
{
    // A "%" that is the pattern's last character has no conversion after it and is kept as text.
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c != QLatin1Char('%') || i + 1 >= pattern.size()) {
            append(parts, text(QString(c)));
            continue;
        }
        qsizetype j = i + 1;
        QChar pad;
        bool padGiven = false;
        Part::Case letterCase = Part::AsIs;
        // Flags may repeat, and the last of a kind wins. A leading zero is taken here, so "%05H"
        // means fill "0" and width 5. For "-" the pad is a null QChar, meaning no fill, which is
        // why padGiven is tracked apart from it.
        for (; j < pattern.size() && QStringLiteral("_-0^#").contains(pattern.at(j)); ++j) {
            const QChar flag = pattern.at(j);
            if (flag == QLatin1Char('^')) {
                letterCase = Part::Upper;
            } else if (flag == QLatin1Char('#')) {
                letterCase = Part::Lower;
            } else {
                padGiven = true;
                pad = flag == QLatin1Char('_') ? QLatin1Char(' ')
                    : flag == QLatin1Char('0') ? QLatin1Char('0') : QChar();
            }
        }
        // -1 stands for no width given, so that numeric() can tell it from a real one.
        int width = -1;
        for (; j < pattern.size() && pattern.at(j).isDigit(); ++j)
            width = qMax(width, 0) * 10 + pattern.at(j).digitValue();
        bool localDigits = false;
        // Both modifiers are stepped over, but only O changes the result.
        if (j < pattern.size() && (pattern.at(j) == QLatin1Char('E') || pattern.at(j) == QLatin1Char('O')))
            localDigits = pattern.at(j++) == QLatin1Char('O');
        // The pattern ended inside a conversion, as in "%H:%-": everything from its "%" on is
        // shown as typed.
        if (j >= pattern.size()) {
            append(parts, text(pattern.mid(i)));
            break;
        }
        const QString conversion = pattern.mid(i, j - i + 1);
        // A letter outside Latin-1 becomes 0 here and reaches the default case, which writes the
        // conversion from the original string, so nothing of it is lost.
        const char letter = pattern.at(j).toLatin1();
        i = j;

        // A number: its default fill and width, then what the flags and width ask.
        auto numeric = [&](Part::Kind kind, QChar defaultPad, bool twelveHour) {
            Part part = number(kind, padGiven ? pad : defaultPad, width >= 0 ? width : 2);
            part.twelveHour = twelveHour;
            part.localDigits = localDigits;
            append(parts, part);
        };
        switch (letter) {
        case 'H': numeric(Part::Hour, QLatin1Char('0'), false); break;
        case 'I': numeric(Part::Hour, QLatin1Char('0'), true); break;
        case 'k': numeric(Part::Hour, QLatin1Char(' '), false); break;
        case 'l': numeric(Part::Hour, QLatin1Char(' '), true); break;
        case 'M': numeric(Part::Minute, QLatin1Char('0'), false); break;
        case 'S': numeric(Part::Second, QLatin1Char('0'), false); break;
        case 'p':
        case 'P':
        case 'Z': {
            Part part;
            part.kind = letter == 'Z' ? Part::ZoneName : Part::Marker;
            // P is lower case whatever the flags say, while p and Z follow them.
            part.letterCase = letter == 'P' ? Part::Lower : letterCase;
            append(parts, part);
            break;
        }
        case 'z': {
            Part part;
            part.kind = Part::ZoneOffset;
            append(parts, part);
            break;
        }
        case '%': append(parts, text(QStringLiteral("%"))); break;
        // The label has one line: a line break or a tab in the pattern is a blank there.
        case 'n':
        case 't': append(parts, text(QStringLiteral(" "))); break;
        case 'T':
        case 'R':
        case 'r':
            // The locale's 12-hour pattern may itself contain %r, so the depth limit ends the
            // recursion: past two levels the conversion adds nothing. Flags and width given to T,
            // R or r aren't passed on to the expansion.
            if (depth < 2) {
                const QString expanded = letter == 'T' ? QStringLiteral("%H:%M:%S")
                    : letter == 'R'                    ? QStringLiteral("%H:%M")
                    : twelveHourPattern.isEmpty()      ? QStringLiteral("%I:%M:%S %p")
                                                       : twelveHourPattern;
                readStrftime(expanded, twelveHourPattern, depth + 1, parts);
            }
            break;
        default: append(parts, text(conversion)); break;
        }
    }
}

// Fills in the parts and markers only; localDigits keeps the default of TimeFormat.
TimeFormat withMarkers(QList<Part> parts, const QString &amMarker, const QString &pmMarker)
{
    TimeFormat format;
    format.parts = std::move(parts);
    format.amMarker = amMarker;
    format.pmMarker = pmMarker;
    return format;
}

} // namespace

TimeFormat timeFormatFromStrftime(const QByteArray &pattern, const QString &amMarker,
                                  const QString &pmMarker, const QByteArray &twelveHourPattern)
{
    // UTF-8, as Qt takes the C library's texts to be on Linux, whatever the system.
    QList<Part> parts;
    readStrftime(QString::fromUtf8(pattern), QString::fromUtf8(twelveHourPattern), 0, parts);
    if (!namesTime(parts)) {
        // The literal text found so far has to go, or it would stand in front of the fallback
        // time.
        parts.clear();
        readStrftime(QStringLiteral("%H:%M:%S"), QString(), 0, parts);
    }
    return withMarkers(std::move(parts), amMarker, pmMarker);
}

TimeFormat timeFormatFromWindowsPattern(const QString &pattern, const QString &amMarker,
                                        const QString &pmMarker)
{
    QList<Part> parts;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            // A quoted literal; two quotes inside it stand for one.
            for (++i; i < pattern.size(); ++i) {
                // In "h 'o''clock'" the doubled quote gives o'clock as text. A quote that is never
                // closed takes the rest of the pattern literally.
                if (pattern.at(i) != QLatin1Char('\''))
                    append(parts, text(QString(pattern.at(i))));
                else if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('\''))
                    append(parts, text(QString(pattern.at(++i))));
                else
                    break;
            }
            continue;
        }
        if (!QStringLiteral("Hhmst").contains(c)) {
            append(parts, text(QString(c)));
            continue;
        }
        // Leaves i on the run's last letter, so the loop's own step moves past it. Three or more
        // letters count as two.
        qsizetype run = 1;
        while (i + 1 < pattern.size() && pattern.at(i + 1) == c) {
            ++run;
            ++i;
        }
        // One letter: no leading zero; two: two digits.
        const QChar pad = run >= 2 ? QLatin1Char('0') : QChar();
        const int width = run >= 2 ? 2 : 0;
        if (c == QLatin1Char('H') || c == QLatin1Char('h')) {
            Part part = number(Part::Hour, pad, width);
            part.twelveHour = c == QLatin1Char('h');
            append(parts, part);
        } else if (c == QLatin1Char('m')) {
            append(parts, number(Part::Minute, pad, width));
        } else if (c == QLatin1Char('s')) {
            append(parts, number(Part::Second, pad, width));
        } else {
            Part part;
            part.kind = Part::Marker;
            // "t" shows the marker's first character, "tt" all of it (-1).
            part.markerLength = run >= 2 ? -1 : 1;
            append(parts, part);
        }
    }
    // The fallback pattern names fields, so this calls itself once at most.
    if (!namesTime(parts))
        return timeFormatFromWindowsPattern(QStringLiteral("HH:mm:ss"), amMarker, pmMarker);
    return withMarkers(std::move(parts), amMarker, pmMarker);
}

namespace {

QString numberText(int value, const Part &part, const TimeFormat &format)
{
    // Local digits are looked up by the whole value, not digit by digit, and get no padding. A
    // value beyond the list falls through to ordinary digits.
    if (part.localDigits && value < format.localDigits.size())
        return format.localDigits.at(value);
    QString digits = QString::number(value);
    // With width 2, a 7 becomes "07" or " 7" depending on the pad; a longer number is never cut.
    if (!part.pad.isNull() && digits.size() < part.width)
        digits.prepend(QString(part.width - digits.size(), part.pad));
    return digits;
}

QString inCase(const QString &text, Part::Case letterCase)
{
    switch (letterCase) {
    case Part::Upper: return text.toUpper();
    case Part::Lower: return text.toLower();
    case Part::AsIs: break;
    }
    return text;
}

QString zoneOffset(int seconds)
{
    // The sign is taken before the division: -1800 seconds has an hour part of 0, which would lose
    // it. 19800 seconds gives 330 minutes, hence "+0530"; seconds beyond a whole minute are
    // dropped.
    const QChar sign = seconds < 0 ? QLatin1Char('-') : QLatin1Char('+');
    const int minutes = qAbs(seconds) / 60;
    return sign + QStringLiteral("%1%2").arg(minutes / 60, 2, 10, QLatin1Char('0'))
                      .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QString formatClockText(const QDateTime &moment, const TimeFormat &format)
{
    const QTime time = moment.time();
    QString clock;
    for (const Part &part : format.parts) {
        switch (part.kind) {
        case Part::Text:
            clock += part.text;
            break;
        case Part::Hour: {
            int hour = time.hour();
            if (part.twelveHour) {
                // Hours 0 and 12 both leave 0 and show as 12; 13 shows as 1.
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            clock += numberText(hour, part, format);
            break;
        }
        case Part::Minute:
            clock += numberText(time.minute(), part, format);
            break;
        case Part::Second:
            clock += numberText(time.second(), part, format);
            break;
        case Part::Marker: {
            const QString &marker = time.hour() < 12 ? format.amMarker : format.pmMarker;
            clock += inCase(part.markerLength < 0 ? marker : marker.left(part.markerLength),
                            part.letterCase);
            break;
        }
        case Part::ZoneName:
            clock += inCase(moment.timeZoneAbbreviation(), part.letterCase);
            break;
        case Part::ZoneOffset:
            clock += zoneOffset(moment.offsetFromUtc());
            break;
        }
    }
    // A blank-padded hour at the start, or an empty marker at the end, would otherwise leave a
    // stray blank.
    return clock.trimmed();
}

QString formatClockText(const QTime &time, const TimeFormat &format)
{
    // The date is only a carrier. UTC has no clock changes, so every time of day exists on it;
    // zone parts therefore show UTC.
    return formatClockText(QDateTime(QDate(2000, 1, 1), time, Qt::UTC), format);
}

QString clockTextAt(qint64 second, const TimeFormat &format)
{
    // Reads the second as local time, so the zone name and offset are those in force at that
    // second.
    return formatClockText(QDateTime::fromSecsSinceEpoch(second), format);
}
