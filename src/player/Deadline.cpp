/*
 * Ties the wait to the object's lifetime: construction starts it, destruction cancels and joins
 * it.
 */
#include "Deadline.h"

#include <chrono>

Deadline::Deadline(int ms, std::function<void()> expire)
    : m_thread([this, ms, expire = std::move(expire)] {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate catches m_done set before waiting began.
        if (!m_met.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_done; }))
            expire();
    })
{
}

Deadline::~Deadline()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
    }
    m_met.notify_all();
    m_thread.join();
}
