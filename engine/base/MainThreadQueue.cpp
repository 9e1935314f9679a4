// The main-thread queue.
#include "engine/base/MainThreadQueue.h"

namespace engine {

// Passes call-backs from posting threads to the draining one through a deque guarded by a mutex.
MainThreadQueue& MainThreadQueue::instance() {
    static MainThreadQueue queue;
    return queue;
}

void MainThreadQueue::post(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_work.push_back(std::move(fn));
}

void MainThreadQueue::drain() {
    std::deque<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Taking the batch out lets call-backs run unlocked, so one that calls post() does not
        // deadlock.
        work.swap(m_work);
    }
    for (auto& fn : work) fn();
}

void MainThreadQueue::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_work.clear();
}

} // namespace engine
