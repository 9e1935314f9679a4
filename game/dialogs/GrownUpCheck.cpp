// The grown-up check: a product in words to answer on large number keys before the store opens.
#include "game/dialogs/GrownUpCheck.h"

#include <new>

#include "engine/actions/Actions.h"
#include "engine/actions/TimedChain.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/Events.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Sprite.h"
#include "game/app/Language.h"
#include "game/app/Music.h"

namespace salon {
namespace {
constexpr engine::Vec2 kPanelSpot{320, 530};
constexpr engine::Vec2 kCloseSpot{582, 852};
// The question's row ("seven times eight") over the answer's row (equals, two answer boxes).
constexpr engine::Vec2 kQuestionSpot{320, 636};
constexpr float kAnswerY = 548;
constexpr float kEqualsX = 215;
constexpr std::array<float, 2> kSlotX{305, 400};
// The notice that lies over both rows of keys while they rest.
constexpr engine::Vec2 kRestingNoticeSpot{320, 366};
// Two rows of five keys, 1..5 over 6..9 and 0, as on a phone's keypad, inside the panel's pink
// frame (58 … 570): the key pictures drawn a little smaller, still a large target each.
constexpr std::array<float, 5> kKeyColumnX{120, 220, 320, 420, 520};
constexpr float kKeyScale = 0.84f;
constexpr float kUpperKeyRowY = 428;
constexpr float kLowerKeyRowY = 304;

engine::Vec2 keySpot(int digit) {
    const int place = digit == 0 ? 9 : digit - 1;
    return {kKeyColumnX[static_cast<std::size_t>(place % 5)], place < 5 ? kUpperKeyRowY : kLowerKeyRowY};
}

engine::Sprite* addPicture(engine::Node* parent, const std::string& picture, engine::Vec2 spot, int z,
                           const char* name = nullptr) {
    engine::Sprite* sprite = engine::Sprite::create(picture);
    if (!sprite) return nullptr;
    sprite->setPosition(spot);
    if (name) sprite->setName(name);
    parent->addChild(sprite, z);
    return sprite;
}
} // namespace

std::string GrownUpCheck::keyPicture(int digit) { return "gate/key" + std::to_string(digit) + ".png"; }
std::string GrownUpCheck::digitPicture(int digit) { return "gate/digit" + std::to_string(digit) + ".png"; }
std::string GrownUpCheck::questionPicture(int first, int second) {
    return "gate/ask" + std::to_string(first) + "x" + std::to_string(second) + ".png";
}

GrownUpCheck* GrownUpCheck::create(Music* sounds, Done done, const char* panel) {
    auto* check = new (std::nothrow) GrownUpCheck(sounds, std::move(done), panel ? panel : kPanelPicture);
    if (!check) return nullptr;
    if (!check->init()) {
        delete check;
        return nullptr;
    }
    check->autorelease();
    return check;
}

GrownUpCheck::GrownUpCheck(Music* sounds, Done done, const char* panel)
    : m_sounds(sounds), m_done(std::move(done)), m_panel(panel) {}

bool GrownUpCheck::init() {
    if (!Layer::init()) return false;
    setName("grownUpCheck");

    if (engine::ColorLayer* dim = engine::ColorLayer::create({0, 0, 0, kDimOpacity})) addChild(dim, 0);
    addPicture(this, m_panel, kPanelSpot, 1, "gatePanel");
    m_close = addPicture(this, kClosePicture, kCloseSpot, 2, "gateClose");
    // Right to left, the close button sits in the panel's other top corner.
    Language::mirrorForRightToLeft({m_close}, 2 * kPanelSpot.x);
    m_question = addPicture(this, questionPicture(kSmallestFactor, kSmallestFactor), kQuestionSpot, 2, "gateQuestion");
    addPicture(this, kEqualsPicture, {kEqualsX, kAnswerY}, 2);
    for (std::size_t i = 0; i < kSlotX.size(); ++i) {
        addPicture(this, kSlotPicture, {kSlotX[i], kAnswerY}, 2);
        m_answerDigits[i] = addPicture(this, digitPicture(0), {kSlotX[i], kAnswerY}, 3,
                                       i == 0 ? "answerTens" : "answerOnes");
    }
    for (int digit = 0; digit <= 9; ++digit) {
        const std::string name = "key" + std::to_string(digit);
        engine::Sprite* key = addPicture(this, keyPicture(digit), keySpot(digit), 2, name.c_str());
        if (key) key->setScale(kKeyScale);
        m_keys[static_cast<std::size_t>(digit)] = key;
    }
    m_restingNotice = addPicture(this, kRestingPicture, kRestingNoticeSpot, 4, "gateResting");
    if (m_restingNotice) m_restingNotice->setVisible(false);

    // Every touch is the gate's while it is up: the stage below must not see the child's taps.
    m_listener = engine::TouchListener::create();
    m_listener->setSwallowTouches(true);
    m_listener->onTouchBegan = [this](engine::Touch* t, engine::Event* e) { return onTouchBegan(t, e); };
    engine::Director::instance().eventDispatcher().addListenerWithSceneGraphPriority(m_listener.get(), this);

    m_open = true;
    askNewQuestion();
    return true;
}

engine::Sprite* GrownUpCheck::key(int digit) const {
    return digit >= 0 && digit <= 9 ? m_keys[static_cast<std::size_t>(digit)] : nullptr;
}

bool GrownUpCheck::onTouchBegan(engine::Touch* touch, engine::Event* /*event*/) {
    // Until it is gone (the frame after it closed) the gate still takes every touch.
    if (!m_open) return true;
    const engine::Vec2 point = convertToNodeSpace(touch->location());
    if (m_close && m_close->boundingBox().containsPoint(point)) {
        if (m_sounds) m_sounds->playEffect(kKeySound, false);
        engine::log("grown-up check: closed");
        finish(Outcome::Closed);
        return true;
    }
    // Resting keys take nothing; only the close button answers.
    if (m_resting) return true;
    for (int digit = 0; digit <= 9; ++digit) {
        const engine::Sprite* k = key(digit);
        if (k && k->boundingBox().containsPoint(point)) {
            press(digit);
            break;
        }
    }
    return true;
}

void GrownUpCheck::press(int digit) {
    if (m_sounds) m_sounds->playEffect(kKeySound, false);
    m_entered += static_cast<char>('0' + digit);
    showEntered();
    if (m_entered.size() < 2) return;
    if (std::stoi(m_entered) == answer()) {
        if (m_sounds) m_sounds->playEffect(kPassedSound, false);
        engine::log("grown-up check: passed");
        finish(Outcome::Passed);
        return;
    }
    ++m_wrongAnswers;
    engine::log("grown-up check: wrong answer %s", m_entered.c_str());
    if (m_wrongAnswers >= kWrongAnswersBeforeRest) {
        rest();
        return;
    }
    askNewQuestion();
}

void GrownUpCheck::askNewQuestion() {
    const int first = engine::Random::integer(kSmallestFactor, kLargestFactor);
    const int second = engine::Random::integer(kSmallestFactor, kLargestFactor);
    m_factors = {first, second};
    if (m_question) m_question->setTexture(questionPicture(first, second));
    m_entered.clear();
    showEntered();
    engine::log("grown-up check: asks %d x %d", first, second);
}

// A child tapping at random gets three tries, then waits: the keys fade, a notice lies over them,
// and only the close button answers until the rest is over.
void GrownUpCheck::rest() {
    m_resting = true;
    m_entered.clear();
    showEntered();
    for (engine::Sprite* k : m_keys)
        if (k) k->setOpacity(kRestingKeyOpacity);
    if (m_restingNotice) m_restingNotice->setVisible(true);
    engine::log("grown-up check: keys rest for %d s", static_cast<int>(kRestSeconds));
    engine::TimedChain::run(this, {{kRestSeconds, [this] { endRest(); }}});
}

void GrownUpCheck::endRest() {
    if (!m_open) return;
    m_resting = false;
    m_wrongAnswers = 0;
    for (engine::Sprite* k : m_keys)
        if (k) k->setOpacity(255);
    if (m_restingNotice) m_restingNotice->setVisible(false);
    engine::log("grown-up check: keys answer again");
    askNewQuestion();
}

void GrownUpCheck::showEntered() {
    for (std::size_t i = 0; i < m_answerDigits.size(); ++i) {
        engine::Sprite* slot = m_answerDigits[i];
        if (!slot) continue;
        const bool filled = i < m_entered.size();
        slot->setVisible(filled);
        if (filled) slot->setTexture(digitPicture(m_entered[i] - '0'));
    }
}

void GrownUpCheck::finish(Outcome outcome) {
    if (!m_open) return;
    m_open = false;
    stopAllActions();
    setVisible(false);
    // Gone, with its listener, on the next frame: the listener keeps this touch, which must not
    // fall through to the stage below (a key lies over the dryer).
    runAction(engine::RemoveSelf::create());
    Done done = std::move(m_done);
    if (done) done(outcome);
}

} // namespace salon
