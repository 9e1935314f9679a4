// The item grid on its own, on a small tree built in code and configured with the dress-up row:
// six categories to complete, the completion in the landing itself, bursts shared by file, the
// girls' dress-up folders against the generated pictures, the slide replaced or stopped alone,
// the busy hook, and a row the grid has no room for.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "MakeUpFixture.h"
#include "engine/actions/Actions.h"
#include "engine/base/AssetErrors.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/input/Events.h"
#include "engine/scene/Layer.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "game/app/ItemGrid.h"
#include "game/app/Music.h"

namespace {

using salon::ItemGrid;
using salon::ItemGridRow;
namespace Rows = salon::ItemGridRows;
using namespace test;

// A layer that is its own sound helper, as the stages are.
class GridHost : public engine::Layer, public salon::Music {};

// Fixture for an ItemGrid without a stage around it. buildTree makes the scene, wires the grid's
// hooks to the two recorders below and starts the director; open and apply then drive the grid
// through real taps and frames. The recorders are not cleared by buildTree, so a test that builds
// several trees sees their calls added up.
class ItemGridTest : public MakeUpFixture {
protected:
    // A scene with a host layer, a layout root holding six category buttons and the grid with its
    // page buttons, and a girl whose bones lead to the six dress-up targets.
    void buildTree(const ItemGridRow& row, const salon::ItemFolders& folders) {
        engine::Scene* scene = engine::Scene::create();
        // GridHost declares no factory of its own, so new, init and autorelease are done by hand
        // here. After that the scene tree keeps the host alive, and m_host only borrows it.
        m_host = new GridHost();
        m_host->init();
        m_host->autorelease();
        scene->addChild(m_host);

        engine::Node* root = engine::Node::create();
        root->setContentSize({640, 960});
        m_host->addChild(root);
        for (int k = 0; k < 6; ++k) {
            engine::Sprite* button = engine::Sprite::create("scenes/dressup/cat" + std::to_string(k) + ".png");
            button->setName("item" + std::to_string(k));
            button->setPosition(70, 820 - 120.0f * k);
            root->addChild(button);
        }
        engine::Node* gridNode = engine::Node::create();
        gridNode->setName("grid");
        gridNode->setContentSize({140, 460});
        gridNode->setAnchorPoint({0.5f, 0.5f});
        // The grid starts at the row's closed position, so the first opening has a full slide to
        // make.
        gridNode->setPosition(row.closedPosition);
        root->addChild(gridNode, 5);
        for (auto [name, y] : {std::pair{"gridbtn0", 12.0f}, std::pair{"gridbtn1", 448.0f}}) {
            engine::Sprite* page = engine::Sprite::create("scenes/style/pageNext.png");
            page->setName(name);
            page->setPosition(57, y);
            gridNode->addChild(page, 3);
        }

        m_girl = engine::Node::create();
        m_girl->setPosition(300, 100);
        root->addChild(m_girl, 1);
        engine::Node* center = engine::Node::create();
        center->setName("centerBone");
        m_girl->addChild(center);
        const char* bones[][2] = {{"shirtBone", "shirt"}, {"pentBone", "pent"},       {"bagBone", "bag"},
                                  {"shoeBone", "shoe"},   {"necklesBone", "neckles"}, {"brasletBone", "braslet"}};
        for (int k = 0; k < 6; ++k) {
            engine::Node* bone = engine::Node::create();
            bone->setName(bones[k][0]);
            bone->setPosition(0, 60.0f * k);
            center->addChild(bone);
            // The target starts with no picture and hidden; the picture name a test reads from it
            // later can only come from a landing.
            engine::Sprite* skin = engine::Sprite::create();
            skin->setName(bones[k][1]);
            skin->setVisible(false);
            bone->addChild(skin);
        }

        m_grid = std::make_unique<ItemGrid>(row, folders);
        // The tree must be complete by now, since the grid is handed its layout and girl here. The
        // two hooks write into this fixture, which is how the tests see slides and completions.
        m_grid->build({.layer = m_host, .sound = m_host, .layout = root, .girl = m_girl, .girlTimeline = nullptr},
                      {.slidingChanged = [this](bool sliding) { m_slidingCalls.push_back(sliding); },
                       .completed = [this] { ++m_completions; },
                       .landed = {},
                       .choosingCategory = -1,
                       .chooser = {}});
        m_grid->addParticles();
        // The stages hand the grid the touch after their own tests; here it has the touch to itself.
        engine::TouchListener* listener = engine::TouchListener::create();
        // The grid takes the same touch twice: first in the host's own coordinates, then as the
        // raw location.
        listener->onTouchBegan = [this](engine::Touch* touch, engine::Event*) {
            return m_grid->onTouchBegan(m_host->convertToNodeSpace(touch->location()), touch->location());
        };
        director().eventDispatcher().addListenerWithSceneGraphPriority(listener, m_host);
        director().runWithScene(scene);
        frames(1);
        // On the make-up stage the category buttons sleep until the intro is over. There is no
        // intro here, so they are woken by hand; otherwise the taps in open would not open the
        // grid.
        m_grid->enableCategories();
    }

    // Waits out the whole slide, 15 frames plus one to spare, because the grid refuses item taps
    // while it is sliding.
    void open(int category) {
        tapOn(m_grid->categoryButton(category));
        frames(kSlideFrames);
    }
    // Does one full round: open, turn, tap, land. The page carries over from one category to the
    // next, so the loop turns from wherever the grid stands and gives up after four taps.
    void apply(int category, int page, int slot) {
        open(category);
        for (int guard = 0; m_grid->currentPage() != page && guard < 4; ++guard) {
            tapOn(m_grid->nextPageButton());
            frames(1);
        }
        // A failed ASSERT here leaves only this helper, not the calling test, so the test's own
        // checks still run after it.
        ASSERT_EQ(m_grid->currentPage(), page)
            << "at " << centreOf(m_grid->nextPageButton()).x << "," << centreOf(m_grid->nextPageButton()).y;
        tapOn(m_grid->gridItem(category, page, slot));
        frames(kFlightFrames);
    }

    GridHost* m_host = nullptr;
    engine::Node* m_girl = nullptr;
    std::unique_ptr<ItemGrid> m_grid;
    std::vector<bool> m_slidingCalls;
    int m_completions = 0;
};

// Five categories land first and must not complete the row. For the sixth, the first 18 frames are
// 0.6 s of the 0.7 s flight, so nothing may be reported yet; the last four frames cover the
// landing. The applied marks are already cleared by then, ready for another round.
TEST_F(ItemGridTest, theDressUpRowCompletesAtTheSixthLandingWithNoWait) {
    buildTree(Rows::dressUp, Rows::dressUpFoldersOfGirl(1));
    for (int c = 0; c < 5; ++c) apply(c, 0, c % 3);
    EXPECT_EQ(m_completions, 0);
    open(5);
    tapOn(m_grid->gridItem(5, 0, 0));
    frames(kFlightFrames - 4);
    EXPECT_EQ(m_completions, 0) << "still flying";
    frames(4);
    EXPECT_EQ(m_completions, 1) << "in the landing itself";
    EXPECT_EQ(m_grid->targetSkin(5)->pictureName(), "DressUp/6/1.png");
    for (int c = 0; c < 6; ++c) EXPECT_FALSE(m_grid->isApplied(c));
}

// Compares pointers, so equal files must mean one system and not two alike. Page 1, slot 2 is item
// 3 * 1 + 2 + 1 = 6, hence the picture 6.png.
TEST_F(ItemGridTest, categoriesThatShareABurstFileShareItsSystem) {
    buildTree(Rows::dressUp, Rows::dressUpFoldersOfGirl(1));
    EXPECT_EQ(m_grid->categoryBurst(0), m_grid->categoryBurst(5));
    EXPECT_EQ(m_grid->categoryBurst(1), m_grid->categoryBurst(4));
    EXPECT_NE(m_grid->categoryBurst(0), m_grid->categoryBurst(1));
    EXPECT_EQ(m_grid->categoryBurst(5)->file(), "particles/explosionN.plist");
    apply(5, 1, 2);
    EXPECT_EQ(burstsOf("particles/explosionN.plist"), 1u);
    EXPECT_EQ(m_grid->targetSkin(5)->pictureName(), "DressUp/6/6.png");
}

// One expected pair of paths. The category counts from 0, the item from 1 as in the picture names.
struct FolderCase {
    int girlFile;
    int category;
    int item;
    const char* small;
    const char* big;
};

TEST_F(ItemGridTest, eachGirlDressesFromHerFoldersAndEveryPictureExists) {
    const FolderCase cases[] = {
        {1, 0, 1, "DressUp/1/Small/1.png", "DressUp/1/1.png"},
        {3, 0, 4, "DressUp/G1/Small/4.png", "DressUp/G1/4.png"},
        {2, 0, 6, "DressUp/111/Small/6.png", "DressUp/111/6.png"},
        // The girl of file 2 wears girl 1's trousers and shoes; necklaces and bracelets are common.
        {2, 1, 2, "DressUp/2/Small/2.png", "DressUp/2/2.png"},
        {2, 3, 3, "DressUp/4/Small/3.png", "DressUp/4/3.png"},
        {3, 4, 5, "DressUp/5/Small/5.png", "DressUp/5/5.png"},
        {1, 5, 1, "DressUp/6/Small/1.png", "DressUp/6/1.png"},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.big);
        // Paths need only the row and the folders, so this grid is never built into a tree.
        ItemGrid grid(Rows::dressUp, Rows::dressUpFoldersOfGirl(c.girlFile));
        EXPECT_EQ(grid.smallPicture(c.category, c.item), c.small);
        EXPECT_EQ(grid.bigPicture(c.category, c.item), c.big);
    }
    // Every small picture of every girl's folders loads.
    for (int girl : {1, 2, 3}) {
        // Emptied before each build, so that every error listed afterwards belongs to this girl's
        // tree.
        engine::AssetErrors::clear();
        buildTree(Rows::dressUp, Rows::dressUpFoldersOfGirl(girl));
        for (const engine::AssetError& e : engine::AssetErrors::all()) ADD_FAILURE() << girl << ": " << e.file;
        director().reset();
    }
    engine::AssetErrors::clear();
}

// Items count from 1 across the pages: page 1, slot 0 gives 3 * 1 + 0 + 1 = 4.
TEST_F(ItemGridTest, theItemNumberFollowsPageAndSlot) {
    ItemGrid grid(Rows::makeUp, Rows::makeUpFolders);
    const int expected[2][3] = {{1, 2, 3}, {4, 5, 6}};
    for (int p = 0; p < 2; ++p)
        for (int s = 0; s < 3; ++s) EXPECT_EQ(grid.itemNumber(p, s), expected[p][s]);
    EXPECT_EQ(grid.bigPicture(0, 4), "MakeUp/1/4.png");
    EXPECT_EQ(grid.smallPicture(0, 4), "MakeUp/1/Small/4.png");
}

TEST_F(ItemGridTest, aNewSlideReplacesTheRunningOneAndStopSlideStopsOnlyIt) {
    buildTree(Rows::makeUp, Rows::makeUpFolders);
    m_grid->slideTo(Rows::makeUp.openPosition);
    frames(5);
    // Sent back after 5 of 15 frames. If the first slide were still running, it would pull the
    // grid towards the open position as well.
    m_grid->slideTo(Rows::makeUp.closedPosition);
    frames(kSlideFrames);
    EXPECT_EQ(m_grid->grid()->position(), Rows::makeUp.closedPosition);

    open(0);
    // A ten-second wait easily outlasts the 21 frames below, so it is still there to be counted at
    // the end unless stopSlide removed it.
    m_host->runAction(engine::Wait::create(10));
    m_grid->slideTo(Rows::makeUp.closedPosition);
    frames(5);
    m_grid->stopSlide();
    const engine::Vec2 stoppedAt = m_grid->grid()->position();
    frames(kSlideFrames);
    EXPECT_EQ(m_grid->grid()->position(), stoppedAt);
    EXPECT_NE(stoppedAt, Rows::makeUp.openPosition);
    EXPECT_NE(stoppedAt, Rows::makeUp.closedPosition);
    EXPECT_EQ(m_host->runningActionCount(), 1u) << "the host's own action runs on";
}

// The hook must report true with the tap itself and false once the slide has ended. Comparing the
// whole list also catches a repeated or missing call.
TEST_F(ItemGridTest, theBusyHookFollowsTheSlideIn) {
    buildTree(Rows::makeUp, Rows::makeUpFolders);
    tapOn(m_grid->categoryButton(1));
    EXPECT_EQ(m_slidingCalls, (std::vector<bool>{true}));
    frames(kSlideFrames);
    EXPECT_EQ(m_slidingCalls, (std::vector<bool>{true, false}));
    EXPECT_TRUE(m_grid->isOpen());
}

// Each of the four rows breaks one limit: too many categories, no pages, too many pages in a
// single category, and more categories needed for completion than the row has. buildTree also
// calls addParticles and enableCategories on the unbuilt grid, so those must cope with it too.
TEST_F(ItemGridTest, aRowTheGridHasNoRoomForBuildsNothingAndAnswersSafely) {
    ItemGridRow tooWide = Rows::dressUp;
    tooWide.categoryCount = ItemGridRow::kMaxCategories + 1;
    ItemGridRow noPages = Rows::makeUp;
    noPages.pageCount = 0;
    ItemGridRow tooManyPages = Rows::dressUp;
    tooManyPages.categoryPages[Rows::kAccessoryCategory] = ItemGridRow::kMaxPages + 1;
    ItemGridRow completedByTooMany = Rows::dressUp;
    completedByTooMany.completionCategories = completedByTooMany.categoryCount + 1;
    for (const ItemGridRow& row : {tooWide, noPages, tooManyPages, completedByTooMany}) {
        buildTree(row, Rows::makeUpFolders);
        EXPECT_EQ(m_grid->grid(), nullptr);
        // Even with nothing built the touch is answered with true. The calls after it have no
        // result to check; the test passes if they return and the following frames run.
        EXPECT_TRUE(m_grid->onTouchBegan({100, 100}, {100, 100}));
        m_grid->gridFun();
        m_grid->gridFunOut();
        m_grid->updateTexture(0, "MakeUp/1/1.png", nullptr, {0, 0});
        frames(2);
        director().reset();
    }
}

} // namespace
