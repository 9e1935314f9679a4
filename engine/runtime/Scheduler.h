// Timed and per-frame calls on nodes, run each frame in the order they were scheduled.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Node;

class Scheduler {
public:
    using Callback = std::function<void(float dt)>;

    // interval 0 = every frame; repeat = extra runs after the first (-1 = for ever); a key
    // already scheduled on the target is replaced.
    void schedule(Node* target, std::string key, Callback fn, float interval, int repeat, float delay, bool paused);
    void unschedule(Node* target, std::string_view key);
    void unscheduleAllForTarget(Node* target);
    void unscheduleAll();
    bool isScheduled(const Node* target, std::string_view key) const;
    void pauseTarget(const Node* target);
    void resumeTarget(const Node* target);

    // Calls that are not tied to a node (engine systems such as the physics step).
    void scheduleSystem(std::string key, Callback fn);
    void unscheduleSystem(std::string_view key);

    void update(float dt);

private:
    struct Timer {
        Node* target = nullptr;
        std::string key;
        Callback fn;
        float interval = 0;
        int repeatsLeft = -1;
        float delay = 0;
        float elapsed = 0;
        bool paused = false;
        bool removed = false;
        bool started = false;
    };
    std::vector<Timer> m_timers;
    bool m_updating = false;
};

} // namespace engine
