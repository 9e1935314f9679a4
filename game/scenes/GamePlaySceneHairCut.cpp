// The hair cut stage: set-up, entry, intro, the scissors and comb touches and the timed sequences
// of the cut and of the completion.
#include "game/scenes/GamePlaySceneHairCut.h"

#include <algorithm>
#include <new>
#include <optional>

#include "engine/actions/Actions.h"
#include "engine/actions/TimedChain.h"
#include "engine/layout/Layout.h"
#include "engine/layout/Timeline.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "game/app/DragTool.h"
#include "game/app/GirlChoice.h"
#include "game/app/Makeover.h"
#include "game/app/Settings.h"
#include "game/scenes/GamePlaySceneHairColor.h"
#include "game/scenes/MainMenu.h"
#include "layouts/LayoutNames.h"

namespace salon {
namespace {
namespace names = layouts::HairCut::node;
namespace anim = layouts::HairCut::anim;
namespace hint = layouts::indication::anim;
namespace girlAnim = layouts::char1_Cut::anim; // the three girls' files share their names

constexpr const char* kHairBonePath = "centerBone/faceBone/hairBone";

// Counted from the drop of the scissors onto their spot.
constexpr float kCutStarts = 0.2f;    // the scissors go to work, the cutting loop sounds
constexpr float kHalfCut = 2.2f;      // the rough ends thin
constexpr float kCutDone = 4.86f;     // the rough ends are gone, the loop stops
constexpr float kCutCheer = 5.86f;    // a burst and the completion sound
constexpr float kCombOffered = 6.36f; // the comb can be picked up
// Counted from the move that completes the combing.
constexpr float kCombHome = 0.2f; // the carried comb is back and swapped for the resting one
constexpr float kCheer = 1.2f;
constexpr float kCelebration = 2.2f; // second burst, congratulation, the next button pulses
// Intro, counted from the end of the fade.
constexpr float kIntroBreathing = 1.0f;
constexpr float kIntroTools = 2.0f;
constexpr float kIntroScissors = 4.0f;
// Released tools.
constexpr float kScissorsGlide = 0.5f;
constexpr float kCombGlide = 0.2f;
constexpr float kToolSettle = 0.2f;
} // namespace

engine::Scene* GamePlaySceneHairCut::createScene() { return plainSceneOf<GamePlaySceneHairCut>(); }

GamePlaySceneHairCut* GamePlaySceneHairCut::create() {
    return initOrDiscard(new (std::nothrow) GamePlaySceneHairCut());
}

GamePlaySceneHairCut::GamePlaySceneHairCut()
    : StageLayer(StageFrames::hairCut, {.home = &MainMenu::createScene, .next = &GamePlaySceneHairColor::createScene}) {
}

// --- set-up ---

bool GamePlaySceneHairCut::init() {
    // Texture purge, accelerometer, touch listener, showAds(1), black cover, touch sparkle.
    if (!initFrame()) return false;

    m_explosion = engine::ParticleSystem::create(kExplosion);
    m_endScene = engine::ParticleSystem::create(kEndScene);
    if (m_explosion) m_explosion->setName("explosion");
    if (m_endScene) m_endScene->setName("endScene");

    m_scissorsEnabled = false;
    m_combEnabled = false;
    m_draggingScissors = false;
    m_combing = false;
    m_combCount = 0;

    if (!loadLayout(kLayoutFile)) return true; // a refused file is reported by the reader
    if (mainTimeline()) mainTimeline()->gotoFrameAndPause(layouts::HairCut::frame::start);
    lookUpGirl();
    lookUpTools();
    return true;
}

void GamePlaySceneHairCut::lookUpGirl() {
    const GirlChoice choice = selectedGirl();
    m_girlNumber = choice.fileNumber;
    // Her timeline runs on the stage root: its tracks address her bones by path from there.
    const BreathingGirl girl = findGirl(choice.girlFile(kGirlFileSuffix), layout());
    m_girl = girl.node;
    m_girlTimeline = girl.timeline;
    if (!m_girl) return;
    // She comes as the earlier stages of her visit left her.
    m_hair = Makeover::hairOf(m_girl);
    if (const Makeover* makeover = Makeover::ofSelectedGirl())
        Makeover::dressHair(m_girl, makeover->look(), m_girlNumber);

    engine::Node* hairBone = m_girl->getChildByPath(kHairBonePath);
    if (!hairBone) return;
    m_roughHair = hairBone->getChildByName(names::roughHair);
    m_combHair = hairBone->getChildByName(names::combHair);
    m_combHair1 = hairBone->getChildByName(names::combHair1);
    for (engine::Node* layer : {m_roughHair, m_combHair, m_combHair1})
        if (layer) layer->setOpacity(255);
}

void GamePlaySceneHairCut::lookUpTools() {
    engine::Node* root = layout();
    m_pointingHand = root->getChildByName(names::pointingHand);
    if (m_pointingHand) {
        m_hintTimeline = engine::Layout::loadTimeline(kHintFile);
        if (m_hintTimeline) {
            m_pointingHand->runAction(m_hintTimeline);
            m_hintTimeline->gotoFrameAndPause(layouts::indication::frame::start);
        }
    }
    m_restingComb = root->getChildByName(names::comb);
    m_carriedComb = root->getChildByName(names::comb1);
    if (m_carriedComb) m_combRest = m_carriedComb->position();
    m_scissors = root->getChildByName(names::scessor);
    m_cuttingSpot = root->getChildByName(names::scessor1);
    // The scissors rest where the intro's slide-in leaves them.
    if (mainTimeline())
        if (const std::optional<engine::Vec2> rest = mainTimeline()->keyedAtEnd(anim::btnIn, names::scessor,
                                                                                engine::TrackProperty::Position))
            m_scissorsRest = *rest;
    if (m_carriedComb) m_carriedComb->setVisible(false);
    m_hairArea = root->getChildByName(names::HairDummy);
}

// --- entry and intro ---

void GamePlaySceneHairCut::enterStage() {
    // The frame has started the loading step and added the layout, buttons and touch sparkle.
    parkStopped({m_explosion.get(), m_endScene.get()});
}

void GamePlaySceneHairCut::onEnterTransitionDidFinish() {
    engine::TimedChain::run(this, {
                                      {kIntroBreathing,
                                       [this] {
                                           if (m_girlTimeline) m_girlTimeline->play(girlAnim::Breathing, true);
                                       }},
                                      {kIntroTools,
                                       [this] {
                                           if (mainTimeline()) mainTimeline()->play(anim::btnIn, false);
                                       }},
                                      {kIntroScissors, [this] { offerScissors(); }},
                                  });
}

// --- touches ---

bool GamePlaySceneHairCut::onStageTouchBegan(const StageTouch& touch) {
    // The frame has tested the gate, logged, burst the sparkle, played the selection sound and
    // tried the home and next buttons.
    if (m_scissorsEnabled && hits(m_scissors, touch.point)) pickUpScissors();
    if (m_combEnabled && hits(m_restingComb, touch.point)) pickUpComb();
    // A tool touched out of its turn wiggles, and nothing else happens (not behind a tool this
    // touch has just taken).
    if (!m_draggingScissors && !m_combing) {
        if (!m_scissorsEnabled) wiggleIfIdle(m_scissors, touch.point, {anim::scessorMove});
        if (!m_combEnabled) wiggleIfIdle(m_restingComb, touch.point, {});
    }
    return true;
}

void GamePlaySceneHairCut::pickUpScissors() {
    // Caught again while gliding home: the finger wins over the glide.
    m_scissors->stopAllActions();
    if (m_hintTimeline) m_hintTimeline->play(hint::scessor, true);
    if (mainTimeline()) mainTimeline()->gotoFrameAndPause(kScissorsHeldFrame);
    m_draggingScissors = true;
    playEffect(kScissorsPickUpSound, false);
}

void GamePlaySceneHairCut::pickUpComb() {
    if (m_carriedComb) m_carriedComb->stopAllActions();
    if (m_hintTimeline) m_hintTimeline->play(hint::comb, true);
    if (mainTimeline()) mainTimeline()->gotoFrameAndPause(kCombHeldFrame);
    if (m_restingComb) m_restingComb->setVisible(false);
    if (m_carriedComb) m_carriedComb->setVisible(true);
    m_combing = true;
}

// The frame skips a move while easy touch works a tool: it has no finger to follow.
void GamePlaySceneHairCut::onStageTouchMoved(const StageTouch& touch) { moveTools(touch.point); }

// What one move of the finger (or of easy touch's tool) does to the tool in hand.
void GamePlaySceneHairCut::moveTools(engine::Vec2 p) {
    if (m_draggingScissors) {
        if (m_hintTimeline) m_hintTimeline->gotoFrameAndPause(layouts::indication::frame::start);
        if (DragTool::carryOnto(m_scissors, p, m_cuttingSpot)) {
            m_draggingScissors = false;
            m_scissorsEnabled = false;
            startCutting();
        }
    }
    if (m_combing) {
        const bool overHair = DragTool::carryOnto(m_carriedComb, p, m_hairArea);
        if (m_hintTimeline) m_hintTimeline->gotoFrameAndPause(layouts::indication::frame::start);
        if (overHair) {
            if (DragTool::countMove(m_combCount, kCombSoundEvery)) playEffect(kCombSound, false);
            if (DragTool::stepOpacity({m_combHair, m_combHair1}, kCombedOpacity, DragTool::Fade::Down) ==
                DragTool::Rub::Reached)
                finishCombing();
        }
    }
}

void GamePlaySceneHairCut::onStageTouchEnded(const StageTouch& /*touch*/) { releaseTools(); }

// Easy touch: the scissors picked up by a tap stay in hand, and a tap on their spot (or her hair)
// sends them there; the comb (or a tap on her hair) combs by itself once the hair is tapped. True
// when the tap is taken (nothing is released).
bool GamePlaySceneHairCut::easyTap(engine::Vec2 p) {
    auto moves = [this](engine::Vec2 q) { moveTools(q); };
    // A tap on the spot with the scissors still at rest picks them up first: one tap is enough.
    if (!m_draggingScissors && !m_combing && m_scissorsEnabled && m_scissors &&
        (hits(m_cuttingSpot, p) || hits(m_hairArea, p)))
        pickUpScissors();
    if (m_draggingScissors) {
        if (hits(m_cuttingSpot, p) || hits(m_hairArea, p))
            easyTouch().glide(
                this, m_scissors->position(), EasyTouch::centreOf(m_cuttingSpot), [this] { return m_draggingScissors; },
                moves);
        return true;
    }
    if (!m_combing && m_combEnabled && hits(m_hairArea, p)) pickUpComb();
    if (!m_combing) return false;
    if (hits(m_hairArea, p) && m_carriedComb && m_combHair) {
        // The moves the messy layers still need, and the one that completes the combing.
        const int left = std::max<int>(0, m_combHair->opacity() - kCombedOpacity) + 1;
        easyTouch().rub(
            this, m_carriedComb->position(), m_hairArea->boundingBox(), left, [this] { return m_combing; }, moves);
    }
    return true;
}

// The finger lifted: what a drag leaves behind.
void GamePlaySceneHairCut::releaseTools() {
    if (m_draggingScissors) {
        m_draggingScissors = false;
        DragTool::glideBack(m_scissors, m_scissorsRest, kScissorsGlide, kToolSettle, [this] { offerScissors(); });
    }
    if (m_combing) {
        m_combing = false;
        DragTool::glideBack(m_carriedComb, m_combRest, kCombGlide, kToolSettle, [this] {
            m_carriedComb->setVisible(false);
            if (m_restingComb) m_restingComb->setVisible(true);
            offerComb();
        });
    }
}

// --- steps ---

void GamePlaySceneHairCut::offerScissors() {
    if (mainTimeline()) mainTimeline()->play(anim::scessor, true);
    if (m_hintTimeline) m_hintTimeline->play(hint::scessor, true);
    m_scissorsEnabled = true;
}

void GamePlaySceneHairCut::offerComb() {
    if (mainTimeline()) mainTimeline()->play(anim::comb, true);
    if (m_hintTimeline) m_hintTimeline->play(hint::comb, true);
    m_combEnabled = true;
}

void GamePlaySceneHairCut::startCutting() {
    engine::TimedChain::run(this, {
                                      {kCutStarts,
                                       [this] {
                                           DragTool::stopWiggle(m_scissors);
                                           if (mainTimeline()) mainTimeline()->play(anim::scessorMove, false);
                                           playEffect(kCuttingSound, true);
                                       }},
                                      {kHalfCut,
                                       [this] {
                                           if (m_roughHair) m_roughHair->setOpacity(kRoughHalfCut);
                                       }},
                                      {kCutDone,
                                       [this] {
                                           if (m_roughHair) m_roughHair->setOpacity(0);
                                           // The rough ends are gone and she has her new cut, which the later stages
                                           // show.
                                           if (m_hair) m_hair->setTexture(Makeover::cutHairPicture(m_girlNumber));
                                           if (Makeover* makeover = Makeover::ofSelectedGirl()) makeover->recordCut();
                                           stopAllEffect();
                                       }},
                                      {kCutCheer,
                                       [this] {
                                           Settings::burst(m_explosion.get());
                                           playEffect(kCompletionSound, false);
                                       }},
                                      {kCombOffered, [this] { offerComb(); }},
                                  });
}

void GamePlaySceneHairCut::finishCombing() {
    playEffect(kCompletionSound, false);
    Settings::burst(m_endScene.get());
    if (m_combHair) m_combHair->setOpacity(0);
    if (m_girlTimeline) m_girlTimeline->play(girlAnim::close, true);
    m_combCount = 0;
    m_combEnabled = false;
    m_combing = false;
    if (!m_carriedComb) return;
    // The comb glides home first; the moments count from the start of its glide.
    engine::TimedChain::run(m_carriedComb,
                            {
                                {kCombHome,
                                 [this] {
                                     m_carriedComb->setVisible(false);
                                     if (m_restingComb) m_restingComb->setVisible(true);
                                 }},
                                {kCheer, [this] { playEffect(kCheerSound, false); }},
                                {kCelebration,
                                 [this] {
                                     Settings::burst(m_endScene.get());
                                     playEffect(kCongratulationSound, false);
                                     pulseNextButton();
                                 }},
                            },
                            engine::MoveTo::create(kCombHome, m_combRest));
}

} // namespace salon
