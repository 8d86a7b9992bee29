#pragma once

#include <QtGlobal>

// When the clock ticks.
namespace TickSchedule {

constexpr int TickMs = 100;
// Ticks are kept just after each tenth of a second, so a new second is shown (and an
// alarm starts) within a few milliseconds of the true second.
constexpr int PhaseMs = 2;
// How far a tick may come after its phase before the timer is set right again.
constexpr int DriftMs = 3;

// The interval for the timer after a tick at `nowMs`: the plain tick while the tick came
// on its phase, otherwise whatever brings the next tick back onto it. Re-arming a timer
// costs more than a tick, so a timer on its phase is left as it is.
int nextInterval(qint64 nowMs);

} // namespace TickSchedule
