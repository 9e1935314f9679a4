// The item grid of the make-up and dress-up stages.
#include "game/app/ItemGrid.h"

#include <utility>
#include <vector>

#include "engine/actions/Actions.h"
#include "engine/actions/TimedChain.h"
#include "engine/actions/Ease.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/layout/Timeline.h"
#include "engine/scene/Layer.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "game/app/Music.h"
#include "game/app/Settings.h"

namespace salon {
namespace {
// The girl's own animations in the stages' girl files.
constexpr const char* kEnjoy = "enjoy";
constexpr const char* kBreathing = "Breathing";

// Sparkle A crosses from left to right, sparkle B from right to left, each in four 1 s legs
// after 2 s, then rests (8 s and 10 s) before the next crossing.
constexpr engine::Vec2 kSparkleAMade{480, 320};
// This point lies off the left edge. The sparkle rests here between crossings, so each scripted
// crossing enters from outside the screen; the first leg goes from x -49.01 to 415.79 in one
// second.
constexpr engine::Vec2 kSparkleAHome{-49.01f, 261.58f};
constexpr engine::Vec2 kSparkleAPath[] = {{415.79f, 547}, {729.4f, 245.55f}, {912.24f, 519.82f}, {1084.74f, 523.27f}};
constexpr float kSparkleARest = 8.0f;
constexpr engine::Vec2 kSparkleBHome{1004, 231};
constexpr engine::Vec2 kSparkleBPath[] = {{649, 539}, {378, 218}, {47, 479}, {-64, 359}};
constexpr float kSparkleBRest = 10.0f;
constexpr float kSparkleStartDelay = 2.0f;
constexpr float kSparkleLegSeconds = 1.0f;

// A null folder becomes an empty string, because building a std::string from a null pointer is
// undefined. With folder "a/", between "Small/" and number 4 the result is "a/Small/4.png".
std::string numbered(const char* folder, const char* between, int number) {
    return std::string(folder ? folder : "") + between + std::to_string(number) + ".png";
}

// The path is taken as a reference to exactly four points, so a path of another length does not
// compile. One round lasts the start delay, four legs and the rest: 2 + 4 + 8 = 14 s for sparkle
// A, 2 + 4 + 10 = 16 s for sparkle B.
engine::RepeatForever* crossing(engine::ParticleSystem* sparkle, engine::Vec2 home, const engine::Vec2 (&path)[4],
                                float rest) {
    std::vector<engine::FiniteTimeAction*> steps;
    steps.push_back(engine::Wait::create(kSparkleStartDelay));
    steps.push_back(engine::CallBack::create([sparkle] { Settings::burst(sparkle); }));
    for (engine::Vec2 leg : path) steps.push_back(engine::MoveTo::create(kSparkleLegSeconds, leg));
    // The system is stopped before it jumps home, so the jump is not part of the visible crossing,
    // and the next round starts its first leg from home again.
    steps.push_back(engine::CallBack::create([sparkle, home] {
        sparkle->stopSystem();
        sparkle->setPosition(home);
    }));
    steps.push_back(engine::Wait::create(rest));
    return engine::RepeatForever::create(engine::Sequence::create(steps));
}
} // namespace

// The row is kept by reference, so it must outlive the grid.
ItemGrid::ItemGrid(const ItemGridRow& row, const ItemFolders& folders) : m_row(row), m_folders(folders) {}

// --- set-up ---

void ItemGrid::build(const Parts& parts, Hooks hooks) {
    // The parts are stored before the checks below, so addParticles can still work with the layer
    // when the rest of the set-up ends early.
    m_parts = parts;
    m_hooks = std::move(hooks);
    engine::Node* layout = parts.layout;
    if (!layout || !parts.layer || !parts.sound) return;
    // A row that does not fit makes categories() return 0, so the later category loops run zero
    // times and valid() refuses every index. m_grid also stays null, which makes onTouchBegan pass
    // touches on.
    if (!m_row.fits()) {
        engine::log("ItemGrid: the row asks for more categories, pages or slots than the grid keeps");
        return;
    }

    for (int c = 0; c < categories(); ++c) {
        m_categoryButton[c] = layout->getChildByName(m_row.categoryButtons[c]);
        // The cast leaves a null skin when the named node is absent or is no sprite.
        if (parts.girl && m_row.targetSkins[c])
            m_targetSkin[c] = dynamic_cast<engine::Sprite*>(parts.girl->getChildByPath(m_row.targetSkins[c]));
    }
    m_grid = layout->getChildByName("grid");
    if (!m_grid) return;
    m_nextPage = m_grid->getChildByName("gridbtn0");
    m_previousPage = m_grid->getChildByName("gridbtn1");

    // Every item of every category on the grid, visible: the grid stands off screen until a
    // category first opens, and the first opening shows one page only.
    for (int c = 0; c < categories(); ++c) {
        for (int p = 0; p < pagesOf(c); ++p) {
            for (int s = 0; s < m_row.itemsPerPage; ++s) {
                engine::Sprite* item = engine::Sprite::create(smallPicture(c, itemNumber(p, s)));
                item->setPosition(m_row.slots[s]);
                // The tag counts from 0 while the picture number counts from 1: with three items a
                // page, page 1, slot 2 has tag 3 * 1 + 2 = 5 and picture 6. Tags repeat from one
                // category to the next, so look an item up through m_gridItems.
                m_grid->addChild(item, kItemZOrder, m_row.itemsPerPage * p + s);
                m_gridItems[c][p][s] = item;
            }
        }
    }
}

engine::ParticleSystem* ItemGrid::addStoppedParticles(const char* file, engine::Vec2 at, int zOrder, const char* name) {
    engine::ParticleSystem* system = engine::ParticleSystem::create(file);
    system->setName(name);
    system->setPosition(at);
    m_parts.layer->addChild(system, zOrder);
    system->stopSystem();
    return system;
}

// Call this after build, which supplies the layer.
void ItemGrid::addParticles() {
    if (!m_parts.layer) return;
    m_landedBurst = addStoppedParticles(kLandedBurst, kCentre, kLandedBurstZOrder, "landedBurst");
    m_sparkleB = addStoppedParticles(kSparkle, kCentre, kSparkleZOrder, "sparkleB");
    m_sparkleA = addStoppedParticles(kSparkle, kSparkleAMade, kSparkleZOrder, "sparkleA");
    // One system per file: categories that share a burst share its system.
    for (int c = 0; c < categories(); ++c) {
        // The names are compared as text through string_view, not as pointers, so each must be
        // non-null. For bursts x, y, x, category 2 finds category 0's system and no third one is
        // made. The loop ends at the first match.
        for (int earlier = 0; earlier < c && !m_categoryBurst[c]; ++earlier)
            if (std::string_view(m_row.categoryBursts[earlier]) == m_row.categoryBursts[c])
                m_categoryBurst[c] = m_categoryBurst[earlier];
        if (!m_categoryBurst[c])
            m_categoryBurst[c] = addStoppedParticles(m_row.categoryBursts[c], kBurstSpot, kBurstZOrder,
                                                     "categoryBurst");
    }
    m_hint.build(m_parts.layer, kHintZOrder);
}

// Call this once, after addParticles. Nothing here stops an earlier crossing, so a second call
// would run another endless one on the same systems.
void ItemGrid::startSparkleLoops() {
    if (!m_sparkleA || !m_sparkleB) return;
    m_sparkleA->setPosition(kSparkleAHome);
    m_sparkleB->setPosition(kSparkleBHome);
    m_sparkleA->runAction(crossing(m_sparkleA, kSparkleAHome, kSparkleAPath, kSparkleARest));
    m_sparkleB->runAction(crossing(m_sparkleB, kSparkleBHome, kSparkleBPath, kSparkleBRest));
}

void ItemGrid::enableCategories() {
    for (int c = 0; c < categories(); ++c) m_categoryEnabled[c] = true;
    showHint();
}

// Works the hint out afresh from the flags, so call it after changing any of them. The order of
// the tests matters: completion or a slide hides the hand, an open grid comes next, and only a
// closed grid points at a category, the first that is enabled and not yet applied.
void ItemGrid::showHint() {
    if (m_completed || m_gridSliding) {
        m_hint.pointAt(nullptr);
        return;
    }
    if (m_gridOpen) {
        m_hint.pointAt(gridItem(m_currentCategory, m_currentPage, 0));
        return;
    }
    for (int c = 0; c < categories(); ++c) {
        if (m_categoryEnabled[c] && !m_categoryApplied[c]) {
            m_hint.pointAt(m_categoryButton[c]);
            return;
        }
    }
    m_hint.pointAt(nullptr);
}

// --- touches ---

bool ItemGrid::onTouchBegan(engine::Vec2 point, engine::Vec2 worldPoint) {
    if (!m_grid) return true;
    for (int c = 0; c < categories(); ++c) {
        engine::Node* button = m_categoryButton[c];
        // Category buttons are tested before anything on the grid, so a button wins where the two
        // overlap.
        if (m_categoryEnabled[c] && button && button->boundingBox().containsPoint(point) && button->isVisible()) {
            openCategory(c);
            return false;
        }
    }

    // The page buttons and items are children of the grid and their boxes are in its space.
    // Converting the world point keeps the tests right wherever the grid stands.
    const engine::Vec2 onGrid = m_grid->convertToNodeSpace(worldPoint);
    if (m_nextPage && m_nextPage->isVisible() && m_nextPage->boundingBox().containsPoint(onGrid)) {
        // Wraps forward: with three pages, page 2 goes to (2 + 1) % 3 = 0.
        m_currentPage = (m_currentPage + 1) % pagesOf(m_currentCategory);
        gridFun();
        showHint();
        return false;
    }
    if (m_previousPage && m_previousPage->isVisible() && m_previousPage->boundingBox().containsPoint(onGrid)) {
        // Page 0 is handled apart because -1 % n is negative in C++ and would index before the
        // array.
        m_currentPage = m_currentPage == 0 ? pagesOf(m_currentCategory) - 1 : m_currentPage - 1;
        gridFun();
        showHint();
        return false;
    }

    if (m_gridOpen) {
        // All pages are walked, but gridFun leaves only the current one visible, so the visibility
        // test picks the right items.
        for (int p = 0; p < pagesOf(m_currentCategory); ++p) {
            for (int s = 0; s < m_row.itemsPerPage; ++s) {
                engine::Sprite* item = m_gridItems[m_currentCategory][p][s];
                if (!item || !item->isVisible() || !item->boundingBox().containsPoint(onGrid)) continue;
                tapItem(itemNumber(p, s), point);
                return true;
            }
        }
    }
    return true;
}

void ItemGrid::tapItem(int item, engine::Vec2 point) {
    const int category = m_currentCategory;
    engine::Sprite* target = m_targetSkin[category];
    // The default choosingCategory of -1 never matches, as the current category is 0 or more.
    if (category == m_hooks.choosingCategory) {
        const Hooks::Chooser& chooser = m_hooks.chooser;
        // The worn one comes off where she stands; the grid stays open for another choice.
        if (chooser.takeOff && chooser.takeOff(item)) {
            Settings::burst(m_categoryBurst[category]);
            return;
        }
        target = chooser.target ? chooser.target(item) : nullptr;
    }
    m_parts.sound->playEffect("sounds/DressUpApply/" + std::to_string(engine::Random::integer(0, kApplySounds - 1)) +
                              ".mp3");
    // Clearing the flag before the flight makes onTouchBegan skip the items, so a second item
    // cannot be tapped until a category is opened again.
    m_gridOpen = false;
    m_hint.pointAt(nullptr);
    updateTexture(category, bigPicture(category, item), target, point);
}

void ItemGrid::openCategory(int category) {
    m_currentCategory = category;
    // The page is shared by the categories; one with fewer pages shows its first.
    if (m_currentPage >= pagesOf(category)) m_currentPage = 0;
    slideTo(m_row.openPosition);
    setSliding(true);
    gridFun();
    // This must follow gridFun, which stops all effects and would cut the sound off.
    m_parts.sound->playEffect(kSelectionSound);
    m_gridOpen = true;
    showHint();
    // The wait runs on the layer, not on the grid, so stopping or replacing the slide does not
    // keep the sliding flag from being cleared. The callback captures this, so the ItemGrid must
    // still exist when it fires.
    engine::TimedChain::run(m_parts.layer, {{kSlideSeconds, [this] {
                                                 setSliding(false);
                                                 showHint();
                                             }}});
}

void ItemGrid::setSliding(bool sliding) {
    // The flag changes before the hook runs, so a stage that asks isSliding from the hook gets the
    // new value.
    m_gridSliding = sliding;
    if (m_hooks.slidingChanged) m_hooks.slidingChanged(sliding);
}

// --- the operations of the grid ---

void ItemGrid::gridFun() {
    if (!m_grid) return;
    for (auto& category : m_gridItems)
        for (auto& page : category)
            for (engine::Sprite* item : page)
                if (item) item->setVisible(false);
    for (int s = 0; s < m_row.itemsPerPage; ++s) {
        // Cuts the touch's selection sound: a page change is silent.
        m_parts.sound->stopAllEffect();
        if (engine::Sprite* item = m_gridItems[m_currentCategory][m_currentPage][s]) item->setVisible(true);
    }
}

void ItemGrid::gridFunOut() {
    for (auto& category : m_gridItems)
        for (auto& page : category)
            for (engine::Sprite* item : page)
                if (item) item->setVisible(false);
    slideTo(m_row.closedPosition);
}

void ItemGrid::slideTo(engine::Vec2 position) {
    if (!m_grid) return;
    // Without this, two moves with different goals would run on the grid at once.
    stopSlide();
    engine::Action* slide = engine::easeBackInOut(engine::MoveTo::create(kSlideSeconds, position));
    // The tag goes on the eased action because that is the one handed to runAction, and stopSlide
    // looks for it there.
    slide->setTag(kSlideTag);
    m_grid->runAction(slide);
}

void ItemGrid::stopSlide() {
    if (m_grid) m_grid->stopActionByTag(kSlideTag);
}

void ItemGrid::updateTexture(int category, const std::string& file, engine::Sprite* target, engine::Vec2 start) {
    if (!m_grid || !target || !valid(category)) return;
    engine::Layer* layer = m_parts.layer;
    // The skin sits inside the girl's own hierarchy, while the flying item is a child of the
    // layer. Going through world coordinates brings the goal into the layer's space; a skin
    // without a parent has its position taken as world already.
    const engine::Vec2 world = target->parent() ? target->parent()->convertToWorldSpace(target->position())
                                                : target->position();
    const engine::Vec2 destination = layer->convertToNodeSpace(world);
    gridFunOut();

    engine::Sprite* flyingItem = engine::Sprite::create(file);
    flyingItem->setName("flyingItem");
    flyingItem->setPosition(start);
    flyingItem->setScale(kFlightScale);
    layer->addChild(flyingItem, kFlyingItemZOrder);

    // Sparkle A trails the item; its own crossing goes on meanwhile, and the two moves share it.
    if (m_sparkleA) {
        Settings::burst(m_sparkleA);
        m_sparkleA->setPosition(start);
        engine::Timeline* girl = m_parts.girlTimeline;
        engine::ParticleSystem* sparkle = m_sparkleA;
        // This sequence also drives the girl: "enjoy" starts 0.7 + 0.1 = 0.8 s after the tap and
        // "Breathing" 2.3 s later, at 3.1 s. Without sparkle A neither plays.
        m_sparkleA->runAction(engine::Sequence::create({
            engine::MoveTo::create(kFlightSeconds, destination),
            engine::CallBack::create([sparkle] { sparkle->stopSystem(); }),
            engine::Wait::create(kEnjoyAfterFlight),
            engine::CallBack::create([girl] {
                if (girl) girl->play(kEnjoy, false);
            }),
            engine::Wait::create(kBreatheAfterEnjoy),
            engine::CallBack::create([girl] {
                if (girl) girl->play(kBreathing, true);
            }),
        }));
    }

    // The callback holds its own copy of the file name, since the caller's string may be a
    // temporary that is gone when the flight ends. The scale is already kFlightScale, so the item
    // keeps its size on the way.
    flyingItem->runAction(engine::Sequence::create({
        engine::easeCubicInOut(engine::Spawn::create({
            engine::MoveTo::create(kFlightSeconds, destination),
            engine::ScaleTo::create(kFlightSeconds, kFlightScale),
        })),
        engine::CallBack::create(
            [this, category, file, target, flyingItem] { land(category, file, target, flyingItem); }),
    }));
}

void ItemGrid::land(int category, const std::string& file, engine::Sprite* target, engine::Node* flyingItem) {
    // The picture is set before the skin is shown, so a hidden skin never appears with its old
    // one.
    target->setTexture(file);
    target->setVisible(true);
    flyingItem->removeFromParent(true);
    if (category == m_hooks.choosingCategory) {
        if (m_hooks.chooser.landed) m_hooks.chooser.landed(file);
    } else if (m_hooks.landed) {
        m_hooks.landed(category, file);
    }
    m_parts.sound->playEffect("sounds/DressUpExp/" + std::to_string(engine::Random::integer(0, kLandingSounds - 1)) +
                              ".mp3");

    engine::ParticleSystem* landed = m_landedBurst;
    // The wait runs on the layer because the flying item has just been removed.
    engine::TimedChain::run(m_parts.layer, {{kLandedBurstDelay, [landed] { Settings::burst(landed); }}});
    Settings::burst(m_categoryBurst[category]);
    // Set before the checks below, so that the completion test and the hint both count this
    // landing. Applying the same category again changes nothing here.
    m_categoryApplied[category] = true;

    // An extra category (beyond the row's completing ones) never holds the completion back.
    if (category >= m_row.completing()) {
        showHint();
        return;
    }
    // One missing category is enough to stop: with four completing ones and 0, 1 and 3 applied,
    // the loop returns at 2.
    for (int c = 0; c < m_row.completing(); ++c) {
        if (!m_categoryApplied[c]) {
            showHint();
            return;
        }
    }
    // From here isApplied answers false for every category; m_completed is what remembers the full
    // set and keeps the hint hidden.
    m_categoryApplied.fill(false);
    // Everything is on her: the stage's completion shows what comes next.
    m_completed = true;
    showHint();
    // With no delay the hook runs inside this call, before land returns; otherwise it waits on the
    // layer.
    if (m_row.completionDelay <= 0) {
        if (m_hooks.completed) m_hooks.completed();
        return;
    }
    engine::TimedChain::run(m_parts.layer, {{m_row.completionDelay, [this] {
                                                 if (m_hooks.completed) m_hooks.completed();
                                             }}});
}

// --- what it knows ---

std::string ItemGrid::smallPicture(int category, int item) const {
    // An invalid category gives no folder rather than an out-of-range read: smallPicture(-1, 4) is
    // "Small/4.png".
    return numbered(valid(category) ? m_folders[category] : nullptr, "Small/", item);
}

std::string ItemGrid::bigPicture(int category, int item) const {
    return numbered(valid(category) ? m_folders[category] : nullptr, "", item);
}

bool ItemGrid::isEnabled(int category) const { return valid(category) && m_categoryEnabled[category]; }
bool ItemGrid::isApplied(int category) const { return valid(category) && m_categoryApplied[category]; }
engine::Node* ItemGrid::categoryButton(int category) const {
    return valid(category) ? m_categoryButton[category] : nullptr;
}
engine::Sprite* ItemGrid::targetSkin(int category) const { return valid(category) ? m_targetSkin[category] : nullptr; }
engine::ParticleSystem* ItemGrid::categoryBurst(int category) const {
    return valid(category) ? m_categoryBurst[category] : nullptr;
}

engine::Sprite* ItemGrid::gridItem(int category, int page, int slot) const {
    // The category is checked first, so pagesOf is asked only about a valid one. Anything out of
    // range gives null.
    if (!valid(category) || page < 0 || page >= pagesOf(category) || slot < 0 || slot >= m_row.itemsPerPage)
        return nullptr;
    return m_gridItems[category][page][slot];
}

} // namespace salon
