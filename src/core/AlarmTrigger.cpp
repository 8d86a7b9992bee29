#include "AlarmTrigger.h"

#include <QDateTime>
#include <QTime>

#include <algorithm>

bool AlarmTrigger::tick(qint64 second, const QString &clockText, const QString &alarmText,
                        const TimeFormat &format)
{
    // A clock set back shows the alarm second anew, and it rings anew.
    if (m_lastSeen != Never && second < m_lastSeen)
        m_lastFired = Never;

    bool fire = false;
    if (second != m_lastFired && clockText == alarmText) {
        fire = true;
        m_firedSecond = second;
    } else if (m_lastSeen != Never && second > m_lastSeen + 1) {
        // The seconds between the last tick and this one were never shown (none of them
        // can have fired: firing happens only at a tick's own second).
        const qint64 first = std::max(m_lastSeen + 1, second - MaxCatchUpSeconds);
        for (qint64 skipped = first; skipped < second && !fire; ++skipped) {
            fire = clockTextAt(skipped, format) == alarmText;
            if (fire)
                m_firedSecond = skipped;
        }
    }

    m_lastSeen = second;
    if (fire)
        m_lastFired = second;
    return fire;
}

qint64 AlarmTrigger::dueWithin(qint64 second, int seconds, const QString &alarmText,
                              const TimeFormat &format)
{
    for (int ahead = 0; ahead <= seconds; ++ahead) {
        if (clockTextAt(second + ahead, format) == alarmText)
            return second + ahead;
    }
    return Never;
}

qint64 AlarmTrigger::nextDue(qint64 second, const QString &alarmText, const TimeFormat &format)
{
    const QList<QTime> times = timesShowing(alarmText, format);
    if (times.isEmpty())
        return Never;
    // Days in order, so the first day with a match holds the earliest. A time of day that a
    // change to summer time skips shows another text and is left out; one that the change
    // back shows twice is found an hour before or after the one the system picks, which
    // differs between systems. Three days cover both changes.
    const QDate today = QDateTime::fromSecsSinceEpoch(second).date();
    for (int day = 0; day <= 2; ++day) {
        qint64 first = Never;
        for (const QTime &time : times) {
            const qint64 at = QDateTime(today.addDays(day), time).toSecsSinceEpoch();
            for (const qint64 candidate : {at - 3600, at, at + 3600}) {
                if (candidate >= second && (first == Never || candidate < first)
                    && clockTextAt(candidate, format) == alarmText)
                    first = candidate;
            }
        }
        if (first != Never)
            return first;
    }
    return Never;
}
