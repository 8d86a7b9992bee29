#pragma once

#include "AlarmPlayback.h"
#include "AlarmTrigger.h"

#include <QString>
#include <QtGlobal>

#include <limits>
#include <optional>

// What one tick of the clock means for the alarm, decided without any window: show a new
// second, prepare or release the player, fire (on time, or late within the catch-up
// minute), give up on a firing too late, move the wake-up, keep the system awake, hold
// idle sleep off for the night. The clock window only shows and forwards what a step says.
//
// The alarm is looked at once per shown second, and again at once when its texts change;
// the ticks in between only keep the system awake. The moment of the next alarm is looked
// up when the alarm moves, and once a minute for a new time zone or a clock set anew.
class AlarmClock
{
public:
    // How long before the alarm second a sleeping system is woken: time to resume, find
    // the sound device and prepare the player.
    static constexpr int WakeAheadMs = 60 * 1000;

    struct Step
    {
        // A new second to show (in seconds since the epoch), or none.
        std::optional<qint64> showSecond;
        // What the player should hold now, or nothing to tell it.
        std::optional<AlarmPlayback::PlayerPlan> plan;
        // Where the wake-up moved to (ms since the epoch, 0 for none), or unchanged.
        std::optional<qint64> wakeMs;
        bool keepAwake = false;
        // The system is to be kept from sleeping for idleness for the night, for this
        // reason (NightPower::idleSleepReason), or let sleep again (empty); or unchanged.
        std::optional<QString> idleSleepReason;
        // The alarm of the second that starts at fireMs goes off now, or none does.
        std::optional<qint64> fireMs;
        // It goes off, but can't play: the box's text.
        QString failure;
    };

    // nowMs: the wall clock, ms since the epoch. playerBusy: a melody is on its way or
    // playing.
    Step tick(qint64 nowMs, const QString &alarmText, const QString &melody, bool playerBusy);

    static QString noMelody();

private:
    void lookAhead(qint64 second, const QString &alarmText, Step &step);

    static constexpr qint64 None = std::numeric_limits<qint64>::min();

    AlarmTrigger m_trigger;
    qint64 m_shownSecond = None;
    QString m_alarmText;
    QString m_melody;
    // The next alarm second as last looked up, for this text, at that second.
    QString m_dueText;
    qint64 m_dueLookedAt = None;
    qint64 m_dueSecond = AlarmTrigger::Never;
    qint64 m_wakeMs = 0;
    QString m_idleSleepReason;
};
