// The drag-and-overlap pieces the salon stages share, written once: carrying a tool under the
// finger, testing its box against a drop spot or the hair area, thinning or building up a layer by
// one opacity step per overlapping move, pacing a sound by the count of those moves, and sending a
// released tool gliding back to its place. The stage keeps its own flags and counters (they are
// the step chain it reads top to bottom); these functions only do the mechanics.
//
//   void GamePlaySceneHairCut::onTouchMoved(engine::Touch* touch, engine::Event*) {
//       const engine::Vec2 p = touchAt(touch).point;
//       if (m_draggingScissors && DragTool::carryOnto(m_scissors, p, m_cuttingSpot)) startCutting();
//       if (m_combing && DragTool::carryOnto(m_carriedComb, p, m_hairArea)) {
//           if (DragTool::countMove(m_combCount, 20)) playEffect("sounds/comb.mp3");
//           if (DragTool::stepOpacity({m_combHair, m_combHair1}, 20, DragTool::Fade::Down) ==
//               DragTool::Rub::Reached) finishCombing();
//       }
//   }
//   void GamePlaySceneHairCut::onTouchEnded(engine::Touch*, engine::Event*) {
//       if (m_combing) DragTool::glideBack(m_carriedComb, kCombRest, 0.2f, 0.2f, [this] { offerComb(); });
//   }
//
// Boxes are the engine's bounding boxes, each in its own parent's coordinates, and the finger's
// point is in the stage layer's coordinates: no conversion is made, so a stage lays its tools,
// spots and hair area out in one space (the stage layout's root at the layer's origin).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>

#include "engine/base/Geometry.h"

namespace engine {
class Action;
class Node;
} // namespace engine

namespace salon {

class DragTool {
public:
    // Which way a rubbed layer goes: foam and colour build up, messy hair thins out.
    enum class Fade { Up, Down };
    // What one overlapping move did to the layers.
    enum class Rub {
        Stepped, // the first layer was short of the goal: every layer moved one step
        Reached, // the first layer had reached the goal: nothing changed, the step is done
    };

    // The tool follows the finger: its position becomes `point`.
    static void carry(engine::Node* tool, engine::Vec2 point);
    // The two boxes intersect (touching edges count); false when either node is missing.
    static bool overlaps(const engine::Node* a, const engine::Node* b);
    // carry(), then whether the tool now overlaps `target`.
    static bool carryOnto(engine::Node* tool, engine::Vec2 point, const engine::Node* target);

    // Counts one overlapping move; true on every `every`-th (20, 40, ... for 20). A count that
    // is not positive never beats.
    static bool countMove(int& count, int every);

    // One overlapping move on layers that fade together, led by the first: while the first is
    // short of `goal` (below it going up, above it going down) every layer moves one step towards
    // it, clamped to 0..255; once the first has reached the goal nothing changes.
    static Rub stepOpacity(std::initializer_list<engine::Node*> layers, std::uint8_t goal, Fade fade);

    // A released tool glides to `rest` over `seconds`, waits `settle` seconds and then calls
    // `then` (may be empty), as one sequence on the tool: stopping the tool's actions cancels it.
    // Returns the running action (owned by the tool), or nullptr with no tool.
    static engine::Action* glideBack(engine::Node* tool, engine::Vec2 rest, float seconds, float settle,
                                     std::function<void()> then);

    // A tool touched out of its turn shakes its head: a short rotation back and forth that ends at
    // the angle it started from, and nothing else (no sound, no flag). A wiggle already running
    // is left to finish, so quick taps do not pile up. False with no tool or a hidden one.
    static bool wiggle(engine::Node* tool);
    // Ends a running wiggle where it stands: the tool's own move starts, and its animation sets
    // the angle from the next frame.
    static void stopWiggle(engine::Node* tool);
    // The wiggle's action tag, its swing (degrees) and its length (seconds).
    static constexpr int kWiggleTag = 0x5749;
    static constexpr float kWiggleDegrees = 9.0f;
    static constexpr float kWiggleSeconds = 0.36f;
};

} // namespace salon
