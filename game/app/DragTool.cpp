// The drag-and-overlap mechanics shared by the salon stages.
#include "game/app/DragTool.h"

#include <vector>

#include "engine/actions/Actions.h"
#include "engine/scene/Node.h"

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

} // namespace salon
