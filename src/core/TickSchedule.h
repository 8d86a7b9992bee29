#pragma once

#include <QString>
#include <QtGlobal>

struct TimeFormat;

// When the clock ticks, and what the player gets ready for.
namespace TickSchedule {

constexpr int TickMs = 100;
// Ticks are kept just after each tenth of a second, so a new second is shown (and an
// alarm starts) within a few milliseconds of the true second.
constexpr int PhaseMs = 2;
// How far a tick may come after its phase before the timer is set right again.
constexpr int DriftMs = 3;
// How many seconds before an alarm the player gets the melody ready.
constexpr int PrepareAheadSeconds = 3;

// The interval for the timer after a tick at `nowMs`: the plain tick while the tick came
// on its phase, otherwise whatever brings the next tick back onto it. Re-arming a timer
// costs more than a tick, so a timer on its phase is left as it is.
int nextInterval(qint64 nowMs);

// What the player should hold at this second: the melody of an alarm due now or within
// the next few seconds and the start of its second (prepare), or nothing (release).
struct PlayerPlan
{
    bool prepare = false;
    QString melody;
    qint64 dueMs = 0;
};
PlayerPlan playerPlan(qint64 second, const QString &alarmText, const QString &melodyPath,
                      const TimeFormat &format);

} // namespace TickSchedule
