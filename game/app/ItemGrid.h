// The item grid that the make-up and dress-up stages dress the girl with: a row of category
// buttons, a panel ("grid") that slides in from the right edge showing three items of one
// category, two page buttons on it, and the items. Tapping an item sends a big copy of it flying
// from the finger onto the girl, where its picture replaces one of her skins; a landing sound, a
// burst and her happy animation follow. When every category that completes the set has been
// applied, the stage's completion action runs. A category may choose (the dress-up's accessories):
// each of its items goes to the skin the stage names for it, and a tap on the one she wears takes
// it off instead of flying. Written once; each stage configures it with its row (ItemGridRow.h).
//
//   // set-up (the stage's layer is both the host layer and the sound helper; the stages that dress
//   // the chosen girl call it through StageLayer::buildItemGrid)
//   m_grid.build({.layer = this, .sound = this, .layout = layout(), .girl = girl,
//                 .girlTimeline = girlTimeline},
//                {.slidingChanged = [this](bool sliding) { setBusy(sliding); },
//                 .completed = [this] { celebrate(); }});
//   m_grid.addParticles();                        // in the button set-up
//   // intro
//   m_grid.startSparkleLoops(); ... m_grid.enableCategories();
//   // touch began, after the stage's own tests
//   return m_grid.onTouchBegan(touch.point, touch.glPoint);
//
// Timed steps run as actions on the host layer (waits, the end of the slide, the bursts after a
// landing, the completion) or on their own nodes (the slide on the grid, the flight on the flying
// item, the trail on sparkle A). The grid's slide carries its own tag, so a stage can stop the
// slide alone and every other chain it started still ends. Main thread only.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "engine/base/Geometry.h"
#include "game/app/ItemGridRow.h"
#include "game/app/TapHint.h"

namespace engine {
class Layer;
class Node;
class ParticleSystem;
class Sprite;
class Timeline;
} // namespace engine

namespace salon {

class Music;

class ItemGrid {
public:
    static constexpr float kSlideSeconds = 0.5f;
    static constexpr float kFlightSeconds = 0.7f;
    static constexpr float kFlightScale = 0.5f;
    static constexpr float kEnjoyAfterFlight = 0.1f;
    static constexpr float kBreatheAfterEnjoy = 2.3f;
    static constexpr float kLandedBurstDelay = 2.0f;
    static constexpr int kItemZOrder = 2;
    static constexpr int kFlyingItemZOrder = 5;
    static constexpr int kSparkleZOrder = 6;
    static constexpr int kBurstZOrder = 6;
    static constexpr int kLandedBurstZOrder = 12;
    // The hint hand: over the items and the flying item, under the exit dialog.
    static constexpr int kHintZOrder = 7;
    static constexpr int kApplySounds = 4;   // "sounds/DressUpApply/0.mp3" ... 3
    static constexpr int kLandingSounds = 6; // "sounds/DressUpExp/0.mp3" ... 5
    // The tag of the grid's slide action.
    static constexpr int kSlideTag = 0x4752;
    static constexpr const char* kSelectionSound = "sounds/selection.mp3";
    static constexpr const char* kLandedBurst = "particles/DressUpEnd.plist";
    static constexpr const char* kSparkle = "particles/moveParticle.plist";
    static constexpr engine::Vec2 kCentre{320, 480};
    static constexpr engine::Vec2 kBurstSpot{310, 560};

    // The nodes the grid works on; the scene graph owns them all.
    struct Parts {
        engine::Layer* layer = nullptr;           // runs the timed steps, holds the flying items and particles
        Music* sound = nullptr;                   // the stage's sound helper
        engine::Node* layout = nullptr;           // the stage layout's root: category buttons and "grid"
        engine::Node* girl = nullptr;             // her skeleton node: the target skins
        engine::Timeline* girlTimeline = nullptr; // "enjoy" after a flight, "Breathing" after that
    };
    struct Hooks {
        std::function<void(bool)> slidingChanged; // the stage's busy flag follows the slide in
        std::function<void()> completed;          // the stage's completion action
        // An item's picture has just been put on her (the stage keeps it in her makeover); for the
        // choosing category, `chooser.landed` hears it instead.
        std::function<void(int category, const std::string& picture)> landed;
        // The category whose items the stage places (-1: none) and what the stage says of them.
        int choosingCategory = -1;
        struct Chooser {
            // The skin the item numbered `item` goes to (none: the tap does nothing).
            std::function<engine::Sprite*(int item)> target;
            // True when the tap on `item` took off what she wears (nothing flies then).
            std::function<bool(int item)> takeOff;
            std::function<void(const std::string& picture)> landed;
        } chooser;
    };

    ItemGrid(const ItemGridRow& row, const ItemFolders& folders);
    ItemGrid(const ItemGrid&) = delete;
    ItemGrid& operator=(const ItemGrid&) = delete;

    // --- set-up ---
    // Looks up the category buttons, the grid and its page buttons, and the target skins; puts
    // every item's small picture on the grid at its slot (z-order 2, tag 3p + s).
    void build(const Parts& parts, Hooks hooks);
    // The particle systems both stages share, each added to the layer and stopped: the landed
    // burst (320, 480), sparkle B (320, 480), sparkle A (480, 320) and the category bursts of the
    // row (310, 560), in that order.
    void addParticles();
    // The two sparkles' endless crossings: A from the left, B from the right.
    void startSparkleLoops();
    // The category buttons answer from now on.
    void enableCategories();
    // The hint hand points at what she can tap next: a category not yet applied, or once the grid
    // has slid in, its first item; nothing while the grid slides or an item flies, and nothing
    // once everything has been applied. Held: hidden for a picture.
    void holdHint(bool held) { m_hint.hold(held); }
    const TapHint& hint() const { return m_hint; }

    // --- touches ---
    // The grid part of the touch-began protocol; `point` in the layer's coordinates, `worldPoint`
    // in the world's. False when a category or a page button took the touch.
    bool onTouchBegan(engine::Vec2 point, engine::Vec2 worldPoint);

    // --- the operations of the grid ---
    // Shows the current page of the current category and hides every other item.
    void gridFun();
    // Hides every item and slides the grid away (leaves `isOpen` as it is).
    void gridFunOut();
    // Flies the picture `file` from `start` (layer coordinates) onto `target` and applies it
    // there, counting `category` as applied.
    void updateTexture(int category, const std::string& file, engine::Sprite* target, engine::Vec2 start);
    // Slides the grid to `position` in 0.5 s, eased back in-out, replacing a slide still running.
    void slideTo(engine::Vec2 position);
    // Stops the grid's slide where it is; nothing else.
    void stopSlide();

    // --- what it knows ---
    const ItemGridRow& row() const { return m_row; }
    int itemNumber(int page, int slot) const { return m_row.itemsPerPage * page + slot + 1; }
    int pagesOf(int category) const { return m_row.pagesOf(category); }
    std::string smallPicture(int category, int item) const;
    std::string bigPicture(int category, int item) const;
    int currentCategory() const { return m_currentCategory; }
    int currentPage() const { return m_currentPage; }
    bool isOpen() const { return m_gridOpen; }
    bool isSliding() const { return m_gridSliding; }
    bool isEnabled(int category) const;
    bool isApplied(int category) const;
    engine::Node* grid() const { return m_grid; }
    engine::Node* nextPageButton() const { return m_nextPage; }
    engine::Node* previousPageButton() const { return m_previousPage; }
    engine::Node* categoryButton(int category) const;
    engine::Sprite* targetSkin(int category) const;
    engine::Sprite* gridItem(int category, int page, int slot) const;
    engine::ParticleSystem* sparkleA() const { return m_sparkleA; }
    engine::ParticleSystem* sparkleB() const { return m_sparkleB; }
    engine::ParticleSystem* landedBurst() const { return m_landedBurst; }
    engine::ParticleSystem* categoryBurst(int category) const;

private:
    // The row's categories, none when the row does not fit the grid's room.
    int categories() const { return m_row.fits() ? m_row.categoryCount : 0; }
    bool valid(int category) const { return category >= 0 && category < categories(); }
    void openCategory(int category);
    // An item of the open category tapped at `point`: it flies to its skin (or, for the choosing
    // category, comes off when she wears it).
    void tapItem(int item, engine::Vec2 point);
    void land(int category, const std::string& file, engine::Sprite* target, engine::Node* flyingItem);
    void setSliding(bool sliding);
    void showHint();
    engine::ParticleSystem* addStoppedParticles(const char* file, engine::Vec2 at, int zOrder, const char* name);

    const ItemGridRow& m_row;
    ItemFolders m_folders;
    Parts m_parts;
    Hooks m_hooks;

    engine::Node* m_grid = nullptr;
    engine::Node* m_nextPage = nullptr;     // "gridbtn0"
    engine::Node* m_previousPage = nullptr; // "gridbtn1"
    std::array<engine::Node*, ItemGridRow::kMaxCategories> m_categoryButton{};
    std::array<engine::Sprite*, ItemGridRow::kMaxCategories> m_targetSkin{};
    std::array<std::array<std::array<engine::Sprite*, ItemGridRow::kMaxItemsPerPage>, ItemGridRow::kMaxPages>,
               ItemGridRow::kMaxCategories>
        m_gridItems{};
    std::array<engine::ParticleSystem*, ItemGridRow::kMaxCategories> m_categoryBurst{};
    engine::ParticleSystem* m_landedBurst = nullptr;
    engine::ParticleSystem* m_sparkleA = nullptr;
    engine::ParticleSystem* m_sparkleB = nullptr;

    std::array<bool, ItemGridRow::kMaxCategories> m_categoryEnabled{};
    std::array<bool, ItemGridRow::kMaxCategories> m_categoryApplied{};
    int m_currentCategory = 0;
    int m_currentPage = 0;
    bool m_gridOpen = false;
    bool m_gridSliding = false;
    bool m_completed = false;
    TapHint m_hint;
};

} // namespace salon
