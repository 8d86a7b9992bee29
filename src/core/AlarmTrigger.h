#pragma once

#include "ClockFormat.h"

#include <QString>
#include <QtGlobal>

#include <limits>

// Decides on each tick whether the melody starts now.
//
// The alarm goes off when the clock text equals the alarm text. It goes off once for that
// second, not on every tick of it, so the melody isn't restarted ten times. A tick that
// comes late (a busy thread, a loaded machine) also looks at the seconds it skipped, back
// to at most a minute, so the alarm isn't lost; with ticks on time that changes nothing.
// An edit to the alarm takes effect on the next tick.
class AlarmTrigger
{
public:
    static constexpr int MaxCatchUpSeconds = 60;

    // second: the tick's time in seconds since the epoch; clockText: the clock text shown
    // for it. Returns true when the melody is to start now.
    bool tick(qint64 second, const QString &clockText, const QString &alarmText,
              const TimeFormat &format);
    // The alarm second of the last firing: the tick's own, or a skipped one.
    qint64 firedSecond() const { return m_firedSecond; }

    // The first of this second and the next few whose clock text is the alarm text, or
    // Never when there is none.
    static qint64 dueWithin(qint64 second, int seconds, const QString &alarmText,
                            const TimeFormat &format);

    // The first second from `second` on whose clock text is the alarm text: today's,
    // tomorrow's, or Never when no time of day shows it.
    static qint64 nextDue(qint64 second, const QString &alarmText, const TimeFormat &format);

    static constexpr qint64 Never = std::numeric_limits<qint64>::min();

private:
    qint64 m_lastSeen = Never;
    qint64 m_lastFired = Never;
    qint64 m_firedSecond = Never;
};
