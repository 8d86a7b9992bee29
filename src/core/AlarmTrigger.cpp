#include "AlarmTrigger.h"

#include <QDateTime>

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

bool AlarmTrigger::rings(qint64 second, const QString &alarmText)
{
    const QTime time = alarmTime(alarmText);
    return time.isValid() && QDateTime::fromSecsSinceEpoch(second).time() == time;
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
    // Runs every second: the one time of day the text stands for is looked up on the next
    // days, not searched for second by second.
    const QTime time = alarmTime(alarmText);
    if (!time.isValid())
        return Never;
    // Days in order, so the first day with a match holds the earliest. A time of day that a
    // change to summer time skips is left out; one that the change back shows twice is
    // found an hour before or after the one the system picks, which differs between
    // systems. Three days cover both changes.
    const QDate today = QDateTime::fromSecsSinceEpoch(second).date();
    for (int day = 0; day <= 2; ++day) {
        const qint64 at = QDateTime(today.addDays(day), time).toSecsSinceEpoch();
        qint64 first = Never;
        for (const qint64 candidate : {at - 3600, at, at + 3600}) {
            if (candidate >= second && (first == Never || candidate < first)
                && rings(candidate, alarmText))
                first = candidate;
        }
        if (first != Never)
            return first;
    }
    return Never;
}
