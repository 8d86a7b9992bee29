// Reads back the clock's wake timer, by its name, as the system holds it: how long until
// it is due and whether it has signalled. Prints "remaining MS signalled 0|1", or "none"
// when no clock holds one.
//
// With "plan": what the active power plan says of wake timers, as the clock reads it:
// "plan ac=VALUE dc=VALUE source=mains|battery|unknown", a value "unreadable" where
// powrprof gives none.
#include <windows.h>
#include <powrprof.h>

#include <cstdio>
#include <cstring>

namespace {

struct TimerBasicInformation
{
    LARGE_INTEGER remainingTime;
    BOOLEAN timerState;
};
using NtQueryTimer = LONG(WINAPI *)(HANDLE, int, void *, ULONG, ULONG *);
constexpr int TimerBasicInformationClass = 0;

} // namespace

int plan()
{
    const GUID sleep = {0x238c9fa8, 0x0aad, 0x41ed, {0x83, 0xf4, 0x97, 0xbe, 0x24, 0x2c, 0x8f, 0x20}};
    const GUID wakeTimers = {0xbd3b718a, 0x0680, 0x4d9d, {0x8a, 0xb2, 0xe1, 0xd2, 0xb4, 0xac, 0x80, 0x6d}};
    char ac[16] = "unreadable";
    char dc[16] = "unreadable";
    GUID *scheme = nullptr;
    if (PowerGetActiveScheme(nullptr, &scheme) == ERROR_SUCCESS && scheme) {
        DWORD value = 0;
        if (PowerReadACValueIndex(nullptr, scheme, &sleep, &wakeTimers, &value) == ERROR_SUCCESS)
            std::snprintf(ac, sizeof ac, "%lu", static_cast<unsigned long>(value));
        if (PowerReadDCValueIndex(nullptr, scheme, &sleep, &wakeTimers, &value) == ERROR_SUCCESS)
            std::snprintf(dc, sizeof dc, "%lu", static_cast<unsigned long>(value));
        LocalFree(scheme);
    }
    SYSTEM_POWER_STATUS status{};
    const char *source = "unknown";
    if (GetSystemPowerStatus(&status))
        source = status.ACLineStatus == 1 ? "mains" : status.ACLineStatus == 0 ? "battery" : "unknown";
    std::printf("plan ac=%s dc=%s source=%s\n", ac, dc, source);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "plan") == 0)
        return plan();

    const HANDLE timer =
        OpenWaitableTimerW(TIMER_QUERY_STATE, FALSE, L"Local\\org.example.Zvontik.WakeTimer");
    if (!timer) {
        std::printf("none\n");
        return 1;
    }
    const FARPROC proc = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryTimer");
    const auto query = reinterpret_cast<NtQueryTimer>(reinterpret_cast<void (*)()>(proc));
    TimerBasicInformation info{};
    const LONG status = query ? query(timer, TimerBasicInformationClass, &info, sizeof info, nullptr) : -1;
    CloseHandle(timer);
    if (status != 0) {
        std::printf("failed %lx\n", static_cast<unsigned long>(status));
        return 2;
    }
    std::printf("remaining %lld signalled %d\n", info.remainingTime.QuadPart / 10000,
                info.timerState ? 1 : 0);
    return 0;
}
