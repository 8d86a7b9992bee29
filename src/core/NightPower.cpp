/*
 * Pure decisions on values handed in, with nothing kept between calls: an alarm text becomes a
 * reason or an empty string, and keepAwakeForAlarm() takes the kind of answer timersWake() gives.
 */
#include "NightPower.h"

#include "AlarmTrigger.h"

namespace NightPower {

QString idleSleepReason(const QString &alarmText)
{
    const QTime time = AlarmTrigger::alarmTime(alarmText);
    // The hour with its zero, as the clock shows the alarm second, whatever was typed.
    return time.isValid() ? QStringLiteral("Будильник на ") + time.toString(QStringLiteral("HH:mm:ss"))
                          : QString();
}

bool timersWake(std::optional<quint32> acValue, std::optional<quint32> dcValue, PowerSource source)
{
    const auto enabled = [](std::optional<quint32> value) {
        return value && *value == WakeTimersEnabled;
    };
    switch (source) {
    case PowerSource::Mains:
        return enabled(acValue);
    case PowerSource::Battery:
        return enabled(dcValue);
    case PowerSource::Unknown:
        break;
    }
    // The stricter answer: one value that is missing or "important only" decides, so 1 with 2
    // gives false.
    return enabled(acValue) && enabled(dcValue);
}

bool keepAwakeForAlarm(bool alarmSet, bool timersWake)
{
    return alarmSet && !timersWake;
}

} // namespace NightPower
