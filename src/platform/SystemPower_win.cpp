#include "SystemPower.h"

#include "NightPower.h"

#include <qt_windows.h>
#include <powrprof.h>

#include <optional>

namespace {

// FILETIME counts 100 ns from 1601-01-01 UTC.
constexpr qint64 EpochFrom1601Ms = 11644473600000LL;

// Spelled out: MinGW's headers declare them, and only a library of its own defines them.
constexpr GUID SleepSubgroup = {0x238c9fa8, 0x0aad, 0x41ed, {0x83, 0xf4, 0x97, 0xbe, 0x24, 0x2c, 0x8f, 0x20}};
constexpr GUID AllowWakeTimers = {0xbd3b718a, 0x0680, 0x4d9d, {0x8a, 0xb2, 0xe1, 0xd2, 0xb4, 0xac, 0x80, 0x6d}};
constexpr GUID PowerSourceChanged = {0x5d3e9a59, 0xe9d5, 0x4b00, {0xa6, 0xbd, 0xff, 0x34, 0xff, 0x51, 0x65, 0x48}};
constexpr GUID ActivePlanChanged = {0x31f9f286, 0x5084, 0x42fe, {0xb7, 0x20, 0x2b, 0x02, 0x64, 0x99, 0x37, 0x63}};

const wchar_t *const WindowClass = L"org.example.Zvontik.PowerWatch";

// A hidden top-level window of our own hears the power broadcasts (a change of source,
// of plan, a resume) whatever Qt's windows do; the clock's event loop dispatches to it.
LRESULT CALLBACK watchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_POWERBROADCAST) {
        if (wParam == PBT_APMPOWERSTATUSCHANGE || wParam == PBT_POWERSETTINGCHANGE
            || wParam == PBT_APMRESUMEAUTOMATIC) {
            if (auto *power = reinterpret_cast<SystemPower *>(GetWindowLongPtrW(window, GWLP_USERDATA)))
                power->readWakeTimers();
        }
        return TRUE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND makeWatchWindow(SystemPower *power)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = watchProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = WindowClass;
    RegisterClassExW(&windowClass); // fails harmlessly when already registered
    const HWND window = CreateWindowExW(0, WindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                        instance, nullptr);
    if (window)
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(power));
    return window;
}

NightPower::PowerSource powerSource()
{
    SYSTEM_POWER_STATUS status;
    if (!GetSystemPowerStatus(&status))
        return NightPower::PowerSource::Unknown;
    switch (status.ACLineStatus) {
    case 0:
        return NightPower::PowerSource::Battery;
    case 1:
        return NightPower::PowerSource::Mains;
    default:
        return NightPower::PowerSource::Unknown;
    }
}

} // namespace

SystemPower::SystemPower()
    : m_timer(CreateWaitableTimerExW(nullptr, TimerName, CREATE_WAITABLE_TIMER_MANUAL_RESET,
                                     TIMER_ALL_ACCESS))
{
    const HWND window = makeWatchWindow(this);
    m_window = window;
    if (window) {
        const GUID *settings[] = {&PowerSourceChanged, &ActivePlanChanged, &AllowWakeTimers};
        for (int i = 0; i < 3; ++i)
            m_notifications[i] = RegisterPowerSettingNotification(window, settings[i], DEVICE_NOTIFY_WINDOW_HANDLE);
    }
    readWakeTimers();
}

SystemPower::~SystemPower()
{
    for (void *notification : m_notifications) {
        if (notification)
            UnregisterPowerSettingNotification(notification);
    }
    if (m_window)
        DestroyWindow(static_cast<HWND>(m_window));
    if (m_timer) {
        CancelWaitableTimer(m_timer);
        CloseHandle(m_timer);
    }
    m_nearAlarm = false;
    m_alarmSet = false;
    applyExecutionState();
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
    m_nearAlarm = awake;
    applyExecutionState();
}

void SystemPower::holdOffIdleSleep(const QString &reason)
{
    m_alarmSet = !reason.isEmpty();
    applyExecutionState();
}

void SystemPower::readWakeTimers()
{
    std::optional<quint32> ac;
    std::optional<quint32> dc;
    GUID *plan = nullptr;
    if (PowerGetActiveScheme(nullptr, &plan) == ERROR_SUCCESS && plan) {
        DWORD value = 0;
        if (PowerReadACValueIndex(nullptr, plan, &SleepSubgroup, &AllowWakeTimers, &value) == ERROR_SUCCESS)
            ac = value;
        if (PowerReadDCValueIndex(nullptr, plan, &SleepSubgroup, &AllowWakeTimers, &value) == ERROR_SUCCESS)
            dc = value;
        LocalFree(plan);
    }
    m_timersWake = NightPower::timersWake(ac, dc, powerSource());
    applyExecutionState();
}

void SystemPower::applyExecutionState()
{
    const bool held = m_nearAlarm || NightPower::keepAwakeForAlarm(m_alarmSet, m_timersWake);
    if (held == m_stateHeld)
        return;
    m_stateHeld = held;
    // The display may stay dark: the sound is what matters.
    SetThreadExecutionState(held ? ES_CONTINUOUS | ES_SYSTEM_REQUIRED : ES_CONTINUOUS);
}
