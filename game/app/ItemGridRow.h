// What differs between the stages that dress the girl from the sliding item grid (ItemGrid.h):
// how many categories, which layout nodes are their buttons and their targets on the girl, where
// the grid stands open and closed, where its three slots lie, which burst celebrates a landing of
// each category, how many pages a category has when it has more than the others, which categories
// complete the set, and how long the completion waits. One row per stage, plus the item folders
// (fixed for the make-up, per girl for the dress-up).
#pragma once

#include <array>

#include "engine/base/Geometry.h"

namespace salon {

struct ItemGridRow {
    static constexpr int kMaxCategories = 7;
    static constexpr int kMaxPages = 4;
    static constexpr int kMaxItemsPerPage = 3;

    int categoryCount = 0;
    int pageCount = 2;
    int itemsPerPage = 3;
    // Direct children of the layout root, in category order.
    std::array<const char*, kMaxCategories> categoryButtons{};
    // The sprites whose pictures an item replaces: paths of names from the girl's skeleton node;
    // none for a category whose items go to different skins (the stage says which, ItemGrid.h).
    std::array<const char*, kMaxCategories> targetSkins{};
    // Pages of a category that has more than `pageCount`; 0: `pageCount`.
    std::array<int, kMaxCategories> categoryPages{};
    // The first categories that complete the set (the later ones are extras that never hold the
    // completion back); 0: all of them.
    int completionCategories = 0;
    engine::Vec2 openPosition;
    engine::Vec2 closedPosition;
    // In the grid's coordinates; both pages use the same slots.
    std::array<engine::Vec2, kMaxItemsPerPage> slots{};
    // Particle list burst when an item of the category lands.
    std::array<const char*, kMaxCategories> categoryBursts{};
    // Seconds between the landing that completes the set and the stage's completion action
    // (0: in the landing itself).
    float completionDelay = 0;

    // The counts stay within the room the grid keeps for them.
    constexpr bool fits() const {
        for (int pages : categoryPages)
            if (pages < 0 || pages > kMaxPages) return false;
        return categoryCount > 0 && categoryCount <= kMaxCategories && pageCount > 0 && pageCount <= kMaxPages &&
               itemsPerPage > 0 && itemsPerPage <= kMaxItemsPerPage && completionCategories >= 0 &&
               completionCategories <= categoryCount;
    }
    // The pages of `category` (within the row's categories).
    constexpr int pagesOf(int category) const {
        return category >= 0 && category < kMaxCategories && categoryPages[category] > 0 ? categoryPages[category]
                                                                                         : pageCount;
    }
    // How many categories complete the set.
    constexpr int completing() const { return completionCategories > 0 ? completionCategories : categoryCount; }
};

// The picture folders of a stage's categories ("MakeUp/1/"), in category order.
using ItemFolders = std::array<const char*, ItemGridRow::kMaxCategories>;

namespace ItemGridRows {

inline constexpr const char* kExplosionN = "particles/explosionN.plist";
inline constexpr const char* kExplosion0 = "particles/explosion_0.plist";
inline constexpr const char* kExplosion1 = "particles/explosion_1.plist";
inline constexpr const char* kExplosion4 = "particles/explosion4.plist";

inline constexpr ItemGridRow makeUp{
    .categoryCount = 5,
    .pageCount = 2,
    .itemsPerPage = 3,
    .categoryButtons = {"item0", "item1", "item2", "item3", "item4", nullptr},
    .targetSkins = {"centerBone/faceBone/lips", "centerBone/faceBone/skinShade",
                    "centerBone/faceBone/eyeBroBone/eyeShade", "centerBone/faceBone/lensBone/lens",
                    "centerBone/faceBone/eyeLashesBone/eyeLashes", nullptr},
    .openPosition = {576.44f, 496.24f},
    .closedPosition = {730.44f, 496.24f},
    .slots = {engine::Vec2{76, 371.94f}, engine::Vec2{76, 245.83f}, engine::Vec2{76, 120.17f}},
    .categoryBursts = {kExplosionN, kExplosion0, kExplosion1, kExplosion4, kExplosion0, nullptr},
    .completionDelay = 1.0f,
};

// The seventh category, accessories, has four pages; its items go to the skin of their kind, and the
// six garments alone complete the set.
inline constexpr int kAccessoryCategory = 6;

inline constexpr ItemGridRow dressUp{
    .categoryCount = 7,
    .pageCount = 2,
    .itemsPerPage = 3,
    .categoryButtons = {"item0", "item1", "item2", "item3", "item4", "item5", "item6"},
    .targetSkins = {"centerBone/shirtBone/shirt", "centerBone/pentBone/pent", "centerBone/bagBone/bag",
                    "centerBone/shoeBone/shoe", "centerBone/necklesBone/neckles", "centerBone/brasletBone/braslet",
                    nullptr},
    .categoryPages = {0, 0, 0, 0, 0, 0, 4},
    .completionCategories = 6,
    .openPosition = {591.99f, 465.64f},
    .closedPosition = {730.44f, 464.81f},
    .slots = {engine::Vec2{57.2f, 355.75f}, engine::Vec2{57.2f, 223.35f}, engine::Vec2{57.2f, 89.11f}},
    .categoryBursts = {kExplosionN, kExplosion0, kExplosion1, kExplosion4, kExplosion0, kExplosionN, kExplosion1},
    .completionDelay = 0.0f,
};

static_assert(makeUp.fits() && dressUp.fits());

inline constexpr ItemFolders makeUpFolders{"MakeUp/1/", "MakeUp/2/", "MakeUp/3/", "MakeUp/4/", "MakeUp/5/", nullptr};

// The dress-up folders of a girl, by the number in her file names (GirlChoice::fileNumber). The
// girl of file number 2 wears the trousers and shoes of girl 1; necklaces, bracelets and
// accessories are common (the layouts fit the accessories' layers to each girl's head).
inline constexpr ItemFolders dressUpFoldersOfGirl(int fileNumber) {
    switch (fileNumber) {
    case 1: return {"DressUp/1/", "DressUp/2/", "DressUp/3/", "DressUp/4/", "DressUp/5/", "DressUp/6/", "DressUp/7/"};
    case 3:
        return {"DressUp/G1/", "DressUp/G2/", "DressUp/G3/", "DressUp/G4/", "DressUp/5/", "DressUp/6/", "DressUp/7/"};
    default:
        return {"DressUp/111/", "DressUp/2/", "DressUp/333/", "DressUp/4/", "DressUp/5/", "DressUp/6/", "DressUp/7/"};
    }
}

} // namespace ItemGridRows

} // namespace salon
