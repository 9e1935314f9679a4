// A small gate that stands before anything a child should not reach alone (the store page of the
// hair spa's rate-us panel, removing a picture from the picture book, the parents' corner): a panel asks, in words, the
// product of two numbers from six to nine
// ("seven times eight"), and the grown-up types the two-digit answer on ten large number keys. A
// child who cannot read or multiply has only luck: one typed answer in a hundred, and after three
// wrong answers the keys rest for 30 s, so random tapping passes seldom. The close button gives up.
//
//   GrownUpCheck* check = GrownUpCheck::create(this, [this](GrownUpCheck::Outcome outcome) {
//       if (outcome == GrownUpCheck::Outcome::Passed) engine::Platform::openUrl(link);
//   });
//   addChild(check, GrownUpCheck::kZOrder);
//
// While it is up it claims every touch (its listener sits on the layer, which is drawn over the
// stage, so it is asked before the stage's own listener), and the stage below gets none. It calls
// `done` once, then takes itself away on the next frame. The questions come from the engine's
// random generator, so a seeded run asks the same ones. Main thread only.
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
    // The panel that says the parents' corner is behind it.
    static constexpr const char* kParentsPanelPicture = "gate/panel_parents.png";
    static constexpr const char* kClosePicture = "gate/close.png";
    static constexpr const char* kSlotPicture = "gate/slot.png";
    static constexpr const char* kEqualsPicture = "gate/equals.png";
    static constexpr const char* kRestingPicture = "gate/wait.png";
    static constexpr const char* kKeySound = "sounds/selection.mp3";
    static constexpr const char* kPassedSound = "sounds/completion.mp3";
    // The dim over the stage while the gate is up.
    static constexpr std::uint8_t kDimOpacity = 150;
    // Both factors lie in 6..9: every answer has two digits (36 … 81), and none is known by heart
    // at the age the game is for.
    static constexpr int kSmallestFactor = 6;
    static constexpr int kLargestFactor = 9;
    // Three wrong answers in a row and the keys rest this long; then a new question.
    static constexpr int kWrongAnswersBeforeRest = 3;
    static constexpr float kRestSeconds = 30.0f;
    // How faint the keys are while they rest.
    static constexpr std::uint8_t kRestingKeyOpacity = 90;

    // `sounds` plays the key taps (may be nullptr); `done` hears how the gate ended; `panel` is
    // the panel's picture, which says what the sum opens.
    static GrownUpCheck* create(Music* sounds, Done done, const char* panel = kPanelPicture);

    // "gate/key<d>.png", "gate/digit<d>.png", and the question in words for two factors 6..9
    // ("gate/ask7x8.png" reads "seven times eight").
    static std::string keyPicture(int digit);
    static std::string digitPicture(int digit);
    static std::string questionPicture(int first, int second);

    // --- what a test looks at ---
    int firstFactor() const { return m_factors[0]; }
    int secondFactor() const { return m_factors[1]; }
    int answer() const { return m_factors[0] * m_factors[1]; }
    // The digits tapped so far for the current question ("", "5").
    const std::string& entered() const { return m_entered; }
    // Wrong answers since the last rest (0 … 2 while the keys answer).
    int wrongAnswers() const { return m_wrongAnswers; }
    bool isOpen() const { return m_open; }
    // The keys rest after three wrong answers and take no digits.
    bool isResting() const { return m_resting; }
    // The picture of the question in words.
    engine::Sprite* question() const { return m_question; }
    engine::Sprite* key(int digit) const;
    engine::Sprite* closeButton() const { return m_close; }

private:
    GrownUpCheck(Music* sounds, Done done, const char* panel);
    bool init() override;

    bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    void press(int digit);
    void askNewQuestion();
    void rest();
    void endRest();
    void showEntered();
    void finish(Outcome outcome);

    Music* m_sounds = nullptr;
    Done m_done;
    const char* m_panel = kPanelPicture;
    engine::RefPtr<engine::TouchListener> m_listener;
    std::array<engine::Sprite*, 10> m_keys{};
    engine::Sprite* m_question = nullptr;
    std::array<engine::Sprite*, 2> m_answerDigits{};
    engine::Sprite* m_close = nullptr;
    engine::Sprite* m_restingNotice = nullptr;
    std::array<int, 2> m_factors{};
    std::string m_entered;
    int m_wrongAnswers = 0;
    bool m_open = false;
    bool m_resting = false;
};

} // namespace salon
