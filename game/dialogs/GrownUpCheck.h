// A small gate that stands before anything a child should not reach alone (the store page of the
// hair spa's rate-us panel, removing a picture from the picture book): a panel asks a sum of two digits whose answer has two digits, and the
// grown-up taps the answer on ten large number keys. Random taps pass it about once in a hundred
// tries, and every wrong answer brings a new sum. The close button gives up.
//
//   GrownUpCheck* check = GrownUpCheck::create(this, [this](GrownUpCheck::Outcome outcome) {
//       if (outcome == GrownUpCheck::Outcome::Passed) engine::Platform::openUrl(link);
//   });
//   addChild(check, GrownUpCheck::kZOrder);
//
// While it is up it claims every touch (its listener sits on the layer, which is drawn over the
// stage, so it is asked before the stage's own listener), and the stage below gets none. It calls
// `done` once, then takes itself away on the next frame. The sums come from the engine's random
// generator, so a seeded run asks the same sums. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"
#include "engine/input/EventListener.h"
#include "engine/scene/Layer.h"

namespace engine {
class Event;
class Sprite;
class Touch;
} // namespace engine

namespace salon {

class Music;

class GrownUpCheck : public engine::Layer {
public:
    enum class Outcome { Passed, Closed };
    using Done = std::function<void(Outcome)>;

    static constexpr int kZOrder = 30;
    static constexpr const char* kPanelPicture = "gate/panel.png";
    // The panel that says a picture is to be removed.
    static constexpr const char* kRemovePanelPicture = "gate/panel_remove.png";
    static constexpr const char* kClosePicture = "gate/close.png";
    static constexpr const char* kSlotPicture = "gate/slot.png";
    static constexpr const char* kPlusPicture = "gate/plus.png";
    static constexpr const char* kEqualsPicture = "gate/equals.png";
    static constexpr const char* kKeySound = "sounds/selection.mp3";
    static constexpr const char* kPassedSound = "sounds/completion.mp3";
    // The dim over the stage while the gate is up.
    static constexpr std::uint8_t kDimOpacity = 150;
    // Both addends lie in 2..9 and add up to at least 10: every answer has two digits.
    static constexpr int kSmallestAddend = 2;
    static constexpr int kLargestAddend = 9;
    static constexpr int kSmallestAnswer = 10;

    // `sounds` plays the key taps (may be nullptr); `done` hears how the gate ended; `panel` is
    // the panel's picture, which says what the sum opens.
    static GrownUpCheck* create(Music* sounds, Done done, const char* panel = kPanelPicture);

    // "gate/key<d>.png" and "gate/digit<d>.png".
    static std::string keyPicture(int digit);
    static std::string digitPicture(int digit);

    // --- what a test looks at ---
    int firstAddend() const { return m_addends[0]; }
    int secondAddend() const { return m_addends[1]; }
    int answer() const { return m_addends[0] + m_addends[1]; }
    // The digits tapped so far for the current sum ("", "1").
    const std::string& entered() const { return m_entered; }
    int wrongAnswers() const { return m_wrongAnswers; }
    bool isOpen() const { return m_open; }
    engine::Sprite* key(int digit) const;
    engine::Sprite* closeButton() const { return m_close; }

private:
    GrownUpCheck(Music* sounds, Done done, const char* panel);
    bool init() override;

    bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    void press(int digit);
    void askNewSum();
    void showEntered();
    void finish(Outcome outcome);

    Music* m_sounds = nullptr;
    Done m_done;
    const char* m_panel = kPanelPicture;
    engine::RefPtr<engine::TouchListener> m_listener;
    std::array<engine::Sprite*, 10> m_keys{};
    std::array<engine::Sprite*, 2> m_question{};
    std::array<engine::Sprite*, 2> m_answerDigits{};
    engine::Sprite* m_close = nullptr;
    std::array<int, 2> m_addends{};
    std::string m_entered;
    int m_wrongAnswers = 0;
    bool m_open = false;
};

} // namespace salon
