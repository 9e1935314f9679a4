// Menus: a node holding items; a touch that starts and ends on an enabled item activates it.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"

namespace engine {

// Items hold a callback with enabled and selected flags, and a menu routes one touch at a time to
// them. The menu calls selected() and unselected() as the touch moves over its items, then
// activate() when it ends on one. Image items override the first two to swap pictures.
class MenuItem : public Node {
public:
    using Callback = std::function<void(Node* sender)>;
    const char* kindName() const override { return "node"; }
    void setCallback(Callback callback) { m_callback = std::move(callback); }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }
    virtual void selected() { m_selected = true; }
    virtual void unselected() { m_selected = false; }
    bool isSelected() const { return m_selected; }
    virtual void activate();

protected:
    // A centred anchor makes an item's position its middle, whatever the size of its picture.
    MenuItem() { setAnchorPoint({0.5f, 0.5f}); }
    Callback m_callback;
    bool m_enabled = true;
    bool m_selected = false;
};

// An item showing a normal picture, and another while pressed (or when disabled).
class MenuItemImage : public MenuItem {
public:
    static MenuItemImage* create(std::string_view normalPicture, std::string_view selectedPicture, Callback callback);
    // An empty selected or disabled name creates no sprite for that state, and its pointer stays
    // null.
    static MenuItemImage* create(std::string_view normalPicture, std::string_view selectedPicture,
                                 std::string_view disabledPicture, Callback callback);
    bool init() override { return true; }
    std::string pictureName() const override;
    void selected() override;
    void unselected() override;
    void setNormalImage(std::string_view picture);
    Sprite* normalImage() const { return m_normal; }

private:
    void showOnly(Sprite* sprite);
    // These three point at child sprites, which the child list retains, so the item does not
    // release them itself.
    Sprite* m_normal = nullptr;
    Sprite* m_selectedImage = nullptr;
    Sprite* m_disabled = nullptr;
};

class Menu : public Node {
public:
    static Menu* create();
    static Menu* create(std::initializer_list<MenuItem*> items);
    bool init() override;
    ~Menu() override;
    const char* kindName() const override { return "menu"; }
    void addItem(MenuItem* item) { addChild(item); }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }
    void onEnter() override;
    void onExit() override;

private:
    MenuItem* itemAt(Vec2 worldPoint) const;
    Ref* m_listener = nullptr; // retained; a touch listener of input's, through NodeServices
    // Null between touches and while a touch is off every usable item. It is not retained, so
    // onExit() clears it.
    MenuItem* m_tracked = nullptr;
    bool m_enabled = true;
};

} // namespace engine
