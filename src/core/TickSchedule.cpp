#include "core/TickSchedule.h"

#include "core/AlarmTrigger.h"

namespace TickSchedule {

int nextInterval(qint64 nowMs)
{
    const int intoTick = int(((nowMs % TickMs) + TickMs) % TickMs);
    const int late = intoTick - PhaseMs;
    if (late >= 0 && late <= DriftMs)
        return TickMs;
    return TickMs - intoTick + PhaseMs;
}

PlayerPlan playerPlan(qint64 second, const QString &alarmText, const QString &melodyPath,
                      const TimeFormat &format)
{
    if (melodyPath.isEmpty())
        return {};
    const qint64 due = AlarmTrigger::dueWithin(second, PrepareAheadSeconds, alarmText, format);
    if (due == AlarmTrigger::Never)
        return {};
    return {true, melodyPath, due * 1000};
}

} // namespace TickSchedule
