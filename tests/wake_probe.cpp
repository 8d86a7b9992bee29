// Reads back the clock's wake timer, by its name, as the system holds it: how long until
// it is due and whether it has signalled. Prints "remaining MS signalled 0|1", or "none"
// when no clock holds one.
#include <windows.h>

#include <cstdio>

namespace {

struct TimerBasicInformation
{
    LARGE_INTEGER remainingTime;
    BOOLEAN timerState;
};
using NtQueryTimer = LONG(WINAPI *)(HANDLE, int, void *, ULONG, ULONG *);
constexpr int TimerBasicInformationClass = 0;

} // namespace

int main()
{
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
