// A timed chain: a table of moments, each a call-back due a number of seconds after the chain
// starts, run on a node as one sequence of waits and call-backs. It is the one form every timed
// step of the game is written in, so a chain reads like its table of times:
//
//   TimedChain::run(layer, {
//       {0.2f, [] { /* the tool goes to work */ }},
//       {5.2f, [] { /* it is done */ }},
//   });
//
// The chain is an action of its node: stopping the node's actions (or removing the node with
// clean-up) cancels every moment still to come. Moments due at the same time run in table order
// in the same frame; a moment due before the one above it runs right after it. An optional
// leading action (a tool's glide home, say) runs first and the moments count from the chain's
// start, so the first of them is due no sooner than the leading action ends.
#pragma once

#include <functional>
#include <initializer_list>

namespace engine {

class Action;
class FiniteTimeAction;
class Node;

class TimedChain {
public:
    struct Moment {
        float at = 0; // seconds after the chain starts
        std::function<void()> then;
    };

    // The chain as one action, for a node to run (or for a larger sequence to hold).
    static FiniteTimeAction* create(std::initializer_list<Moment> moments, FiniteTimeAction* lead = nullptr);
    // Runs the chain on `node`; the running action, or none when there is no node.
    static Action* run(Node* node, std::initializer_list<Moment> moments, FiniteTimeAction* lead = nullptr);
};

} // namespace engine
