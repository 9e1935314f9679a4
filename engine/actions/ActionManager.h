// Runs every node's actions once per frame, in the order they were started. Removing actions
// (also from inside a call-back of one of them) only marks them; they are dropped after the step.
#pragma once

#include <unordered_map>
#include <vector>

#include "engine/base/Ref.h"

namespace engine {

class Action;
class Node;

class ActionManager {
public:
    ActionManager() = default;
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;
    ~ActionManager();

    void addAction(Action* action, Node* target, bool paused);
    void removeAction(Action* action);
    void removeActionByTag(int tag, const Node* target);
    void removeAllActionsFromTarget(const Node* target);
    void removeAll();
    Action* getActionByTag(int tag, const Node* target) const;
    std::size_t runningActionCount(const Node* target) const;
    std::size_t totalActionCount() const;
    // The running actions of a node, in the order they were started.
    std::vector<Action*> actionsOf(const Node* target) const;

    void pauseTarget(const Node* target);
    void resumeTarget(const Node* target);

    void update(float dt);

private:
    struct Entry {
        Node* target = nullptr;
        std::vector<RefPtr<Action>> actions;
        bool paused = false;
        bool removed = false;
    };
    Entry* find(const Node* target) const;
    void compact();

    std::vector<Entry*> m_entries; // in order of first action
    std::unordered_map<const Node*, Entry*> m_byTarget;
    bool m_updating = false;
};

} // namespace engine
