// The drag-and-overlap mechanics shared by the salon stages.
#include "game/app/DragTool.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "engine/actions/Actions.h"
#include "engine/scene/Node.h"
#include "game/app/Settings.h"

namespace salon {

void DragTool::carry(engine::Node* tool, engine::Vec2 point) {
    if (tool) tool->setPosition(point);
}

bool DragTool::overlaps(const engine::Node* a, const engine::Node* b) {
    return a && b && a->boundingBox().intersectsRect(b->boundingBox());
}

bool DragTool::carryOnto(engine::Node* tool, engine::Vec2 point, const engine::Node* target) {
    carry(tool, point);
    return overlaps(tool, target);
}

bool DragTool::countMove(int& count, int every) {
    ++count;
    return every > 0 && count > 0 && count % every == 0;
}

DragTool::Rub DragTool::stepOpacity(std::initializer_list<engine::Node*> layers, std::uint8_t goal, Fade fade) {
    if (layers.size() == 0 || !*layers.begin()) return Rub::Reached;
    const int lead = (*layers.begin())->opacity();
    const bool short_of_goal = fade == Fade::Up ? lead < goal : lead > goal;
    if (!short_of_goal) return Rub::Reached;
    const int step = fade == Fade::Up ? 1 : -1;
    for (engine::Node* layer : layers) {
        if (!layer) continue;
        const int next = static_cast<int>(layer->opacity()) + step;
        layer->setOpacity(static_cast<std::uint8_t>(next < 0 ? 0 : (next > 255 ? 255 : next)));
    }
    return Rub::Stepped;
}

engine::Action* DragTool::glideBack(engine::Node* tool, engine::Vec2 rest, float seconds, float settle,
                                    std::function<void()> then) {
    if (!tool) return nullptr;
    std::vector<engine::FiniteTimeAction*> steps{engine::MoveTo::create(seconds, rest), engine::Wait::create(settle)};
    if (then) steps.push_back(engine::CallBack::create(std::move(then)));
    return tool->runAction(engine::Sequence::create(steps));
}

bool DragTool::wiggle(engine::Node* tool) {
    if (!tool || !tool->isVisible()) return false;
    if (tool->getActionByTag(kWiggleTag)) return true;
    const float start = tool->rotation();
    const float quarter = kWiggleSeconds / 4.0f;
    engine::Action* swing = engine::Sequence::create({
        engine::RotateTo::create(quarter * 0.5f, start + kWiggleDegrees),
        engine::RotateTo::create(quarter, start - kWiggleDegrees),
        engine::RotateTo::create(quarter, start + kWiggleDegrees * 0.5f),
        engine::RotateTo::create(quarter, start - kWiggleDegrees * 0.25f),
        engine::RotateTo::create(quarter * 0.5f, start),
    });
    swing->setTag(kWiggleTag);
    tool->runAction(swing);
    return true;
}

void DragTool::stopWiggle(engine::Node* tool) {
    if (tool) tool->stopActionByTag(kWiggleTag);
}

// --- easy touch ---

namespace {
// The work of an easy-touch tool: an action that, each frame, asks a path for the points of that
// frame's moves and hands them to the stage, and ends when the path is done or the stage's step
// no longer holds.
class ToolWork : public engine::Action {
public:
    // `pointsAt(elapsed, dt)` gives the moves of the frame that ends at `elapsed`, or none once
    // the path is over (`over` set).
    using Path = std::function<std::vector<engine::Vec2>(float elapsed, bool& over)>;
    ToolWork(Path path, EasyTouch::Still still, EasyTouch::Move move)
        : m_path(std::move(path)), m_still(std::move(still)), m_move(std::move(move)) {}

    void step(float dt) override {
        if (m_done) return;
        m_elapsed += dt;
        bool over = false;
        const std::vector<engine::Vec2> points = m_path(m_elapsed, over);
        for (const engine::Vec2& point : points) {
            if (!m_still || !m_still()) {
                m_done = true;
                return;
            }
            if (m_move) m_move(point);
        }
        if (over || !m_still || !m_still()) m_done = true;
    }
    bool isDone() const override { return m_done; }

private:
    Path m_path;
    EasyTouch::Still m_still;
    EasyTouch::Move m_move;
    float m_elapsed = 0;
    bool m_done = false;
};

engine::Vec2 between(engine::Vec2 a, engine::Vec2 b, float t) {
    const float k = std::clamp(t, 0.0f, 1.0f);
    return {a.x + (b.x - a.x) * k, a.y + (b.y - a.y) * k};
}

void runWork(engine::Node* runner, ToolWork::Path path, EasyTouch::Still still, EasyTouch::Move move) {
    if (!runner) return;
    EasyTouch::stop(runner);
    auto* work = new ToolWork(std::move(path), std::move(still), std::move(move));
    work->autorelease();
    work->setTag(EasyTouch::kWorkTag);
    runner->runAction(work);
}
} // namespace

bool EasyTouch::isOn() { return Settings::easyTouch(); }

void EasyTouch::began(engine::Vec2 point) {
    m_down = point;
    m_tapped = true;
}

void EasyTouch::moved(engine::Vec2 point) {
    const float dx = point.x - m_down.x, dy = point.y - m_down.y;
    if (dx * dx + dy * dy > kTapSlop * kTapSlop) m_tapped = false;
}

void EasyTouch::glide(engine::Node* runner, engine::Vec2 from, engine::Vec2 to, Still still, Move move) {
    runWork(
        runner,
        [from, to](float elapsed, bool& over) {
            over = elapsed >= kGlideSeconds;
            return std::vector<engine::Vec2>{between(from, to, elapsed / kGlideSeconds)};
        },
        std::move(still), std::move(move));
}

void EasyTouch::rub(engine::Node* runner, engine::Vec2 from, engine::Rect area, int moves, Still still, Move move) {
    if (moves <= 0) return;
    const engine::Vec2 middle = area.center();
    const float sweepX = area.size.width * kRubSweepX, sweepY = area.size.height * kRubSweepY;
    // The moves come at a steady pace over the whole rub; the approach's moves count too (the
    // stage counts whatever overlaps the hair), and the sweep takes the rest.
    const float pace = static_cast<float>(moves) / kRubSeconds;
    auto issued = std::make_shared<int>(0);
    runWork(
        runner,
        [=](float elapsed, bool& over) {
            const int due = std::min(moves, static_cast<int>(std::floor(elapsed * pace)));
            std::vector<engine::Vec2> points;
            for (; *issued < due; ++*issued) {
                const float at = static_cast<float>(*issued + 1) / pace; // the moment of this move
                if (at <= kRubApproachSeconds) {
                    points.push_back(between(from, middle, at / kRubApproachSeconds));
                    continue;
                }
                const float phase = (at - kRubApproachSeconds) * kRubSweepsPerSecond * 6.2831853f;
                points.push_back({middle.x + sweepX * std::sin(phase), middle.y + sweepY * std::sin(2.0f * phase)});
            }
            // Past the last paced move the stage may still need a few (a rub begun part-way, or moves
            // that found the tool off the hair): keep sweeping, one move per frame, until it says done.
            if (due >= moves && points.empty()) {
                const float phase = (elapsed - kRubApproachSeconds) * kRubSweepsPerSecond * 6.2831853f;
                points.push_back({middle.x + sweepX * std::sin(phase), middle.y + sweepY * std::sin(2.0f * phase)});
            }
            over = false;
            return points;
        },
        std::move(still), std::move(move));
}

bool EasyTouch::isWorking(const engine::Node* runner) {
    const engine::Action* work = runner ? runner->getActionByTag(kWorkTag) : nullptr;
    return work && work->isRunning() && !work->isDone();
}

void EasyTouch::stop(engine::Node* runner) {
    if (runner) runner->stopActionByTag(kWorkTag);
}

engine::Vec2 EasyTouch::centreOf(const engine::Node* node) {
    return node ? node->boundingBox().center() : engine::Vec2{};
}

} // namespace salon
