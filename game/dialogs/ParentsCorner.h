// The parents' corner: a layer over the title, opened from the title's small cog button once a
// grown-up has answered the grown-up check. It shows one row per setting, each a label and a large
// switch; a tap anywhere on a row turns its setting over, stored at once under its key (Flags.h):
// the music (the same "soundState" the sound button turns, through the title's own helper, so the
// music and the button follow), the spoken lines ("voiceState"), easy touch ("easyTouch") and calm
// motion ("reducedMotion"). Below them the language row shows the chosen language in its own
// words ("Español", "العربية", or "automatic": the system's) and a tap on it steps to the next one
// (Language::next), stored under "language" at once. The close button takes the corner away; when
// the language changed meanwhile, the title is made afresh in it (through the usual fade), so the
// child sees her language at once.
//
//   ParentsCorner* corner = ParentsCorner::create(this, [this] { m_corner = nullptr; });
//   addChild(corner, ParentsCorner::kZOrder);
//
// The rows are the table kRows: a row names its node in the layout "Parents.csb" (a label and a
// sprite "toggle" under it, the switch) and the flag it sets; a new setting is one more node in the layout and
// one more entry (the panel holds five rows, the language row the fifth: a sixth needs a taller
// panel). While it is up
// the corner takes every touch, so the title below sees none. Main thread only.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "engine/base/Ref.h"
#include "engine/input/EventListener.h"
#include "engine/scene/Layer.h"
#include "game/app/Flags.h"

namespace engine {
class Event;
class Node;
class Sprite;
class Touch;
} // namespace engine

namespace salon {

class Music;

class ParentsCorner : public engine::Layer {
public:
    static constexpr int kZOrder = 30;
    static constexpr const char* kSwitchOnPicture = "parents/switchOn.png";
    static constexpr const char* kSwitchOffPicture = "parents/switchOff.png";
    static constexpr const char* kOpenSound = "sounds/parents/open.mp3";
    static constexpr const char* kSwitchOnSound = "sounds/parents/switchOn.mp3";
    static constexpr const char* kSwitchOffSound = "sounds/parents/switchOff.mp3";
    static constexpr const char* kCloseSound = "sounds/selection.mp3";
    static constexpr unsigned char kDimOpacity = 170;
    // The language row, the fifth (its layout node).
    static constexpr const char* kLanguageRow = "rowLanguage";
    // The language row's choice: "automatic" in the words of the language shown, or a language's
    // own name, which its folder holds (languageNamePicture).
    static constexpr const char* kAutomaticPicture = "parents/languageAuto.png";
    static std::string languageNamePicture(const std::string& code);
    // Under "automatic", the language it gives, in that language's own words, on the pill's
    // lower line (named "automaticLanguage").
    static std::string automaticLanguagePicture(const std::string& code);
    static constexpr engine::Vec2 kAutomaticLanguageSpot{116, 29};

    struct Row {
        const char* node;     // the row's node in the layout
        const BoolFlag* flag; // the setting it turns over
    };
    static const std::array<Row, 4> kRows;

    // `music` is the title's helper: it turns the music switch and plays the corner's sounds (may
    // be nullptr in tests: then the music row writes the key itself). `closed` hears the close.
    static ParentsCorner* create(Music* music, std::function<void()> closed);

    // --- what a test looks at ---
    engine::Node* row(const char* node) const;
    engine::Sprite* switchOf(const char* node) const;
    engine::Sprite* languageChoice() const;
    engine::Node* closeButton() const { return m_close; }
    bool isOpen() const { return m_open; }
    // Turns the row's setting over (steps the language row on), as a tap on it does; false for a
    // name that is no row.
    bool toggle(const char* node);

private:
    ParentsCorner(Music* music, std::function<void()> closed);
    bool init() override;
    bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    void showSwitches();
    void stepLanguage();
    void showLanguage();
    void close();
    void play(const char* sound);

    Music* m_music = nullptr;
    std::function<void()> m_closed;
    engine::Node* m_layout = nullptr;
    engine::Node* m_close = nullptr;
    engine::RefPtr<engine::TouchListener> m_listener;
    bool m_open = false;
    std::string m_languageAtOpen; // the stored choice when the corner opened
    std::string m_languageShown;  // the language the title showed then
};

} // namespace salon
