// What differs between the stages that dress the girl from the sliding item grid (ItemGrid.h):
// how many categories, which layout nodes are their buttons and their targets on the girl, where
// the grid stands open and closed, where its three slots lie, which burst celebrates a landing of
// each category, and how long the completion waits. One row per stage, plus the item folders
// (fixed for the make-up, per girl for the dress-up).
#pragma once

#include <array>

#include "engine/base/Geometry.h"

namespace salon {

struct ItemGridRow {
    static constexpr int kMaxCategories = 6;
    static constexpr int kMaxPages = 2;
    static constexpr int kMaxItemsPerPage = 3;

    int categoryCount = 0;
    int pageCount = 2;
    int itemsPerPage = 3;
    // Direct children of the layout root, in category order.
    std::array<const char*, kMaxCategories> categoryButtons{};
    // The sprites whose pictures an item replaces: paths of names from the girl's skeleton node.
    std::array<const char*, kMaxCategories> targetSkins{};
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
        return categoryCount > 0 && categoryCount <= kMaxCategories && pageCount > 0 && pageCount <= kMaxPages &&
               itemsPerPage > 0 && itemsPerPage <= kMaxItemsPerPage;
    }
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

inline constexpr ItemGridRow dressUp{
    .categoryCount = 6,
    .pageCount = 2,
    .itemsPerPage = 3,
    .categoryButtons = {"item0", "item1", "item2", "item3", "item4", "item5"},
    .targetSkins = {"centerBone/shirtBone/shirt", "centerBone/pentBone/pent", "centerBone/bagBone/bag",
                    "centerBone/shoeBone/shoe", "centerBone/necklesBone/neckles", "centerBone/brasletBone/braslet"},
    .openPosition = {591.99f, 465.64f},
    .closedPosition = {730.44f, 464.81f},
    .slots = {engine::Vec2{57.2f, 355.75f}, engine::Vec2{57.2f, 223.35f}, engine::Vec2{57.2f, 89.11f}},
    .categoryBursts = {kExplosionN, kExplosion0, kExplosion1, kExplosion4, kExplosion0, kExplosionN},
    .completionDelay = 0.0f,
};

static_assert(makeUp.fits() && dressUp.fits());

inline constexpr ItemFolders makeUpFolders{"MakeUp/1/", "MakeUp/2/", "MakeUp/3/", "MakeUp/4/", "MakeUp/5/", nullptr};

// The dress-up folders of a girl, by the number in her file names (GirlChoice::fileNumber). The
// girl of file number 2 wears the trousers and shoes of girl 1; necklaces and bracelets are common.
inline constexpr ItemFolders dressUpFoldersOfGirl(int fileNumber) {
    switch (fileNumber) {
    case 1: return {"DressUp/1/", "DressUp/2/", "DressUp/3/", "DressUp/4/", "DressUp/5/", "DressUp/6/"};
    case 3: return {"DressUp/G1/", "DressUp/G2/", "DressUp/G3/", "DressUp/G4/", "DressUp/5/", "DressUp/6/"};
    default: return {"DressUp/111/", "DressUp/2/", "DressUp/333/", "DressUp/4/", "DressUp/5/", "DressUp/6/"};
    }
}

} // namespace ItemGridRows

} // namespace salon
