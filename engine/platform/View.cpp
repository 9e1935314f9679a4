// The view.
#include "engine/platform/View.h"

namespace engine {
namespace {
// Holds one set of context attributes for all views, and maps window pixels to design points.
ContextAttributes g_attributes;
}

View* View::create(std::string name) {
    auto* view = new View(std::move(name));
    view->autorelease();
    return view;
}

void View::setContextAttributes(const ContextAttributes& attributes) { g_attributes = attributes; }
const ContextAttributes& View::contextAttributes() { return g_attributes; }

void View::setDesignResolution(Size design, FitPolicy policy) {
    m_design = design;
    m_policy = policy;
}

Vec2 View::toDesign(Vec2 pixel) const {
    // Without a real frame size the division below has no meaning, so the point comes back
    // unchanged.
    if (m_frameSize.width <= 0 || m_frameSize.height <= 0) return pixel;
    // Frame 320x480, design 640x960: pixel (80, 120) becomes (160, 720).
    return {pixel.x * m_design.width / m_frameSize.width,
            (m_frameSize.height - pixel.y) * m_design.height / m_frameSize.height};
}

} // namespace engine
