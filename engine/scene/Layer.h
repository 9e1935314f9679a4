// A layer: a node covering the design area; the game's scenes derive their classes from it.
#pragma once

#include "engine/scene/Node.h"

namespace engine {

class Layer : public Node {
public:
    static Layer* create();
    bool init() override;
    const char* kindName() const override { return "layer"; }
};

// A layer filled with one colour (the fade's black, dialog dims).
class ColorLayer : public Layer {
public:
    static ColorLayer* create(Color4B color);
    void draw(RenderList& list, const Transform& world) override;
private:
    Color4B m_fill;
};

} // namespace engine
