#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Runs `expire` on a thread of its own unless it is gone within `ms` on the monotonic
// clock (on Windows, MinGW's library waits by the wall clock, which a clock set back
// delays). For a call that may block the main thread where no event loop can help: opening
// the output blocks inside the sound library while the server doesn't answer, and so does
// anything that waits for the event loop. Going away waits for an `expire` under way.
class Deadline
{
public:
    Deadline(int ms, std::function<void()> expire);
    ~Deadline();

    Deadline(const Deadline &) = delete;
    Deadline &operator=(const Deadline &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_met;
    bool m_done = false;
    std::thread m_thread; // last: it starts once the rest is there
};
