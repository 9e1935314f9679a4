// Builds a timed chain's sequence: the waits are the gaps between the moments' times.
#include "engine/actions/TimedChain.h"

#include <vector>

#include "engine/actions/Actions.h"
#include "engine/scene/Node.h"

namespace engine {

// Turns absolute due times into a sequence of relative waits and call-backs; run builds it through
// create and hands it to the node.
FiniteTimeAction* TimedChain::create(std::initializer_list<Moment> moments, FiniteTimeAction* lead) {
    std::vector<FiniteTimeAction*> steps;
    float now = 0;
    if (lead) {
        steps.push_back(lead);
        now = lead->duration();
    }
    for (const Moment& moment : moments) {
        // A wait is added only for time not yet covered: with a 1.5 s lead, moments at 0.2 and 2.0
        // give no wait, then 0.5 s.
        if (moment.at > now) {
            steps.push_back(Wait::create(moment.at - now));
            now = moment.at;
        }
        if (moment.then) steps.push_back(CallBack::create(moment.then));
    }
    return Sequence::create(steps);
}

Action* TimedChain::run(Node* node, std::initializer_list<Moment> moments, FiniteTimeAction* lead) {
    if (!node) return nullptr;
    return node->runAction(create(moments, lead));
}

} // namespace engine
