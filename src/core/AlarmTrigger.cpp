#include "AlarmTrigger.h"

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
