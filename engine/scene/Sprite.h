// A sprite shows one picture file (or a part of it). Its picture can be changed by file name.
// A picture that cannot be found leaves the sprite empty and is reported as an asset error.
#pragma once

#include <string>
#include <string_view>

#include "engine/render/RenderList.h"
#include "engine/scene/Node.h"

namespace engine {

class Texture;

class Sprite : public Node {
public:
    Sprite();
    static Sprite* create();
    static Sprite* create(std::string_view pictureFile);
    bool init() override { return true; }
    bool initWithFile(std::string_view pictureFile);
    ~Sprite() override;
    const char* kindName() const override { return "sprite"; }
    std::string pictureName() const override { return m_pictureName; }

    // Shows another picture; the content size follows the new picture.
    void setTexture(std::string_view pictureFile);
    Texture* texture() const { return m_texture; }
    // The part of the picture shown, in the picture's pixels (y down); default the whole.
    void setTextureRect(Rect rect);
    Rect textureRect() const { return m_textureRect; }

    void setFlippedX(bool flipped) { m_flipX = flipped; }
    void setFlippedY(bool flipped) { m_flipY = flipped; }
    bool isFlippedX() const { return m_flipX; }
    bool isFlippedY() const { return m_flipY; }
    void setBlendMode(BlendMode mode) { m_blend = mode; }
    BlendMode blendMode() const { return m_blend; }

    void draw(RenderList& list, const Transform& world) override;

protected:
    // The uv rectangle (0..1) of the shown part, flips applied.
    Rect uvRect() const;
    Color4B vertexColor() const;

private:
    Texture* m_texture = nullptr; // retained
    std::string m_pictureName;
    Rect m_textureRect;
    bool m_flipX = false, m_flipY = false;
    BlendMode m_blend = BlendMode::Normal;
};

} // namespace engine
