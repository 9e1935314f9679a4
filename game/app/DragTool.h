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
//       if (m_combing) DragTool::glideBack(m_carriedComb, m_combRest, 0.2f, 0.2f, [this] { offerComb(); });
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

// Easy touch (the parents' corner, "easyTouch"): every drag and rub of the hair stages by taps
// alone, for a child who cannot yet drag. The stage keeps its own flags and handlers; this piece
// tells a tap from a drag, and works the tool for the stage, feeding its own move handler the
// points a finger would have given, so every move counts, sounds and completes exactly as a
// dragged one:
//   - a tap on the tool of the open step picks it up as a touch does, and it stays in hand when
//     the finger lifts (a drag still carries and releases it as before);
//   - a second tap on its drop spot (or on her hair) glides it there: one move per frame along the
//     line, until the stage's own move handler has taken it (kGlideSeconds); a tap there with the
//     tool still at rest picks it up first, so one tap a step is enough;
//   - for rubbing, combing and painting, a tap on the hair sends the tool onto the hair and back and
//     forth over it by itself at a steady pace, a whole rub in about kRubSeconds, until the stage
//     says the step is done.
// The tool works as an action on the stage layer, so leaving the stage stops it with the rest.
//
//   void onTouchEnded(engine::Touch* touch, engine::Event*) {
//       const engine::Vec2 p = touchAt(touch).point;
//       if (EasyTouch::isOn() && m_easy.tapped()) {
//           if (m_draggingShampoo && hits(m_shampo1, p))
//               m_easy.glide(this, m_shampo->position(), DragTool::centreOf(m_shampo1),
//                            [this] { return m_draggingShampoo; }, [this](engine::Vec2 q) { moveTools(q); });
//           return; // the tool stays in hand
//       }
//       releaseTools();
//   }
class EasyTouch {
public:
    // How far a finger may travel between down and up and still tap (points).
    static constexpr float kTapSlop = 16.0f;
    // A carried tool's way to its spot, and a whole rub from the first move to the goal.
    static constexpr float kGlideSeconds = 0.6f;
    static constexpr float kRubSeconds = 4.0f;
    // The part of the rub spent reaching the hair from the tool's place.
    static constexpr float kRubApproachSeconds = 0.3f;
    // Back and forth over the hair: the share of the area's width and height the tool sweeps,
    // and the sweeps per second.
    static constexpr float kRubSweepX = 0.3f;
    static constexpr float kRubSweepY = 0.15f;
    static constexpr float kRubSweepsPerSecond = 1.5f;
    // The tag of the action that works the tool.
    static constexpr int kWorkTag = 0xEA57;

    // Whether the setting is on (read afresh: the corner may have changed it).
    static bool isOn();

    // --- telling a tap from a drag, one touch at a time ---
    void began(engine::Vec2 point);
    void moved(engine::Vec2 point);
    // The touch under way (or just ended) travelled no farther than the slop.
    bool tapped() const { return m_tapped; }

    // --- working the tool (the work runs on `runner`, the stage layer) ---
    using Still = std::function<bool()>;
    using Move = std::function<void(engine::Vec2)>;
    // Moves from `from` to `to` over kGlideSeconds, calling `move` once per frame with the point
    // reached, while `still` holds (checked before every move). Replaces any work under way.
    void glide(engine::Node* runner, engine::Vec2 from, engine::Vec2 to, Still still, Move move);
    // Reaches the middle of `area` from `from`, then sweeps back and forth inside it, calling
    // `move` `moves` times over kRubSeconds in all (several calls in one frame when the pace asks
    // for it), while `still` holds. Replaces any work under way.
    void rub(engine::Node* runner, engine::Vec2 from, engine::Rect area, int moves, Still still, Move move);
    // Whether work runs on `runner`, and ending it.
    static bool isWorking(const engine::Node* runner);
    static void stop(engine::Node* runner);

    // The point a step's spot is aimed at: the centre of the node's box, in its parent's
    // coordinates (as every hit and overlap test takes it).
    static engine::Vec2 centreOf(const engine::Node* node);

private:
    engine::Vec2 m_down;
    bool m_tapped = false;
};

} // namespace salon
