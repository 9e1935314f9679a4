// The bar-type progress timer.
#include "engine/scene/ProgressTimer.h"

#include <algorithm>

#include "engine/render/Texture.h"

namespace engine {

// The sprite serves only as the source of picture, texture rect and name; it is retained here,
// released in the destructor and never added as a child. Its content size is copied once, so a
// later change of the sprite's picture does not resize the bar. A null sprite gives a timer that
// draws nothing.
ProgressTimer* ProgressTimer::create(Sprite* sprite) {
    auto* timer = new ProgressTimer();
    timer->m_sprite = sprite;
    if (sprite) {
        sprite->retain();
        timer->setContentSize(sprite->contentSize());
    }
    timer->setAnchorPoint({0.5f, 0.5f});
    timer->autorelease();
    return timer;
}

ProgressTimer::~ProgressTimer() {
    if (m_sprite) m_sprite->release();
}

void ProgressTimer::setPercentage(float percentage) { m_percentage = std::clamp(percentage, 0.0f, 100.0f); }

void ProgressTimer::draw(RenderList& list, const Transform& world) {
    if (!m_sprite || !m_sprite->texture() || displayedOpacity() == 0) return;
    // The rate acts as a switch per axis: a positive component grows with the percentage,
    // otherwise that axis is shown in full. At 25% with midpoint (0, 0.5) and rate (1, 0), fx =
    // 0.25, fy = 1 and x0 = y0 = 0: the left quarter at full height.
    const float p = m_percentage / 100.0f;
    // The uncovered fraction along each axis, placed around the midpoint.
    const float fx = m_rate.x > 0 ? p : 1.0f;
    const float fy = m_rate.y > 0 ? p : 1.0f;
    const float x0 = m_midpoint.x * (1 - fx), y0 = m_midpoint.y * (1 - fy);
    const Size size = contentSize();
    Rect shown{x0 * size.width, y0 * size.height, fx * size.width, fy * size.height};
    if (shown.size.width <= 0 || shown.size.height <= 0) return;
    const Texture* texture = m_sprite->texture();
    // The rect is in pixels of the whole texture, hence the division by the texture's size and not
    // the rect's. With y0 = 0 and fy = 0.25 the v origin lies 0.75 of the rect's height down.
    const Rect pixels = m_sprite->textureRect();
    const float tw = static_cast<float>(texture->width()), th = static_cast<float>(texture->height());
    // Texture v runs downwards: the bottom of the shown part is (1 - y0 - fy) from the top.
    Rect uv{(pixels.origin.x + x0 * pixels.size.width) / tw,
            (pixels.origin.y + (1 - y0 - fy) * pixels.size.height) / th, fx * pixels.size.width / tw,
            fy * pixels.size.height / th};
    Color3B c = displayedColor();
    list.addRect(texture, world, shown, uv, {c.r, c.g, c.b, displayedOpacity()});
}

} // namespace engine
