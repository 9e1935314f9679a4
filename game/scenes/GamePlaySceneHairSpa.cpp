// The hair spa stage: set-up, entry, intro, the touch handlers and the timed chain of each step.
#include "game/scenes/GamePlaySceneHairSpa.h"

#include <algorithm>
#include <new>
#include <vector>

#include "engine/actions/Actions.h"
#include "engine/actions/Ease.h"
#include "engine/actions/TimedChain.h"
#include "engine/input/Events.h"
#include "engine/layout/Layout.h"
#include "engine/layout/Timeline.h"
#include "engine/platform/Platform.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "game/app/DragTool.h"
#include "game/app/Makeover.h"
#include "game/app/GirlChoice.h"
#include "game/app/Language.h"
#include "game/app/Settings.h"
#include "game/dialogs/GrownUpCheck.h"
#include "game/scenes/GamePlaySceneHairCut.h"
#include "game/scenes/MainMenu.h"
#include "layouts/LayoutNames.h"

#ifndef SALON_STORE_APP_ID
#define SALON_STORE_APP_ID "com.salonstudio.salon"
#endif
#ifndef SALON_GROWN_UP_CHECK
#define SALON_GROWN_UP_CHECK 1
#endif

namespace salon {
namespace {
namespace spa = layouts::Spa;
namespace hint = layouts::indication;
// The three girls' files share their animation and frame names.
namespace girlFile = layouts::char2_Spa;

engine::Node* childOf(const engine::Node* parent, const char* name) {
    return parent ? parent->getChildByName(name) : nullptr;
}
} // namespace

const char* GamePlaySceneHairSpa::storeAppId() { return SALON_STORE_APP_ID; }
std::string GamePlaySceneHairSpa::storeLink() { return std::string(kStoreLinkPrefix) + storeAppId(); }
bool GamePlaySceneHairSpa::asksGrownUp() { return SALON_GROWN_UP_CHECK != 0; }

engine::Scene* GamePlaySceneHairSpa::createScene() { return plainSceneOf<GamePlaySceneHairSpa>(); }

GamePlaySceneHairSpa* GamePlaySceneHairSpa::create() {
    return initOrDiscard(new (std::nothrow) GamePlaySceneHairSpa());
}

GamePlaySceneHairSpa::GamePlaySceneHairSpa()
    : StageLayer(StageFrames::hairSpa, {.home = &MainMenu::createScene, .next = &GamePlaySceneHairCut::createScene}) {}

// --- set-up ---------------------------------------------------------------------------------------

bool GamePlaySceneHairSpa::init() {
    // Texture purge, accelerometer, touch listener, hideAds(1), black cover, touch sparkle.
    if (!initFrame()) return false;

    m_foamParticles = engine::ParticleSystem::create(kFoamParticles);
    m_explosion = engine::ParticleSystem::create(kExplosion);
    m_scrubbedBurst = engine::ParticleSystem::create(kScrubbedBurst);
    m_showerBurst = engine::ParticleSystem::create(kShowerBurst);
    m_endScene = engine::ParticleSystem::create(kEndScene);

    m_shampooEnabled = m_handEnabled = m_showerEnabled = m_dryerEnabled = m_rateUsShown = false;
    m_draggingShampoo = m_scrubbing = m_draggingShower = m_draggingDryer = false;
    m_scrubCount = 0;

    engine::Node* root = loadLayout(spa::file);
    if (mainTimeline()) mainTimeline()->gotoFrameAndPause(spa::frame::start);

    m_rateUsPanel = childOf(root, spa::node::rateUs);
    m_rateUsTimeline = engine::Layout::loadTimeline(layouts::rateUs::file);
    if (root && m_rateUsTimeline) root->runAction(m_rateUsTimeline);
    m_laterButton = childOf(m_rateUsPanel, spa::node::Later);
    m_rateButton = childOf(m_rateUsPanel, spa::node::rateUs1);
    // Right to left, the panel's buttons change sides about its middle: "Later" comes first.
    if (const engine::Node* panel = childOf(m_rateUsPanel, "panel"))
        Language::mirrorForRightToLeft({m_laterButton, m_rateButton}, 2 * panel->position().x);

    lookUpGirl();
    lookUpTools();
    return true;
}

void GamePlaySceneHairSpa::lookUpGirl() {
    const GirlChoice choice = selectedGirl();
    m_girlNumber = choice.fileNumber;
    const BreathingGirl girl = findGirl(choice.girlFile(kGirlFileSuffix));
    m_girl = girl.node;
    m_girlTimeline = girl.timeline;
    if (!m_girl) return;

    engine::Node* hairBone = childOf(childOf(childOf(m_girl, spa::node::centerBone), spa::node::faceBone),
                                     spa::node::hairBone);
    m_foam = childOf(hairBone, spa::node::soap);
    if (m_foam) m_foam->setOpacity(0);
    m_dust = childOf(hairBone, spa::node::dust);
    if (m_dust) m_dust->setVisible(true);
    m_bubbles = childOf(hairBone, spa::node::hairBubble);
    if (m_bubbles) m_bubbles->setOpacity(0);
}

void GamePlaySceneHairSpa::lookUpTools() {
    engine::Node* root = layout();
    m_pointingHand = childOf(root, spa::node::pointingHand);
    m_hintTimeline = engine::Layout::loadTimeline(hint::file);
    if (root && m_hintTimeline) {
        root->runAction(m_hintTimeline);
        m_hintTimeline->gotoFrameAndPause(hint::frame::start);
    }
    m_scrubbingHand = childOf(m_pointingHand, spa::node::handDown);
    if (m_scrubbingHand) m_handRest = m_scrubbingHand->position();

    m_shampooSpot = childOf(root, spa::node::shampo1);
    m_dryerSpot = childOf(root, spa::node::dryer1);
    m_showerSpot = childOf(root, spa::node::shower1);
    m_shower = childOf(root, spa::node::shower);
    m_dryer = childOf(root, spa::node::dryer);
    m_shampoo = childOf(root, spa::node::shampo);
    m_hairArea = childOf(root, spa::node::HairDummy);
}

// --- entry ------------------------------------------------------------------------------------------

// The frame has added the layout (z-order 1), home, next, the sound button and the touch sparkle
// (left running at the centre); the other particle systems wait, stopped, at their places.
void GamePlaySceneHairSpa::enterStage() {
    parkStopped({m_foamParticles.get()}, kFoamParticleSpot);
    parkStopped({m_explosion.get(), m_scrubbedBurst.get(), m_showerBurst.get(), m_endScene.get()});
}

// The girl starts breathing, the tools come in, and the shampoo step opens 3 s after the fade.
void GamePlaySceneHairSpa::onEnterTransitionDidFinish() {
    engine::TimedChain::run(this, {
                                      {1.0f,
                                       [this] {
                                           if (m_girlTimeline) m_girlTimeline->play(girlFile::anim::Breathing, true);
                                       }},
                                      {2.0f,
                                       [this] {
                                           if (mainTimeline()) mainTimeline()->play(spa::anim::btnIn, false);
                                       }},
                                      {3.0f,
                                       [this] {
                                           if (mainTimeline()) mainTimeline()->play(spa::anim::shampo, true);
                                           m_hintTimeline->play(hint::anim::point1, true);
                                           m_shampooEnabled = true;
                                       }},
                                  });
}

// --- touch began ----------------------------------------------------------------------------------

// The frame has tested the gate, logged, burst the sparkle, played the selection sound and tried
// home and next. Each test stands on its own; the step chain keeps at most one of them open.
bool GamePlaySceneHairSpa::onStageTouchBegan(const StageTouch& touch) {
    const engine::Vec2 p = touch.point;
    // While the rate-us panel is up its buttons have the touch, not the tools behind it.
    const bool panelWasUp = m_rateUsShown;
    if (m_shampooEnabled && hits(m_shampoo, p)) pickUpShampoo();
    if (m_handEnabled && hits(m_scrubbingHand, p)) pickUpHand();
    if (m_showerEnabled && hits(m_shower, p)) pickUpShower();
    if (hits(m_laterButton, p) && m_rateUsShown) {
        playEffect(kSelectionSound, false);
        closeRateUs();
    }
    if (hits(m_rateButton, p) && m_rateUsShown) {
        openStorePage();
        closeRateUs();
    }
    if (m_dryerEnabled && hits(m_dryer, p)) pickUpDryer();
    // A tool touched out of its turn wiggles, and nothing else happens (not behind a tool this
    // touch has just taken).
    const bool taken = m_draggingShampoo || m_scrubbing || m_draggingShower || m_draggingDryer;
    if (!panelWasUp && !taken) {
        if (!m_shampooEnabled) wiggleIfIdle(m_shampoo, p, {spa::anim::shampoMove});
        if (!m_showerEnabled) wiggleIfIdle(m_shower, p, {spa::anim::showerMove});
        if (!m_dryerEnabled) wiggleIfIdle(m_dryer, p, {spa::anim::dryerMove});
        if (!m_handEnabled) wiggleIfIdle(m_scrubbingHand, p, {});
    }
    return true;
}

// --- touch moved ----------------------------------------------------------------------------------

// Picking a tool up: the hint points at its spot and the main timeline holds the tool still.
void GamePlaySceneHairSpa::pickUpShampoo() {
    m_hintTimeline->play(hint::anim::point1, true);
    mainTimeline()->gotoFrameAndPause(spa::frame::shampooHeld);
    m_draggingShampoo = true;
}

void GamePlaySceneHairSpa::pickUpShower() {
    m_hintTimeline->play(hint::anim::point2, true);
    mainTimeline()->gotoFrameAndPause(spa::frame::showerHeld);
    m_draggingShower = true;
}

void GamePlaySceneHairSpa::pickUpDryer() {
    m_hintTimeline->play(hint::anim::point3, true);
    mainTimeline()->gotoFrameAndPause(spa::frame::dryerHeld);
    m_draggingDryer = true;
}

void GamePlaySceneHairSpa::pickUpHand() {
    m_handEnabled = false;
    m_scrubbing = true;
    // Taken wherever its showing has brought it: the finger carries it on from there.
    if (m_scrubbingHand) m_scrubbingHand->stopActionByTag(kScrubHintTag);
    m_hintTimeline->gotoFrameAndPause(hint::frame::handHeld);
}

// The scrubbing step's hint is the hand itself: it goes onto her hair, rubs to and fro and comes
// back to rest, again and again until she takes it. A glove pointing at it would make two hands.
void GamePlaySceneHairSpa::offerHand() {
    m_hintTimeline->gotoFrameAndPause(hint::frame::start);
    m_handEnabled = true;
    if (!m_scrubbingHand) return;
    m_scrubbingHand->stopActionByTag(kScrubHintTag);
    // The middle of her hair, in the hand's parent's space.
    engine::Vec2 spot = m_handRest;
    if (m_hairArea && m_hairArea->parent() && m_scrubbingHand->parent())
        spot = m_scrubbingHand->parent()->convertToNodeSpace(
            m_hairArea->parent()->convertToWorldSpace(m_hairArea->boundingBox().center()));
    std::vector<engine::FiniteTimeAction*> steps{
        engine::Wait::create(kScrubHintPause),
        engine::EaseAction::create(engine::MoveTo::create(kScrubHintTravel, spot), engine::EaseKind::SineInOut),
    };
    for (int k = 0; k < kScrubHintRubs; ++k) {
        const engine::Vec2 swing{k % 2 == 0 ? kScrubHintSwing.x : -kScrubHintSwing.x,
                                 (k / 2) % 2 == 0 ? kScrubHintSwing.y : -kScrubHintSwing.y};
        steps.push_back(engine::MoveTo::create(kScrubHintRub, spot + swing));
    }
    steps.push_back(engine::MoveTo::create(kScrubHintRub, spot));
    steps.push_back(
        engine::EaseAction::create(engine::MoveTo::create(kScrubHintTravel, m_handRest), engine::EaseKind::SineInOut));
    steps.push_back(engine::Wait::create(kScrubHintPause));
    engine::Action* showing = engine::RepeatForever::create(engine::Sequence::create(steps));
    showing->setTag(kScrubHintTag);
    m_scrubbingHand->runAction(showing);
}

// The frame skips a move while easy touch works a tool: it has no finger to follow.
void GamePlaySceneHairSpa::onStageTouchMoved(const StageTouch& touch) { moveTools(touch.point); }

// What one move of the finger (or of easy touch's tool) does to the tool in hand.
void GamePlaySceneHairSpa::moveTools(engine::Vec2 p) {
    if (m_draggingShampoo) {
        m_hintTimeline->gotoFrameAndPause(hint::frame::start);
        if (DragTool::carryOnto(m_shampoo, p, m_shampooSpot)) {
            m_draggingShampoo = false;
            m_shampooEnabled = false;
            pourShampoo();
        }
    }

    if (m_scrubbing) {
        if (DragTool::carryOnto(m_scrubbingHand, p, m_hairArea)) {
            if (DragTool::countMove(m_scrubCount, kScrubSoundEvery)) {
                playEffect(kSoapSound, false);
                Settings::burst(m_foamParticles.get());
                if (m_girlTimeline) m_girlTimeline->gotoFrameAndPause(girlFile::frame::scrubbing);
            }
            // One step of foam per overlapping move; the move that finds it at 200 completes.
            if (DragTool::stepOpacity({m_foam}, kFoamGoal, DragTool::Fade::Up) == DragTool::Rub::Reached)
                finishScrubbing();
        }
    }

    if (m_draggingShower) {
        m_hintTimeline->gotoFrameAndPause(hint::frame::start);
        if (DragTool::carryOnto(m_shower, p, m_showerSpot)) {
            m_draggingShower = false;
            m_showerEnabled = false;
            runShower();
        }
    }

    if (m_draggingDryer) {
        m_hintTimeline->gotoFrameAndPause(hint::frame::start);
        if (DragTool::carryOnto(m_dryer, p, m_dryerSpot)) {
            m_draggingDryer = false;
            m_dryerEnabled = false;
            runDryer();
        }
    }
}

// --- touch ended (and cancelled) ------------------------------------------------------------------

// A tool let go short of its spot is not moved back by the stage: its looping animation takes it
// home, and the step stays open. The scrubbing hand glides back and is offered again after 1 s.
void GamePlaySceneHairSpa::onStageTouchEnded(const StageTouch& /*touch*/) { releaseTools(); }

// Easy touch: a tool picked up by a tap stays in hand; a tap on its spot (or her hair) sends it
// there, a tap on the hair starts the scrubbing. A tap on the spot with the tool still at rest
// picks it up first, so one tap on her is enough. True when the tap is taken (nothing is released).
bool GamePlaySceneHairSpa::easyTap(engine::Vec2 p) {
    auto moves = [this](engine::Vec2 q) { moveTools(q); };
    const auto onHer = [&](const engine::Node* spot) { return hits(spot, p) || hits(m_hairArea, p); };
    if (!m_draggingShampoo && !m_draggingShower && !m_draggingDryer && !m_scrubbing) {
        if (m_shampooEnabled && onHer(m_shampooSpot)) pickUpShampoo();
        else if (m_showerEnabled && onHer(m_showerSpot)) pickUpShower();
        else if (m_dryerEnabled && onHer(m_dryerSpot)) pickUpDryer();
    }
    const auto carry = [&](engine::Node* tool, engine::Node* spot, const bool& held) {
        if (onHer(spot))
            easyTouch().glide(
                this, tool->position(), EasyTouch::centreOf(spot), [flag = &held] { return *flag; }, moves);
        return true;
    };
    if (m_draggingShampoo) return carry(m_shampoo, m_shampooSpot, m_draggingShampoo);
    if (m_draggingShower) return carry(m_shower, m_showerSpot, m_draggingShower);
    if (m_draggingDryer) return carry(m_dryer, m_dryerSpot, m_draggingDryer);
    if (!m_scrubbing && m_handEnabled && hits(m_hairArea, p)) pickUpHand();
    if (!m_scrubbing) return false;
    if (hits(m_hairArea, p) && m_hairArea && m_foam) {
        // The moves the foam still needs, and the one that completes it.
        const int left = kFoamGoal - std::min<int>(kFoamGoal, m_foam->opacity()) + 1;
        easyTouch().rub(
            this, m_scrubbingHand->position(), m_hairArea->boundingBox(), left, [this] { return m_scrubbing; }, moves);
    }
    return true;
}

// The finger lifted: what a drag leaves behind.
void GamePlaySceneHairSpa::releaseTools() {
    if (m_draggingShampoo) {
        mainTimeline()->play(spa::anim::shampo, true);
        m_draggingShampoo = false;
        m_hintTimeline->play(hint::anim::point1, true);
    }

    if (m_scrubbing) {
        if (m_girlTimeline) m_girlTimeline->play(girlFile::anim::Breathing, true);
        stopAllEffect();
        m_scrubbing = false;
        DragTool::glideBack(m_scrubbingHand, m_handRest, kHandGlideSeconds, kHandSettleSeconds,
                            [this] { offerHand(); });
    }

    if (m_draggingShower) {
        mainTimeline()->play(spa::anim::shower, true);
        m_draggingShower = false;
        m_hintTimeline->play(hint::anim::point2, true);
    }

    if (m_draggingDryer) {
        mainTimeline()->play(spa::anim::dryer, true);
        m_draggingDryer = false;
        m_hintTimeline->play(hint::anim::point3, true);
    }
}

// --- the timed chains -------------------------------------------------------------------------------

// The bottle pours over her hair; then the hint hand shows the scrubbing and the hand is offered.
void GamePlaySceneHairSpa::pourShampoo() {
    engine::TimedChain::run(this, {
                                      {0.2f,
                                       [this] {
                                           DragTool::stopWiggle(m_shampoo);
                                           mainTimeline()->play(spa::anim::shampoMove, false);
                                           playEffect(kDropSound, true);
                                       }},
                                      {5.2f, [this] { stopAllEffect(); }},
                                      {5.86f,
                                       [this] {
                                           Settings::burst(m_explosion.get());
                                           playEffect(kCompletionSound, false);
                                       }},
                                      {6.36f, [this] { offerHand(); }},
                                  });
}

// The foam is complete: full foam, the dust gone, and the shower offered from a call-back on the
// foam. The hand stays where the finger left it.
void GamePlaySceneHairSpa::finishScrubbing() {
    if (m_girlTimeline) m_girlTimeline->play(girlFile::anim::Breathing, true);
    m_foamParticles->stopSystem();
    playEffect(kCompletionSound, false);
    Settings::burst(m_scrubbedBurst.get());
    m_foam->setOpacity(kFull);
    m_dust->setVisible(false);
    // The dust is off: her hair is washed, whatever of the spa follows.
    if (Makeover* makeover = Makeover::ofSelectedGirl()) makeover->recordWashed();
    m_scrubCount = 0;
    m_handEnabled = false;
    m_scrubbing = false;
    engine::TimedChain::run(m_foam, {
                                        {0.0f,
                                         [this] {
                                             playEffect(kShampooSound, false);
                                             mainTimeline()->play(spa::anim::shower, true);
                                             m_hintTimeline->play(hint::anim::point2, true);
                                             m_showerEnabled = true;
                                         }},
                                    });
}

// The shower washes the foam off in four steps while the bubbles come up; then the rate-us panel.
void GamePlaySceneHairSpa::runShower() {
    engine::TimedChain::run(this, {
                                      {0.2f,
                                       [this] {
                                           DragTool::stopWiggle(m_shower);
                                           mainTimeline()->play(spa::anim::showerMove, false);
                                           playEffect(kShowerSound, true);
                                       }},
                                      {1.2f, [this] { m_foam->setOpacity(200); }},
                                      {2.2f,
                                       [this] {
                                           m_foam->setOpacity(150);
                                           m_bubbles->setOpacity(kFull);
                                       }},
                                      {3.2f, [this] { m_foam->setOpacity(100); }},
                                      {5.2f,
                                       [this] {
                                           m_foam->setOpacity(0);
                                           stopAllEffect();
                                       }},
                                      {5.6f,
                                       [this] {
                                           Settings::burst(m_showerBurst.get());
                                           playEffect(kShowerSpeakSound, false);
                                       }},
                                      {6.1f,
                                       [this] {
                                           mainTimeline()->play(spa::anim::rateUsIn, false);
                                           playEffect(kPopupSound, false);
                                       }},
                                      {7.1f,
                                       [this] {
                                           m_rateUsTimeline->play(layouts::rateUs::anim::blink, true);
                                           m_rateUsShown = true;
                                           // For a child who cannot read: the question aloud, and
                                           // her way on pulsing as the next button does.
                                           playEffect(kRateQuestionSound, false);
                                           scaleUpDown(m_laterButton, kPulseStep, kPulseScale, kPulseRest);
                                       }},
                                  });
}

void GamePlaySceneHairSpa::closeRateUs() {
    m_rateUsPanel->setVisible(false);
    m_rateUsShown = false;
    if (m_laterButton) {
        m_laterButton->stopAllActions();
        m_laterButton->setScale(kPulseRest);
    }
    engine::TimedChain::run(this, {
                                      {0.2f,
                                       [this] {
                                           mainTimeline()->play(spa::anim::dryer, true);
                                           m_hintTimeline->play(hint::anim::point3, true);
                                           if (m_girlTimeline) m_girlTimeline->play(girlFile::anim::Breathing, true);
                                           m_dryerEnabled = true;
                                       }},
                                  });
}

// The dryer takes the bubbles away in four steps; then the celebration and the next button pulses.
void GamePlaySceneHairSpa::runDryer() {
    engine::TimedChain::run(this, {
                                      {0.2f,
                                       [this] {
                                           DragTool::stopWiggle(m_dryer);
                                           mainTimeline()->play(spa::anim::dryerMove, false);
                                           playEffect(kDryerSound, true);
                                       }},
                                      {2.2f, [this] { m_bubbles->setOpacity(200); }},
                                      {4.2f, [this] { m_bubbles->setOpacity(150); }},
                                      {6.2f, [this] { m_bubbles->setOpacity(100); }},
                                      {8.2f,
                                       [this] {
                                           m_bubbles->setOpacity(0);
                                           stopAllEffect();
                                       }},
                                      {8.6f,
                                       [this] {
                                           Settings::burst(m_explosion.get());
                                           playEffect(kCompletionSound, false);
                                       }},
                                      {9.6f,
                                       [this] {
                                           Settings::burst(m_endScene.get());
                                           playEffect(kCongratulationSound, false);
                                           pulseNextButton();
                                       }},
                                  });
}

// Children play this game: with the check on, the store opens only once a grown-up has answered
// the question. The panel closes and the dryer step opens either way.
void GamePlaySceneHairSpa::openStorePage() {
    if (!asksGrownUp()) {
        engine::Platform::openUrl(storeLink());
        return;
    }
    if (m_grownUpCheck) return;
    m_grownUpCheck = GrownUpCheck::create(this, [this](GrownUpCheck::Outcome outcome) {
        m_grownUpCheck = nullptr;
        if (outcome == GrownUpCheck::Outcome::Passed) engine::Platform::openUrl(storeLink());
    });
    if (m_grownUpCheck) addChild(m_grownUpCheck, GrownUpCheck::kZOrder);
}

} // namespace salon
