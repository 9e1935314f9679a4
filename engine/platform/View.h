// The drawing surface as the game sees it: a name, the context attributes asked for, the
// frame size in pixels and the design resolution with its fit policy.
#pragma once

#include <string>

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"

namespace engine {

struct ContextAttributes {
    int redBits = 8, greenBits = 8, blueBits = 8, alphaBits = 8;
    int depthBits = 24, stencilBits = 8;
    int multisamplingCount = 0;
};

enum class FitPolicy { ExactFit };

class View : public Ref {
public:
    static View* create(std::string name);
    const std::string& name() const { return m_name; }

    // What the game asked of the rendering context; the backend reads it when it opens the window.
    static void setContextAttributes(const ContextAttributes& attributes);
    static const ContextAttributes& contextAttributes();

    void setFrameSize(Size pixels) { m_frameSize = pixels; }
    Size frameSize() const { return m_frameSize; }
    void setDesignResolution(Size design, FitPolicy policy);
    Size designResolution() const { return m_design; }
    FitPolicy fitPolicy() const { return m_policy; }

    // A point of the window (pixels, y down) in design points (y up), exact-fit stretch.
    Vec2 toDesign(Vec2 pixel) const;

private:
    explicit View(std::string name) : m_name(std::move(name)) {}
    std::string m_name;
    Size m_frameSize{640, 960};
    Size m_design{640, 960};
    FitPolicy m_policy = FitPolicy::ExactFit;
};

} // namespace engine
