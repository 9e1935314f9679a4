// Sprites.
#include "engine/scene/Sprite.h"

#include "engine/render/Texture.h"

namespace engine {

Sprite::Sprite() { setAnchorPoint({0.5f, 0.5f}); }

Sprite::~Sprite() {
    if (m_texture) m_texture->release();
}

Sprite* Sprite::create() { return createAutoreleased<Sprite>(); }

// Gives a sprite even when the picture has no texture, since initWithFile() always returns true;
// such a sprite has zero size and draws nothing.
Sprite* Sprite::create(std::string_view pictureFile) {
    auto* sprite = new Sprite();
    sprite->initWithFile(pictureFile);
    sprite->autorelease();
    return sprite;
}

bool Sprite::initWithFile(std::string_view pictureFile) {
    setTexture(pictureFile);
    return true;
}

void Sprite::setTexture(std::string_view pictureFile) {
    // The name is kept even when no texture is found, so pictureName() still tells what was asked
    // for.
    m_pictureName = std::string(pictureFile);
    Texture* texture = TextureCache::instance().get(pictureFile);
    // Retain the new texture before releasing the old: they may be the same object, and releasing
    // first could destroy it.
    if (texture) texture->retain();
    if (m_texture) m_texture->release();
    m_texture = texture;
    if (m_texture) {
        // Every change of picture goes back to the whole texture, so a setTextureRect() call has
        // to come after it.
        m_textureRect = {0, 0, static_cast<float>(m_texture->width()), static_cast<float>(m_texture->height())};
        setContentSize(m_textureRect.size);
    } else {
        m_textureRect = {};
        setContentSize({});
    }
}

void Sprite::setTextureRect(Rect rect) {
    m_textureRect = rect;
    setContentSize(rect.size);
}

Rect Sprite::uvRect() const {
    if (!m_texture) return {0, 0, 1, 1};
    float w = static_cast<float>(m_texture->width()), h = static_cast<float>(m_texture->height());
    Rect uv{m_textureRect.origin.x / w, m_textureRect.origin.y / h, m_textureRect.size.width / w,
            m_textureRect.size.height / h};
    // A flip starts at the far edge and runs backwards. In a 200 pixel wide texture, a part at x =
    // 50, 100 wide, has u = 0.25 and width 0.5; flipped, it starts at 0.75 with width -0.5.
    if (m_flipX) uv = {uv.maxX(), uv.minY(), -uv.size.width, uv.size.height};
    if (m_flipY) uv = {uv.minX(), uv.maxY(), uv.size.width, -uv.size.height};
    return uv;
}

Color4B Sprite::vertexColor() const {
    Color3B c = displayedColor();
    return {c.r, c.g, c.b, displayedOpacity()};
}

void Sprite::draw(RenderList& list, const Transform& world) {
    if (!m_texture || displayedOpacity() == 0) return;
    // The quad spans the content size, so changing that after the picture is set stretches the
    // picture.
    list.addRect(m_texture, world, {0, 0, contentSize().width, contentSize().height}, uvRect(), vertexColor(), m_blend);
}

} // namespace engine
