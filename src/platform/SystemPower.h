#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

// What the clock asks of the system's power management for its alarm.
class PowerRequests
{
public:
    virtual ~PowerRequests() = default;

    // Wakes the system from sleep at epoch millisecond wakeMs, or at no moment (0).
    virtual void wakeAt(qint64 wakeMs) = 0;
    // Keeps the system from going to sleep while an alarm is near or its melody plays.
    virtual void keepAwake(bool awake) = 0;
    // While an alarm is set, for the night: the system is not to sleep for idleness, for
    // this reason, the one a desktop shows; empty lets it.
    virtual void holdOffIdleSleep(const QString &reason) = 0;
};

class IdleInhibitor;

// On Windows a waitable timer that resumes the system, and the thread's execution state:
// without that a PC woken unattended goes back to sleep within a couple of minutes. Where
// the power plan lets no timer wake the PC on the power source in use (wake timers off,
// or important ones only), or that can't be read, the system is kept awake all night
// while an alarm is set instead; the plan is read again when the source or the plan
// changes.
// On Linux an unprivileged program can wake nothing (waking is root's): the desktop is
// asked not to suspend for idleness while an alarm is set (IdleInhibitor).
class SystemPower : public PowerRequests
{
public:
#ifdef Q_OS_WIN
    // Named, so that a test can read back what is armed.
    static constexpr const wchar_t *TimerName = L"Local\\org.example.Zvontik.WakeTimer";
#endif

    SystemPower();
    ~SystemPower() override;
    SystemPower(const SystemPower &) = delete;
    SystemPower &operator=(const SystemPower &) = delete;

    void wakeAt(qint64 wakeMs) override;
    void keepAwake(bool awake) override;
    void holdOffIdleSleep(const QString &reason) override;

#ifdef Q_OS_WIN
    // The power plan's wake timers for the source in use, read anew (the plan, the source
    // or the setting changed).
    void readWakeTimers();
#endif

private:
#ifdef Q_OS_WIN
    void applyExecutionState();

    void *m_timer = nullptr;
    void *m_window = nullptr;
    void *m_notifications[3] = {};
    bool m_nearAlarm = false;
    bool m_alarmSet = false;
    bool m_timersWake = false;
    bool m_stateHeld = false;
#else
    std::unique_ptr<IdleInhibitor> m_inhibitor;
#endif
};
