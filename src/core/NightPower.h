#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// What the clock asks of the system for a night with an alarm set, decided without any
// system call. A desktop left alone suspends after a while (GNOME 43 after 20 minutes,
// on mains power too), and an ordinary program can't wake a sleeping Linux machine; a
// Windows PC wakes for the clock's timer only where its power plan lets timers wake it.
// So while an alarm is set, Linux holds idle sleep off through the desktop, and Windows
// keeps the system awake where no timer of ours would wake it. A sleep the user asks
// for stays theirs.
namespace NightPower {

// The reason the desktop shows while idle sleep is held off for this alarm text
// («Будильник на 07:30:00»), or empty when the text is no alarm: the first values
// ("12", "0", "0"), a time of day that doesn't exist, a field typed away.
QString idleSleepReason(const QString &alarmText);

// "Allow wake timers" in the sleep subgroup of a Windows power plan, one value per
// power source.
enum WakeTimersValue : quint32 { WakeTimersDisabled = 0, WakeTimersEnabled = 1, WakeTimersImportantOnly = 2 };
enum class PowerSource { Mains, Battery, Unknown };

// Whether the power plan lets the clock's wake timer wake the PC on this source: the
// value of that source is "enabled" (both are, when the source is unknown). A value that
// couldn't be read (nullopt) lets nothing be taken for granted.
bool timersWake(std::optional<quint32> acValue, std::optional<quint32> dcValue, PowerSource source);

// Whether the Windows clock keeps the system from sleeping for idleness, all night, for
// the alarm: only where an alarm is set and the wake timer can't be counted on.
bool keepAwakeForAlarm(bool alarmSet, bool timersWake);

} // namespace NightPower
