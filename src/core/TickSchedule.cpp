/*
 * Works out the timer's next wait from the tick's offset.
 */
#include "TickSchedule.h"

namespace TickSchedule {

int nextInterval(qint64 nowMs)
{
    const int intoTick = int(((nowMs % TickMs) + TickMs) % TickMs);
    const int late = intoTick - PhaseMs;
    if (late >= 0 && late <= DriftMs)
        return TickMs;
    // At 1050 ms: 100 - 50 + 2 = 52, so 1102.
    return TickMs - intoTick + PhaseMs;
}

} // namespace TickSchedule
