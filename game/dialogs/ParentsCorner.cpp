// The parents' corner: the settings rows, their switches, the language row and the close button.
#include "game/dialogs/ParentsCorner.h"

#include <cstring>
#include <new>
#include <string_view>

#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/Events.h"
#include "engine/layout/Layout.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Sprite.h"
#include "game/app/Language.h"
#include "game/app/Music.h"
#include "game/scenes/MainMenu.h"
#include "layouts/LayoutNames.h"

namespace salon {
namespace {
namespace names = layouts::Parents::node;
static_assert(std::string_view(ParentsCorner::kLanguageRow) == names::rowLanguage);

// A point (world) falls on a node's box (in its parent's space).
bool touches(const engine::Node* node, engine::Vec2 world) {
    if (!node || !node->parent() || !node->isVisible()) return false;
    return node->boundingBox().containsPoint(node->parent()->convertToNodeSpace(world));
}
} // namespace

const std::array<ParentsCorner::Row, 4> ParentsCorner::kRows{{
    {names::rowMusic, &Flags::soundState},
    {names::rowVoice, &Flags::voiceState},
    {names::rowEasyTouch, &Flags::easyTouch},
    {names::rowReducedMotion, &Flags::reducedMotion},
}};

ParentsCorner* ParentsCorner::create(Music* music, std::function<void()> closed) {
    auto* corner = new (std::nothrow) ParentsCorner(music, std::move(closed));
    if (!corner) return nullptr;
    if (!corner->init()) {
        delete corner;
        return nullptr;
    }
    corner->autorelease();
    return corner;
}

ParentsCorner::ParentsCorner(Music* music, std::function<void()> closed)
    : m_music(music), m_closed(std::move(closed)) {}

bool ParentsCorner::init() {
    if (!Layer::init()) return false;
    setName("parentsCorner");
    if (engine::ColorLayer* dim = engine::ColorLayer::create({0, 0, 0, kDimOpacity})) addChild(dim, 0);
    m_layout = engine::Layout::loadNode(layouts::Parents::file);
    if (m_layout) {
        m_layout->setPosition(0, 0);
        addChild(m_layout, 1);
        m_close = m_layout->getChildByName(names::close);
        // Right to left: each row's label (icon outside, drawn mirrored) on the right and its
        // switch or choice on the left, the close button in the other corner.
        for (const char* name :
             {names::rowMusic, names::rowVoice, names::rowEasyTouch, names::rowReducedMotion, names::rowLanguage})
            if (engine::Node* r = row(name))
                for (engine::Node* child : r->children())
                    Language::mirrorForRightToLeft({child}, r->contentSize().width);
        Language::mirrorForRightToLeft({m_close}, m_layout->contentSize().width);
    }
    showSwitches();
    m_languageAtOpen = Flags::language.get();
    m_languageShown = Language::current();
    showLanguage();

    // Every touch is the corner's while it is up: the title must not see the grown-up's taps.
    m_listener = engine::TouchListener::create();
    m_listener->setSwallowTouches(true);
    m_listener->onTouchBegan = [this](engine::Touch* t, engine::Event* e) { return onTouchBegan(t, e); };
    engine::Director::instance().eventDispatcher().addListenerWithSceneGraphPriority(m_listener.get(), this);
    m_open = true;
    engine::log("parents' corner: open");
    play(kOpenSound);
    return true;
}

engine::Node* ParentsCorner::row(const char* node) const {
    return m_layout && node ? m_layout->getChildByName(node) : nullptr;
}

engine::Sprite* ParentsCorner::switchOf(const char* node) const {
    engine::Node* r = row(node);
    return r ? dynamic_cast<engine::Sprite*>(r->getChildByName(names::toggle)) : nullptr;
}

engine::Sprite* ParentsCorner::languageChoice() const {
    engine::Node* r = row(kLanguageRow);
    return r ? dynamic_cast<engine::Sprite*>(r->getChildByName(names::choice)) : nullptr;
}

std::string ParentsCorner::languageNamePicture(const std::string& code) {
    // Named from the asset root, so it is found in that language's folder whatever the language
    // shown now.
    return "lang/" + code + "/parents/languageName.png";
}

std::string ParentsCorner::automaticLanguagePicture(const std::string& code) {
    return "lang/" + code + "/parents/languageOwn.png";
}

void ParentsCorner::showLanguage() {
    engine::Sprite* choice = languageChoice();
    if (!choice) return;
    const std::string stored = Flags::language.get();
    choice->setTexture(stored.empty() ? std::string(kAutomaticPicture) : languageNamePicture(stored));
    // "Automatic" alone does not say what it gives: the language it takes, named as it names itself.
    auto* given = dynamic_cast<engine::Sprite*>(choice->getChildByName("automaticLanguage"));
    if (stored.empty() && !given) {
        given = engine::Sprite::create(automaticLanguagePicture(Language::automatic()));
        if (given) {
            given->setName("automaticLanguage");
            given->setPosition(kAutomaticLanguageSpot);
            Language::mirrorForRightToLeft({given}, choice->contentSize().width);
            choice->addChild(given, 1);
        }
    }
    if (given) given->setVisible(stored.empty());
}

void ParentsCorner::stepLanguage() {
    const std::string chosen = Language::next(Flags::language.get(), Language::available());
    Flags::language.set(chosen);
    engine::log("parents' corner: language %s", chosen.empty() ? "automatic" : chosen.c_str());
    play(kSwitchOnSound);
    showLanguage();
}

void ParentsCorner::showSwitches() {
    for (const Row& r : kRows)
        if (engine::Sprite* s = switchOf(r.node)) s->setTexture(r.flag->get() ? kSwitchOnPicture : kSwitchOffPicture);
}

bool ParentsCorner::toggle(const char* node) {
    if (node && std::strcmp(node, kLanguageRow) == 0) {
        stepLanguage();
        return true;
    }
    for (const Row& r : kRows) {
        if (!node || std::strcmp(r.node, node) != 0) continue;
        const bool on = !r.flag->get();
        // The music goes through the title's helper: it mutes or restarts the track and changes
        // the sound button's picture, as the button itself does.
        if (r.flag == &Flags::soundState && m_music) m_music->toggleSound();
        else r.flag->set(on);
        engine::log("parents' corner: %s %s", r.flag->key.data(), r.flag->get() ? "on" : "off");
        play(r.flag->get() ? kSwitchOnSound : kSwitchOffSound);
        showSwitches();
        return true;
    }
    return false;
}

bool ParentsCorner::onTouchBegan(engine::Touch* touch, engine::Event* /*event*/) {
    if (!m_open) return true;
    const engine::Vec2 world = touch->location();
    if (touches(m_close, world)) {
        close();
        return true;
    }
    // The whole row answers (its box spans the panel's width), its label as well as its switch:
    // a large target.
    for (const Row& r : kRows)
        if (touches(row(r.node), world)) return toggle(r.node);
    if (touches(row(kLanguageRow), world)) return toggle(kLanguageRow);
    return true;
}

void ParentsCorner::close() {
    if (!m_open) return;
    m_open = false;
    play(kCloseSound);
    engine::log("parents' corner: closed");
    setVisible(false);
    // Gone, with its listener, on the next frame: this touch must not fall through to the title.
    runAction(engine::RemoveSelf::create());
    std::function<void()> closed = std::move(m_closed);
    const bool newLanguage = Flags::language.get() != m_languageAtOpen;
    Music* music = m_music;
    if (closed) closed();
    if (!newLanguage) return;
    // The title's pictures are the old language's: switch, then show a fresh title, as any
    // button that leaves a scene does (the fade keeps the old one on screen until it is black).
    if (Language::applyStored().code == m_languageShown) return;
    if (music) music->runScene(MainMenu::createScene());
}

void ParentsCorner::play(const char* sound) {
    if (m_music) m_music->playEffect(sound, false);
}

} // namespace salon
