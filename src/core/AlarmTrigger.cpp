#include "AlarmTrigger.h"

#include "LocalText.h"

#include <QDateTime>
#include <QList>

#include <algorithm>

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The value of a text of one or two ASCII digits (two when `exactlyTwo`), or -1.
int digitsValue(QStringView text, bool exactlyTwo)
{
    if (text.isEmpty() || text.size() > 2 || (exactlyTwo && text.size() != 2))
        return -1;
    int value = 0;
    for (const QChar c : text) {
        if (!isAsciiDigit(c))
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

constexpr qint64 SecondsPerDay = 24 * 60 * 60;

qint64 floorMod(qint64 a, qint64 b)
{
    const qint64 r = a % b;
    return r < 0 ? r + b : r;
}

// The local time's offset from UTC at this second.
int offsetAt(qint64 second)
{
    return QDateTime::fromSecsSinceEpoch(second).offsetFromUtc();
}

} // namespace

QTime AlarmTrigger::alarmTime(const QString &alarmText)
{
    // Exactly two colons: then no field held one, and the three parts are the fields.
    const QStringView text(alarmText);
    const qsizetype first = text.indexOf(u':');
    const qsizetype second = first < 0 ? -1 : text.indexOf(u':', first + 1);
    if (second < 0 || text.indexOf(u':', second + 1) >= 0)
        return {};
    const int hour = digitsValue(text.left(first), false);
    const int minute = digitsValue(text.mid(first + 1, second - first - 1), true);
    const int sec = digitsValue(text.mid(second + 1), true);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || sec < 0 || sec > 59)
        return {};
    return QTime(hour, minute, sec);
}

QString AlarmTrigger::confirmedMinuteOrSecond(const QString &text)
{
    return text.size() == 1 && isAsciiDigit(text.at(0)) ? QLatin1Char('0') + text : text;
}

QString AlarmTrigger::noTimeOfDay(const QString &hour, const QString &minute, const QString &second)
{
    const auto value = [](const QString &text, bool exactlyTwo) {
        // A colon in a field would shift the parts of the joined text.
        return text.contains(u':') ? -1 : digitsValue(text, exactlyTwo);
    };
    QString field;
    QString text;
    if (const int h = value(hour, false); h < 0 || h > 23) {
        field = QStringLiteral("часы");
        text = hour;
    } else if (const int m = value(minute, true); m < 0 || m > 59) {
        field = QStringLiteral("минуты");
        text = minute;
    } else if (const int s = value(second, true); s < 0 || s > 59) {
        field = QStringLiteral("секунды");
        text = second;
    } else {
        return QString();
    }
    return QStringLiteral("Такого времени нет (%1: %2): будильник не прозвенит")
        .arg(field, LocalText::forDisplay(text));
}

bool AlarmTrigger::rings(qint64 second, const QString &alarmText)
{
    const QTime time = alarmTime(alarmText);
    return time.isValid() && ringsAt(second, time.msecsSinceStartOfDay() / 1000);
}

bool AlarmTrigger::ringsAt(qint64 second, int timeOfDay)
{
    const int offset = offsetAt(second);
    const qint64 wall = second + offset;
    const qint64 step = wall - (second - 1 + offsetAt(second - 1));
    const qint64 sinceAlarm = floorMod(wall - timeOfDay, SecondsPerDay);
    // The clock jumped forward (summer time): the times of day it skipped ring now.
    if (step > 1)
        return sinceAlarm < step;
    if (sinceAlarm != 0)
        return false;
    // A time shown twice (the clock put back an hour) rings the first time only. A day
    // back lies before the change, whose offset it still has.
    const qint64 back = qint64(offsetAt(second - SecondsPerDay)) - offset;
    return back <= 0 || back >= SecondsPerDay || offsetAt(second - back) != offset + back;
}

bool AlarmTrigger::tick(qint64 second, const QString &alarmText)
{
    // A clock set back shows the alarm second anew, and it rings anew.
    if (m_lastSeen != Never && second < m_lastSeen)
        m_lastFired = Never;

    bool fire = false;
    if (second != m_lastFired && rings(second, alarmText)) {
        fire = true;
        m_firedSecond = second;
    } else if (m_lastSeen != Never && second > m_lastSeen + 1 && alarmTime(alarmText).isValid()) {
        // The seconds between the last tick and this one were never shown (none of them
        // can have fired: firing happens only at a tick's own second).
        const qint64 first = std::max(m_lastSeen + 1, second - MaxCatchUpSeconds);
        for (qint64 skipped = first; skipped < second && !fire; ++skipped) {
            fire = rings(skipped, alarmText);
            if (fire)
                m_firedSecond = skipped;
        }
    }

    m_lastSeen = second;
    if (fire)
        m_lastFired = second;
    return fire;
}

qint64 AlarmTrigger::dueWithin(qint64 second, int seconds, const QString &alarmText)
{
    if (!alarmTime(alarmText).isValid())
        return Never;
    for (int ahead = 0; ahead <= seconds; ++ahead) {
        if (rings(second + ahead, alarmText))
            return second + ahead;
    }
    return Never;
}

qint64 AlarmTrigger::nextDue(qint64 second, const QString &alarmText)
{
    // Runs when the alarm moves, not every second: the one time of day the text stands for
    // is looked up on the next days, not searched for second by second.
    const QTime time = alarmTime(alarmText);
    if (!time.isValid())
        return Never;
    const int timeOfDay = time.msecsSinceStartOfDay() / 1000;
    const QDate today = QDateTime::fromSecsSinceEpoch(second).date();
    for (int day = 0; day <= 2; ++day) {
        // The wall clock's reading as if it were UTC, and the offsets around it: a day
        // either way lies beyond any change of that night.
        const qint64 wall = QDateTime(today.addDays(day), QTime(0, 0), Qt::UTC).toSecsSinceEpoch()
            + timeOfDay;
        const qint64 before = wall - offsetAt(wall - SecondsPerDay);
        const qint64 after = wall - offsetAt(wall + SecondsPerDay);
        QList<qint64> candidates{before, after};
        const qint64 low = std::min(before, after);
        const qint64 high = std::max(before, after);
        if (low != high && offsetAt(low) != offsetAt(high)) {
            // A change between them: a skipped time rings at the change itself.
            qint64 first = low;
            qint64 last = high;
            const int lowOffset = offsetAt(low);
            while (last - first > 1) {
                const qint64 middle = first + (last - first) / 2;
                (offsetAt(middle) == lowOffset ? first : last) = middle;
            }
            candidates << last;
        }
        std::sort(candidates.begin(), candidates.end());
        for (const qint64 candidate : std::as_const(candidates)) {
            if (candidate >= second && ringsAt(candidate, timeOfDay))
                return candidate;
        }
    }
    return Never;
}
