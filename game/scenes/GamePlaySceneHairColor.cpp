// The hair colour stage: set-up, entry, intro, the step taps with their timed sequences, painting
// with the brush and the completion.
#include "game/scenes/GamePlaySceneHairColor.h"

#include <algorithm>

#include <functional>
#include <new>
#include <utility>

#include "engine/actions/Actions.h"
#include "engine/actions/TimedChain.h"
#include "engine/layout/Timeline.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "game/app/DragTool.h"
#include "game/app/GirlChoice.h"
#include "game/app/Makeover.h"
#include "game/app/Settings.h"
#include "game/scenes/GamePlaySceneMakeUp.h"
#include "game/scenes/MainMenu.h"
#include "layouts/LayoutNames.h"

namespace salon {
namespace {
namespace names = layouts::Hair_color_g1::node;
namespace anim = layouts::Hair_color_g1::anim;
namespace frames = layouts::Hair_color_g1::frame;
namespace girlAnim = layouts::Hair_colorG1::anim; // the three girls' files share their names

constexpr const char* kHairBonePath = "centerBone/faceBone/hairBone";

// Intro, counted from the end of the fade.
constexpr float kIntroBreathing = 1.0f;
constexpr float kIntroBottle = 2.0f;
// Grid, counted from the bottle tap.
constexpr float kGridShaking = 0.2f;
constexpr float kGridIn = 1.2f;
// Colour, counted from the cell tap.
constexpr float kColourTaken = 0.2f;
constexpr float kGridOut = 0.7f;
constexpr float kJugReady = 1.7f;
// Mixing, counted from the jug tap.
constexpr float kJugWorks = 1.0f;
constexpr float kMixtureShows = 2.16f;
constexpr float kMixtureStronger = 4.16f;
constexpr float kMixed = 5.16f;
// Pouring, counted from the second bottle tap.
constexpr float kBottleWorks = 1.0f;
constexpr float kPoured = 3.1f;
constexpr float kBrushReady = 4.1f;
// Readying the brush, counted from the brush tap: it dips into the bowl, and at kBrushLoaded it
// lies loaded at its rest spot (frame 160 of "brushMove", its bounce over), can be taken and the
// pointer shows where.
constexpr float kBrushMoves = 1.0f;
constexpr float kBrushLoaded = kBrushMoves + 160.0f / 60.0f;
// The mixture's opacity along the steps.
constexpr std::uint8_t kMixtureMixing = 50;
constexpr std::uint8_t kMixtureMixed = 100;
constexpr std::uint8_t kMixturePoured = 155;
constexpr std::uint8_t kMixtureLoaded = 255;
// The brush's moves and the celebration.
// Counted from the move that completes the painting: the brush glides home, settles, is swapped
// for the clean one, and a second later the celebration.
constexpr float kBrushGlide = 0.2f;
constexpr float kBrushSettle = 0.2f;
constexpr float kBrushSwapped = kBrushGlide + kBrushSettle;
constexpr float kCelebration = kBrushSwapped + 1.0f;

const char* const kCellNames[GamePlaySceneHairColor::kColourCount] = {
    names::color1, names::color2, names::color3, names::color4, names::color5, names::color6,
};

// The ".liq" tones of the palettes c1 ... c6 of haircolor.pics.json (pink, purple, blue, mint, red,
// orange); the colour tests hold them against the mixture pictures.
constexpr engine::Color3B kPourTints[GamePlaySceneHairColor::kColourCount] = {
    {0xff, 0x7a, 0xb8}, {0xa5, 0x7c, 0xf0}, {0x4e, 0xa8, 0xf2},
    {0x3c, 0xcf, 0x9a}, {0xe8, 0x43, 0x4f}, {0xff, 0xa0, 0x3a},
};

std::string pictureOf(const char* folder, int girlNumber, int colour) {
    return std::string(folder) + "/" + std::to_string(girlNumber) + "/" + std::to_string(colour) + ".png";
}

bool isColour(int colour) { return colour >= 1 && colour <= GamePlaySceneHairColor::kColourCount; }
} // namespace

// --- names ---

std::string GamePlaySceneHairColor::girlTimelineFile(int girlNumber) {
    if (girlNumber == 1) return layouts::Hair_colorG1::file;
    return "char" + std::to_string(girlNumber) + "_HairColor.csb";
}

engine::Color3B GamePlaySceneHairColor::pourTint(int colour) {
    return isColour(colour) ? kPourTints[colour - 1] : engine::Color3B::white();
}

std::string GamePlaySceneHairColor::bottlePicture(int girlNumber, int colour) {
    return pictureOf("bottle", girlNumber, colour);
}

std::string GamePlaySceneHairColor::mixturePicture(int girlNumber, int colour) {
    return pictureOf("mixture", girlNumber, colour);
}

std::string GamePlaySceneHairColor::hairPicture(int girlNumber, int colour) {
    return pictureOf("hair", girlNumber, colour);
}

// --- creation ---

engine::Scene* GamePlaySceneHairColor::createScene() { return plainSceneOf<GamePlaySceneHairColor>(); }

GamePlaySceneHairColor* GamePlaySceneHairColor::create() {
    return initOrDiscard(new (std::nothrow) GamePlaySceneHairColor());
}

GamePlaySceneHairColor::GamePlaySceneHairColor()
    : StageLayer(StageFrames::hairColor, {.home = &MainMenu::createScene, .next = &GamePlaySceneMakeUp::createScene}) {}

engine::Sprite* GamePlaySceneHairColor::colourCell(int colour) const {
    return isColour(colour) ? m_colourCells[static_cast<std::size_t>(colour - 1)] : nullptr;
}

bool GamePlaySceneHairColor::colourEnabled(int colour) const {
    return isColour(colour) && m_colourEnabled[static_cast<std::size_t>(colour - 1)];
}

// --- set-up ---

bool GamePlaySceneHairColor::init() {
    // Texture purge, accelerometer, touch listener, hideAds(1), black cover, touch sparkle.
    if (!initFrame()) return false;

    // Named after their files, so scripts and dumps can tell them apart.
    struct Burst {
        engine::RefPtr<engine::ParticleSystem>* system;
        const char* file;
        const char* name;
    };
    const Burst bursts[] = {
        {&m_gridBurst, kGridBurst, "explosionN"},          {&m_colourBurst, kColourBurst, "expN1"},
        {&m_mixedBurst, kMixedBurst, "explosion4"},        {&m_pouredBurst, kPouredBurst, "explosion1"},
        {&m_colouredBurst, kColouredBurst, "explosion_1"}, {&m_endScene, kEndScene, "endScene"},
    };
    for (const Burst& b : bursts) {
        *b.system = engine::ParticleSystem::create(b.file);
        if (*b.system) (*b.system)->setName(b.name);
    }

    m_girlIndex = 0;
    m_bottleTapEnabled = false;
    setAllColoursEnabled(false);
    m_jugEnabled = false;
    m_bottlePourEnabled = false;
    m_brushEnabled = false;
    m_brushPickEnabled = false;
    m_painting = false;

    if (!loadLayout(kLayoutFile)) return true; // a refused file is reported by the reader
    if (mainTimeline()) mainTimeline()->gotoFrameAndPause(frames::start);
    lookUpTools();
    lookUpGirl();
    return true;
}

void GamePlaySceneHairColor::lookUpTools() {
    engine::Node* root = layout();
    m_bottle = dynamic_cast<engine::Sprite*>(root->getChildByName(names::bottle));
    m_jug = root->getChildByName(names::jug);
    m_brush = root->getChildByName(names::brush);
    m_carriedBrush = root->getChildByName(names::brush1);
    if (m_carriedBrush) m_carriedBrush->setVisible(false);
    m_loadedBrush = root->getChildByName(names::brush0);
    if (m_loadedBrush) m_loadedBrush->setVisible(false);
    if (m_loadedBrush) m_brushRest = m_loadedBrush->position();
    if (m_brush) m_brushHome = m_brush->position();
    m_grid = root->getChildByName(names::grid);
    for (int k = 0; k < kColourCount; ++k)
        m_colourCells[static_cast<std::size_t>(k)] = m_grid ? dynamic_cast<engine::Sprite*>(
                                                                  m_grid->getChildByName(kCellNames[k]))
                                                            : nullptr;
    m_mixture = dynamic_cast<engine::Sprite*>(root->getChildByName(names::mixture));
    if (m_mixture) m_mixture->setOpacity(0);
    m_pourStream = root->getChildByName(names::pourStream);
    m_hairArea = root->getChildByName(names::hairDummy);
}

void GamePlaySceneHairColor::lookUpGirl() {
    const GirlChoice choice = selectedGirl();
    m_girlIndex = choice.fileNumber;
    const BreathingGirl girl = findGirl(girlTimelineFile(m_girlIndex));
    m_girl = girl.node;
    m_girlTimeline = girl.timeline;
    // Each cell shows this girl's bottle of its colour.
    for (int k = 1; k <= kColourCount; ++k)
        if (engine::Sprite* cell = colourCell(k)) cell->setTexture(bottlePicture(m_girlIndex, k));

    engine::Node* hairBone = m_girl ? m_girl->getChildByPath(kHairBonePath) : nullptr;
    if (!hairBone) return;
    m_hair = hairBone->getChildByName(names::hair);
    m_newHair = dynamic_cast<engine::Sprite*>(hairBone->getChildByName(names::hair1));
    if (m_newHair) m_newHair->setOpacity(0);
    // She comes with the cut the hair cut gave her.
    if (const Makeover* makeover = Makeover::ofSelectedGirl())
        Makeover::dressHair(m_girl, makeover->look(), m_girlIndex);
}

void GamePlaySceneHairColor::recordColour() {
    Makeover* makeover = Makeover::ofSelectedGirl();
    if (!makeover || !m_newHair || m_newHair->opacity() == 0) return;
    // The stage keeps no colour number: the new hair's picture tells which colour was chosen.
    for (int k = 1; k <= kColourCount; ++k)
        if (m_newHair->pictureName() == hairPicture(m_girlIndex, k)) makeover->recordHairColour(k);
}

// Left before the colouring is complete: as much of the colour as she has counts as her colour.
void GamePlaySceneHairColor::beforeLeaving() { recordColour(); }

// --- entry and intro ---

void GamePlaySceneHairColor::enterStage() {
    // The frame has added the layout, the buttons, the sound button and the running sparkle.
    parkStopped({m_gridBurst.get(), m_colourBurst.get(), m_mixedBurst.get(), m_pouredBurst.get(), m_colouredBurst.get(),
                 m_endScene.get()});
}

void GamePlaySceneHairColor::onEnterTransitionDidFinish() {
    engine::TimedChain::run(this, {
                                      {kIntroBreathing,
                                       [this] {
                                           if (m_girlTimeline) m_girlTimeline->play(girlAnim::Breathing, true);
                                       }},
                                      {kIntroBottle,
                                       [this] {
                                           playMain(anim::btn1, true);
                                           m_bottleTapEnabled = true;
                                       }},
                                  });
}

// --- touches ---

bool GamePlaySceneHairColor::onStageTouchBegan(const StageTouch& touch) {
    // The frame has tested the gate, logged, burst the sparkle, played the selection sound and
    // tried the home and next buttons. The step chain keeps at most one test open.
    const engine::Vec2 p = touch.point;
    bool answered = false;
    auto take = [&answered](auto step) {
        step();
        answered = true;
    };
    if (m_bottleTapEnabled && hits(m_bottle, p)) take([this] { openGrid(); });
    for (int k = 1; k <= kColourCount; ++k)
        // The cells' boxes are in the grid's coordinates; the grid lies on the layer's origin.
        if (colourEnabled(k) && hits(colourCell(k), p)) take([this, k] { chooseColour(k); });
    if (m_jugEnabled && hits(m_jug, p)) take([this] { mix(); });
    if (m_bottlePourEnabled && hits(m_bottle, p)) take([this] { pour(); });
    if (m_brushEnabled && hits(m_brush, p))
        take([this, &touch] {
            readyBrush();
            // The finger that pressed the brush may stay down and carry it off when it is loaded.
            m_heldFinger = touch.touch ? touch.touch->id() : 0;
            m_heldAt = touch.point;
        });
    if (m_brushPickEnabled && hits(m_loadedBrush, p)) take([this] { pickUpBrush(); });
    // A tool touched out of its turn (the bottle while the jug mixes, the brush before the colour
    // is in the jug) wiggles, and nothing else happens; a tool at work in its own move is left
    // alone, and a touch that took a step wiggles nothing behind it.
    if (!answered && !m_painting) {
        if (!m_bottleTapEnabled && !m_bottlePourEnabled) wiggleIfIdle(m_bottle, p, {anim::bottleWork});
        if (!m_jugEnabled) wiggleIfIdle(m_jug, p, {anim::jug_work});
        if (!m_brushEnabled && !m_brushPickEnabled) wiggleIfIdle(m_brush, p, {anim::brushMove});
    }
    return true;
}

void GamePlaySceneHairColor::onFingerMoved(const StageTouch& touch) {
    if (m_heldFinger && touch.touch && touch.touch->id() == *m_heldFinger) m_heldAt = touch.point;
}

void GamePlaySceneHairColor::onFingerLifted(const StageTouch& touch) {
    if (m_heldFinger && touch.touch && touch.touch->id() == *m_heldFinger) m_heldFinger.reset();
}

// The frame skips a move while easy touch works the brush: it has no finger to follow.
void GamePlaySceneHairColor::onStageTouchMoved(const StageTouch& touch) { paintAt(touch.point); }

// One move of the finger (or of easy touch's brush) while painting.
void GamePlaySceneHairColor::paintAt(engine::Vec2 p) {
    if (!m_painting) return;
    if (!DragTool::carryOnto(m_carriedBrush, p, m_hairArea)) return;
    if (DragTool::countMove(m_rubCount, kRubbingEvery)) playEffect(kRubbingSound, false);
    if (DragTool::stepOpacity({m_newHair}, kColouredOpacity, DragTool::Fade::Up) == DragTool::Rub::Reached)
        completeColouring();
}

void GamePlaySceneHairColor::onStageTouchEnded(const StageTouch& /*touch*/) {
    if (!m_painting) return;
    // Painting stays on: the brush rests with the hint to pick it up again, and the next drag
    // colours wherever it starts.
    DragTool::glideBack(m_carriedBrush, m_brushRest, kBrushGlide, kBrushSettle, [this] {
        if (m_loadedBrush) m_loadedBrush->setVisible(true);
        if (m_carriedBrush) m_carriedBrush->setVisible(false);
        playMain(anim::point1, true);
    });
}

// Easy touch: the brush picked up by a tap stays in hand, and a tap on her hair paints by itself
// (picking the loaded brush up first when it rests, as a tap on it would). True when the tap is
// taken (the brush is not put back).
bool GamePlaySceneHairColor::easyTap(engine::Vec2 p) {
    const bool canPaint = m_painting || m_brushPickEnabled;
    if (!canPaint || !m_hairArea || !m_newHair) return m_painting;
    if (!hits(m_hairArea, p)) return m_painting;
    if (!m_painting || (m_carriedBrush && !m_carriedBrush->isVisible())) pickUpBrush();
    // The moves the colour still needs, and the one that completes it.
    const int left = kColouredOpacity - std::min<int>(kColouredOpacity, m_newHair->opacity()) + 1;
    easyTouch().rub(
        this, m_carriedBrush ? m_carriedBrush->position() : EasyTouch::centreOf(m_loadedBrush),
        m_hairArea->boundingBox(), left, [this] { return m_painting; }, [this](engine::Vec2 q) { paintAt(q); });
    return true;
}

// --- steps ---

void GamePlaySceneHairColor::openGrid() {
    m_bottleTapEnabled = false;
    setAllColoursEnabled(false);
    playEffect(kSelectionSound, false);
    engine::TimedChain::run(this, {
                                      {kGridShaking, [this] { playMain(anim::ani2, true); }},
                                      {kGridIn,
                                       [this] {
                                           playMain(anim::grd_in, false);
                                           Settings::burst(m_gridBurst.get());
                                           setAllColoursEnabled(true);
                                       }},
                                  });
}

void GamePlaySceneHairColor::chooseColour(int colour) {
    setAllColoursEnabled(false);
    playEffect(kSelectionSound, false);
    engine::TimedChain::run(this, {
                                      {kColourTaken,
                                       [this, colour] {
                                           if (m_bottle) m_bottle->setTexture(bottlePicture(m_girlIndex, colour));
                                           Settings::burst(m_colourBurst.get());
                                       }},
                                      {kColourTaken,
                                       [this, colour] {
                                           if (m_mixture) m_mixture->setTexture(mixturePicture(m_girlIndex, colour));
                                           // What the bottle will pour into the bowl has the mixture's colour.
                                           if (m_pourStream) m_pourStream->setColor(pourTint(colour));
                                           if (m_pouredBurst) m_pouredBurst->setColor(pourTint(colour));
                                       }},
                                      {kColourTaken,
                                       [this, colour] {
                                           if (m_newHair) m_newHair->setTexture(hairPicture(m_girlIndex, colour));
                                       }},
                                      {kGridOut, [this] { playMain(anim::grid_out, false); }},
                                      {kJugReady,
                                       [this] {
                                           playMain(anim::jug_ready, true);
                                           m_jugEnabled = true;
                                       }},
                                  });
}

void GamePlaySceneHairColor::mix() {
    m_jugEnabled = false;
    playEffect(kSelectionSound, false);
    engine::TimedChain::run(this, {
                                      {kJugWorks,
                                       [this] {
                                           DragTool::stopWiggle(m_jug);
                                           playMain(anim::jug_work, false);
                                       }},
                                      {kMixtureShows, [this] { setMixtureOpacity(kMixtureMixing); }},
                                      {kMixtureStronger, [this] { setMixtureOpacity(kMixtureMixed); }},
                                      {kMixed,
                                       [this] {
                                           Settings::burst(m_mixedBurst.get());
                                           playMain(anim::bottle, true);
                                           m_bottlePourEnabled = true;
                                       }},
                                  });
}

void GamePlaySceneHairColor::pour() {
    m_bottlePourEnabled = false;
    playEffect(kSelectionSound, false);
    // The bottle held still where the pour begins.
    if (mainTimeline()) mainTimeline()->gotoFrameAndPause(frames::bottleTapped);
    engine::TimedChain::run(this, {
                                      {kBottleWorks,
                                       [this] {
                                           DragTool::stopWiggle(m_bottle);
                                           playMain(anim::bottleWork, false);
                                       }},
                                      {kPoured,
                                       [this] {
                                           setMixtureOpacity(kMixturePoured);
                                           Settings::burst(m_pouredBurst.get());
                                       }},
                                      {kBrushReady,
                                       [this] {
                                           playMain(anim::brush, true);
                                           m_brushEnabled = true;
                                       }},
                                  });
}

void GamePlaySceneHairColor::readyBrush() {
    m_brushEnabled = false;
    playEffect(kSelectionSound, false);
    engine::TimedChain::run(this, {
                                      {kBrushMoves,
                                       [this] {
                                           DragTool::stopWiggle(m_brush);
                                           playMain(anim::brushMove, false);
                                       }},
                                      {kBrushLoaded,
                                       [this] {
                                           setMixtureOpacity(kMixtureLoaded);
                                           m_brushPickEnabled = true;
                                           // Still pressed since the brush was tapped: the brush
                                           // goes to her finger and paints where it is.
                                           if (m_heldFinger && !m_painting) {
                                               m_heldFinger.reset();
                                               pickUpBrush();
                                               paintAt(m_heldAt);
                                               return;
                                           }
                                           playMain(anim::point1, true);
                                       }},
                                  });
}

void GamePlaySceneHairColor::pickUpBrush() {
    // The flag stays on: the brush can be picked up again whenever it has been put back.
    playEffect(kSelectionSound, false);
    playMain(anim::empty, false);
    m_painting = true;
    // Caught again while it glides back to rest: the finger wins over the glide.
    if (m_carriedBrush) m_carriedBrush->stopAllActions();
    if (m_loadedBrush) m_loadedBrush->setVisible(false);
    if (m_carriedBrush) m_carriedBrush->setVisible(true);
}

void GamePlaySceneHairColor::completeColouring() {
    if (m_newHair) m_newHair->setOpacity(255);
    if (m_hair) m_hair->setVisible(false);
    recordColour();
    Settings::burst(m_colouredBurst.get());
    m_painting = false;
    m_brushPickEnabled = false;
    playMain(anim::empty, false);
    playEffect(kCompletionSound, false);
    if (!m_carriedBrush) return;
    // The carried brush hangs from the finger by its grip; going home to the counter for good it
    // turns about its middle, as the clean brush that takes its place stands: the anchor moves to
    // the middle where the picture is, so nothing jumps now or at the swap.
    const engine::Vec2 middle = m_carriedBrush->boundingBox().center();
    m_carriedBrush->setAnchorPoint({0.5f, 0.5f});
    m_carriedBrush->setPosition(middle);
    engine::TimedChain::run(m_carriedBrush,
                            {
                                {kBrushSwapped,
                                 [this] {
                                     if (m_loadedBrush) m_loadedBrush->setVisible(false);
                                     if (m_brush) m_brush->setVisible(true);
                                     m_carriedBrush->setVisible(false);
                                 }},
                                {kCelebration,
                                 [this] {
                                     Settings::burst(m_endScene.get());
                                     playEffect(kCongratulationSound, false);
                                     pulseNextButton();
                                 }},
                            },
                            engine::MoveTo::create(kBrushGlide, m_brushHome));
}

// --- helpers ---

void GamePlaySceneHairColor::setAllColoursEnabled(bool enabled) { m_colourEnabled.fill(enabled); }

void GamePlaySceneHairColor::playMain(const char* animation, bool loop) {
    if (mainTimeline()) mainTimeline()->play(animation, loop);
}

void GamePlaySceneHairColor::setMixtureOpacity(std::uint8_t opacity) {
    if (m_mixture) m_mixture->setOpacity(opacity);
}

} // namespace salon
