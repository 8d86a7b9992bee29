#pragma once

#include <QtGlobal>

// What the clock asks of the system's power management for its alarm.
class PowerRequests
{
public:
    virtual ~PowerRequests() = default;

    // Wakes the system from sleep at epoch millisecond wakeMs, or at no moment (0).
    virtual void wakeAt(qint64 wakeMs) = 0;
    // Keeps the system from going to sleep while an alarm is near or its melody plays.
    virtual void keepAwake(bool awake) = 0;
};

// On Windows a waitable timer that resumes the system, and the thread's execution state:
// without that a PC woken unattended goes back to sleep within a couple of minutes. The
// power settings may forbid wake timers; then nothing wakes, which is the user's choice.
// Elsewhere an unprivileged program can do neither (on Linux waking is root's), and both
// do nothing.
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

private:
    void *m_timer = nullptr;
    bool m_awake = false;
};
