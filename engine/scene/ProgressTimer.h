// A progress bar: shows the part of a sprite's picture that a percentage uncovers, growing from
// a midpoint along the directions of the change rate.
#pragma once

#include "engine/scene/Sprite.h"

namespace engine {

class ProgressTimer : public Node {
public:
    static ProgressTimer* create(Sprite* sprite);
    bool init() override { return true; }
    ~ProgressTimer() override;
    const char* kindName() const override { return "progress"; }
    std::string pictureName() const override { return m_sprite ? m_sprite->pictureName() : std::string(); }

    void setPercentage(float percentage);
    float percentage() const { return m_percentage; }
    // (0, 0.5) with rate (1, 0): grows from the left edge in width only.
    void setMidpoint(Vec2 midpoint) { m_midpoint = midpoint; }
    Vec2 midpoint() const { return m_midpoint; }
    void setBarChangeRate(Vec2 rate) { m_rate = rate; }
    Vec2 barChangeRate() const { return m_rate; }
    Sprite* sprite() const { return m_sprite; }

    void draw(RenderList& list, const Transform& world) override;

private:
    Sprite* m_sprite = nullptr; // retained, not a child
    float m_percentage = 0;
    Vec2 m_midpoint{0.5f, 0.5f};
    Vec2 m_rate{1, 1};
};

} // namespace engine
