// Menus and their items.
#include "engine/scene/Menu.h"

#include "engine/scene/NodeServices.h"

namespace engine {

// Turns touches into item callbacks. Menu::init() makes one touch listener whose four handlers
// share m_tracked, the item under the touch. The first claims a touch that lands on a usable item,
// the next moves the highlight as the touch slides, and the last two either activate the item or
// drop it. Items supply the highlight and the callback. The listener is registered in onEnter()
// and given up in the destructor.
void MenuItem::activate() {
    if (m_enabled && m_callback) {
        // The callback may replace m_callback or remove this item from its menu, so a copy is run
        // and the item is retained until the call returns.
        auto callback = m_callback;
        RefPtr<Node> keep(this);
        callback(this);
    }
}

MenuItemImage* MenuItemImage::create(std::string_view normalPicture, std::string_view selectedPicture,
                                     Callback callback) {
    return create(normalPicture, selectedPicture, {}, std::move(callback));
}

MenuItemImage* MenuItemImage::create(std::string_view normalPicture, std::string_view selectedPicture,
                                     std::string_view disabledPicture, Callback callback) {
    auto* item = new MenuItemImage();
    item->m_callback = std::move(callback);
    item->m_normal = Sprite::create(normalPicture);
    item->m_normal->setAnchorPoint({0, 0});
    item->addChild(item->m_normal);
    if (!selectedPicture.empty()) {
        item->m_selectedImage = Sprite::create(selectedPicture);
        item->m_selectedImage->setAnchorPoint({0, 0});
        item->m_selectedImage->setVisible(false);
        item->addChild(item->m_selectedImage);
    }
    if (!disabledPicture.empty()) {
        item->m_disabled = Sprite::create(disabledPicture);
        item->m_disabled->setAnchorPoint({0, 0});
        item->m_disabled->setVisible(false);
        item->addChild(item->m_disabled);
    }
    // The normal picture alone sets the size, and so the area that itemAt() tests; a larger
    // pressed picture does not widen it.
    item->setContentSize(item->m_normal->contentSize());
    item->autorelease();
    return item;
}

std::string MenuItemImage::pictureName() const { return m_normal ? m_normal->pictureName() : std::string(); }

void MenuItemImage::showOnly(Sprite* sprite) {
    for (Sprite* s : {m_normal, m_selectedImage, m_disabled})
        if (s) s->setVisible(s == sprite);
}

void MenuItemImage::selected() {
    MenuItem::selected();
    // Without a pressed picture the normal one stays up, since showOnly(nullptr) would hide every
    // sprite.
    showOnly(m_selectedImage ? m_selectedImage : m_normal);
}

void MenuItemImage::unselected() {
    MenuItem::unselected();
    showOnly(m_normal);
}

void MenuItemImage::setNormalImage(std::string_view picture) {
    if (m_normal) m_normal->setTexture(picture);
    if (m_normal) setContentSize(m_normal->contentSize());
}

Menu* Menu::create() { return createAutoreleased<Menu>(); }

Menu* Menu::create(std::initializer_list<MenuItem*> items) {
    Menu* menu = create();
    if (!menu) return nullptr;
    for (MenuItem* item : items)
        if (item) menu->addItem(item);
    return menu;
}

// The handlers capture this, so the listener has to be taken out of input before the menu's memory
// goes. The release balances the retain in init().
Menu::~Menu() {
    if (m_listener) {
        NodeServices::get().removeListener(m_listener);
        m_listener->release();
    }
}

bool Menu::init() {
    setAnchorPoint({0, 0});
    NodeTouchHandlers handlers;
    handlers.began = [this](Vec2 location) {
        if (!m_enabled || !isVisible()) return false;
        // isVisible() reports a node's own flag only, so a menu under a hidden ancestor is found
        // by walking up. Returning false leaves the touch unclaimed.
        for (const Node* p = parent(); p; p = p->parent())
            if (!p->isVisible()) return false;
        m_tracked = itemAt(location);
        if (!m_tracked) return false;
        m_tracked->selected();
        return true;
    };
    handlers.moved = [this](Vec2 location) {
        MenuItem* now = itemAt(location);
        // Sliding off an item leaves m_tracked null with the touch still claimed, so sliding back,
        // or on to another item, highlights again.
        if (now == m_tracked) return;
        if (m_tracked) m_tracked->unselected();
        m_tracked = now;
        if (m_tracked) m_tracked->selected();
    };
    handlers.ended = [this]() {
        MenuItem* item = m_tracked;
        // Cleared before activate(), which comes last because the callback may remove the menu;
        // only the local pointer is used from here on.
        m_tracked = nullptr;
        if (!item) return;
        item->unselected();
        item->activate();
    };
    handlers.cancelled = [this]() {
        if (m_tracked) m_tracked->unselected();
        m_tracked = nullptr;
    };
    m_listener = NodeServices::get().newTouchListener(std::move(handlers));
    m_listener->retain();
    return true;
}

void Menu::onEnter() {
    Node::onEnter();
    // A menu can enter again with its listener still registered, and the check prevents a second
    // registration. After a cleanup() the listener is gone and is registered anew.
    if (m_listener && !NodeServices::get().isListening(m_listener)) NodeServices::get().listen(m_listener, this);
}

void Menu::onExit() {
    m_tracked = nullptr;
    Node::onExit();
}

MenuItem* Menu::itemAt(Vec2 worldPoint) const {
    Vec2 local = convertToNodeSpace(worldPoint);
    const auto& items = children();
    // Walks from the back because later children are drawn on top, so the uppermost of two
    // overlapping items wins. The point is in the menu's space, the same space as each item's
    // boundingBox().
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(*it);
        if (item && item->isVisible() && item->isEnabled() && item->boundingBox().containsPoint(local)) return item;
    }
    return nullptr;
}

} // namespace engine
