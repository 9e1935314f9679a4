// The per-frame stepping of actions.
#include "engine/actions/ActionManager.h"

#include <algorithm>

#include "engine/actions/Action.h"
#include "engine/scene/Node.h"

namespace engine {

// Keeps one heap-allocated entry per node that has actions, holding them in start order, and steps
// those that are not paused in update(). The vector owns the entries and sets their order, while
// the map only finds an entry by its node. While update() runs, emptied entries are just marked,
// so its indices and entry pointers stay valid; compact() deletes them when the outermost update
// ends.
ActionManager::~ActionManager() {
    for (Entry* entry : m_entries) delete entry;
}

ActionManager::Entry* ActionManager::find(const Node* target) const {
    auto it = m_byTarget.find(target);
    return it == m_byTarget.end() ? nullptr : it->second;
}

// A null action or node is ignored. The paused argument counts only for a new or revived entry:
// added to a node whose entry is already paused, an action waits with the others even if paused is
// false.
void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) return;
    Entry* entry = find(target);
    if (!entry) {
        entry = new Entry();
        entry->target = target;
        entry->paused = paused;
        m_entries.push_back(entry);
        m_byTarget[target] = entry;
    }
    if (entry->removed) {
        // A new node at the address of one that died during this frame's step.
        entry->removed = false;
        entry->paused = paused;
    }
    entry->actions.emplace_back(action);
    action->startWithTarget(target);
}

// Finds the entry through originalTarget(), since target() is null once an action has stopped. A
// child of a composite is not in the entry's list, so passing one changes nothing.
void ActionManager::removeAction(Action* action) {
    if (!action) return;
    Entry* entry = find(action->originalTarget());
    if (!entry) return;
    for (auto& held : entry->actions) {
        if (held.get() == action) {
            if (action->isRunning()) action->stop();
            if (!m_updating) {
                // Holds a reference across the erase, because held refers to the very slot being
                // erased.
                RefPtr<Action> keep = held;
                entry->actions.erase(std::find(entry->actions.begin(), entry->actions.end(), keep));
            }
            break;
        }
    }
}

void ActionManager::removeActionByTag(int tag, const Node* target) {
    Entry* entry = find(target);
    if (!entry) return;
    for (auto& held : entry->actions) {
        if (held->tag() == tag && held->isRunning()) {
            removeAction(held.get());
            // Only the first running match goes. Returning at once also matters because
            // removeAction may have erased from the vector this loop walks.
            return;
        }
    }
}

void ActionManager::removeAllActionsFromTarget(const Node* target) {
    Entry* entry = find(target);
    if (!entry) return;
    // Stopping may run clean-up code that adds actions; work on a copy.
    std::vector<RefPtr<Action>> actions = entry->actions;
    for (auto& action : actions)
        if (action->isRunning()) action->stop();
    // Looked up again because clean-up code may have removed this node's actions itself and had
    // the entry deleted by compact().
    entry = find(target);
    if (!entry) return;
    entry->actions.erase(std::remove_if(entry->actions.begin(), entry->actions.end(),
                                        [](const RefPtr<Action>& a) { return !a->isRunning(); }),
                         entry->actions.end());
    // Actions added by the clean-up code are running, so they survive the erase and keep the entry
    // alive.
    if (entry->actions.empty()) {
        entry->removed = true;
        if (!m_updating) compact();
    }
}

// Collects the nodes first, as each removal may compact m_entries. The pointers serve only as
// look-up keys and are not dereferenced.
void ActionManager::removeAll() {
    std::vector<Node*> targets;
    for (Entry* entry : m_entries) targets.push_back(entry->target);
    for (Node* target : targets) removeAllActionsFromTarget(target);
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    Entry* entry = find(target);
    if (!entry) return nullptr;
    for (const auto& action : entry->actions)
        if (action->tag() == tag && action->isRunning()) return action.get();
    return nullptr;
}

std::size_t ActionManager::runningActionCount(const Node* target) const {
    Entry* entry = find(target);
    if (!entry) return 0;
    return static_cast<std::size_t>(std::count_if(entry->actions.begin(), entry->actions.end(),
                                                  [](const RefPtr<Action>& a) { return a->isRunning(); }));
}

std::vector<Action*> ActionManager::actionsOf(const Node* target) const {
    std::vector<Action*> running;
    if (Entry* entry = find(target)) {
        for (const auto& action : entry->actions)
            if (action->isRunning()) running.push_back(action.get());
    }
    return running;
}

std::size_t ActionManager::totalActionCount() const {
    std::size_t total = 0;
    for (Entry* entry : m_entries) total += runningActionCount(entry->target);
    return total;
}

// Has no effect on a node without an entry. Called from inside a step of the same node, it leaves
// the node's remaining actions running for this frame and holds them from the next.
void ActionManager::pauseTarget(const Node* target) {
    if (Entry* entry = find(target)) entry->paused = true;
}

void ActionManager::resumeTarget(const Node* target) {
    if (Entry* entry = find(target)) entry->paused = false;
}

void ActionManager::update(float dt) {
    // Remembered so that a nested update() does not compact the entries under the outer loop.
    bool wasUpdating = m_updating;
    m_updating = true;
    // Entries added during the step (new targets) wait for the next frame.
    const std::size_t count = m_entries.size();
    for (std::size_t i = 0; i < count; ++i) {
        Entry* entry = m_entries[i];
        if (entry->removed || entry->paused) continue;
        RefPtr<Node> keepTarget(entry->target);
        // Actions started during this step run from the next frame.
        const std::size_t actionCount = entry->actions.size();
        for (std::size_t j = 0; j < actionCount && j < entry->actions.size(); ++j) {
            RefPtr<Action> action = entry->actions[j];
            if (!action->isRunning()) continue;
            action->step(dt);
            if (action->isRunning() && action->isDone()) action->stop();
            // A call-back removed everything from this node; the entry itself is still allocated
            // because compact() waits.
            if (entry->removed) break;
        }
    }
    m_updating = wasUpdating;
    if (!m_updating) compact();
}

void ActionManager::compact() {
    for (Entry* entry : m_entries) {
        entry->actions.erase(std::remove_if(entry->actions.begin(), entry->actions.end(),
                                            [](const RefPtr<Action>& a) { return !a->isRunning(); }),
                             entry->actions.end());
        if (entry->actions.empty()) entry->removed = true;
    }
    // A stable partition keeps the surviving entries in the order of their first action, which is
    // the order update() steps them in.
    auto dead = std::stable_partition(m_entries.begin(), m_entries.end(), [](Entry* e) { return !e->removed; });
    for (auto it = dead; it != m_entries.end(); ++it) {
        m_byTarget.erase((*it)->target);
        delete *it;
    }
    m_entries.erase(dead, m_entries.end());
}

} // namespace engine
