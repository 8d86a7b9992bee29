#include "SystemPower.h"

#ifdef Q_OS_WIN
#  include <qt_windows.h>

namespace {
// FILETIME counts 100 ns from 1601-01-01 UTC.
constexpr qint64 EpochFrom1601Ms = 11644473600000LL;
} // namespace

SystemPower::SystemPower()
    : m_timer(CreateWaitableTimerExW(nullptr, TimerName, CREATE_WAITABLE_TIMER_MANUAL_RESET,
                                     TIMER_ALL_ACCESS))
{
}

SystemPower::~SystemPower()
{
    if (m_timer) {
        CancelWaitableTimer(m_timer);
        CloseHandle(m_timer);
    }
    keepAwake(false);
}

void SystemPower::wakeAt(qint64 wakeMs)
{
    if (!m_timer)
        return;
    if (wakeMs <= 0) {
        CancelWaitableTimer(m_timer);
        return;
    }
    // Absolute and in UTC, so a change of time zone or summer time doesn't move it; a
    // moment already past signals at once, on a system that is awake anyway.
    LARGE_INTEGER due;
    due.QuadPart = (wakeMs + EpochFrom1601Ms) * 10000;
    SetWaitableTimer(m_timer, &due, 0, nullptr, nullptr, TRUE);
}

void SystemPower::keepAwake(bool awake)
{
    if (awake == m_awake)
        return;
    m_awake = awake;
    // The display may stay dark: the sound is what matters.
    SetThreadExecutionState(awake ? ES_CONTINUOUS | ES_SYSTEM_REQUIRED : ES_CONTINUOUS);
}
#else
SystemPower::SystemPower() = default;
SystemPower::~SystemPower() = default;

void SystemPower::wakeAt(qint64)
{
}

void SystemPower::keepAwake(bool awake)
{
    m_awake = awake;
}
#endif
