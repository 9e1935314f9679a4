// Sprites as the SDL backend draws them headless: where anchor, scale and rotation put the
// picture, how opacity cascades, which of two overlapping pictures is on top (local and global
// z-order), tint, blend modes and the exact-fit stretch. Expected colours come from the geometry
// of each case; pixels are probed away from edges, with a small tolerance for blend rounding.
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/AssetErrors.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/render/RenderList.h"
#include "engine/render/Texture.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"
#include "tests/render/RenderTestSupport.h"

namespace {
using namespace engine;
using rendertest::Rgb;

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kWhite{255, 255, 255};
// The table's cases draw on a 100 x 100 output, so there one design unit is one pixel; the last
// test doubles the width alone to tell the two apart.
constexpr Size kDesign{100, 100};
// Allowed difference for each comparison: two opacities of 128 give 255 * 128 / 255 * 128 / 255 =
// 64.25, so an exact match would depend on how the blend rounds.
constexpr int kTolerance = 3;

// Pictures every case may use: 20 x 10 red, blue and left-red/right-blue; 20 x 20 white; 20 x 10
// red at half transparency.
class SpriteDrawing : public ::testing::Test {
protected:
    // Runs before each test, so the pictures are on disk and the asset root points at them before
    // a case creates a sprite by bare file name.
    void SetUp() override {
        rendertest::writePicture(rendertest::solidPicture(20, 10, kRed), m_assets / "red.png");
        rendertest::writePicture(rendertest::solidPicture(20, 10, kBlue), m_assets / "blue.png");
        rendertest::writePicture(rendertest::splitPicture(20, 10, 10, kRed, kBlue), m_assets / "split.png");
        rendertest::writePicture(rendertest::solidPicture(20, 20, kWhite), m_assets / "white.png");
        rendertest::writePicture(rendertest::solidPicture(20, 10, kRed, 128), m_assets / "half-red.png");
        m_assetRoot.use(m_assets.path());
        m_root = Node::create();
    }
    // The order matters: the tree lets go of its nodes first, then the pool drops what it still
    // holds, and only then is the texture cache emptied. Cache, pool and error record are reached
    // through static calls and outlive the fixture, so anything left in them would carry over into
    // the next test.
    void TearDown() override {
        m_root.reset();
        AutoreleasePool::current().drain();
        TextureCache::instance().removeAll();
        AssetErrors::clear();
    }

    // Takes the scene through a whole frame: the tree is visited into the list, the list is
    // finished, then drawn and read back. Without a renderer or a readable frame the result is an
    // empty image, so callers must check it before they look at pixels.
    Image draw(int width, int height) {
        auto renderer = rendertest::offscreenRenderer(width, height);
        if (!renderer) return {};
        RenderList list;
        m_root->visit(list, Transform::identity(), true);
        list.finish();
        // The design size stays 100 x 100 whatever the output size, which is what stretches the
        // picture on an output of another shape.
        renderer->drawFrame(list, kDesign);
        auto image = renderer->readFrame();
        EXPECT_TRUE(image.has_value());
        return image.value_or(Image{});
    }

    // Members are destroyed in reverse order, so the asset root swap ends before the folder it
    // points to goes away.
    rendertest::TempFolder m_assets;
    rendertest::AssetRootSwap m_assetRoot;
    RefPtr<Node> m_root;
};

// The position is in the parent's space and z is the local order among its children. The sprite is
// returned so that a case can chain one more setting onto it.
Sprite* addSprite(Node* parent, const char* picture, Vec2 position, int z = 0) {
    auto* sprite = Sprite::create(picture);
    sprite->setPosition(position);
    parent->addChild(sprite, z);
    return sprite;
}

// The point is in design units with y upwards, not in image rows.
struct Probe {
    Vec2 point;
    Rgb colour;
};

// The scene is built by a function rather than stored ready-made because sprites can only be
// created once SetUp has written the pictures.
struct DrawCase {
    const char* name;
    std::function<void(Node* root)> build;
    std::vector<Probe> probes;
};

// GoogleTest finds this overload by argument type and prints the case's name instead of the bytes
// of the struct.
void PrintTo(const DrawCase& c, std::ostream* out) { *out << c.name; }

// Adds the parameter to the fixture here only, so that plain TEST_F tests can still use
// SpriteDrawing without one.
class SpriteDrawingCases : public SpriteDrawing, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(SpriteDrawingCases, drawsThePictureWhereTheGeometrySays) {
    const DrawCase& c = GetParam();
    c.build(m_root.get());
    Image image = draw(100, 100);
    // Ends the test here, since the probes below need pixels to read.
    ASSERT_FALSE(image.empty());
    for (const Probe& probe : c.probes)
        EXPECT_TRUE(rendertest::near(rendertest::colourAt(image, kDesign, probe.point), probe.colour, kTolerance))
            << "at design point (" << probe.point.x << ", " << probe.point.y << ")";
    // Black probes alone can't tell a hidden picture from one that failed to load, so no asset
    // error may have been recorded either.
    EXPECT_FALSE(AssetErrors::any());
}

// Probes lie about two units or more inside or outside the expected edges. An unscaled 20 x 10
// picture centred on (50, 50) covers x 40..60 and y 45..55, so (42, 47) is red and (38, 50) is
// black.
const DrawCase kDrawCases[] = {
    {"anchorAtLowerLeftCorner",
     [](Node* root) {
         addSprite(root, "red.png", {50, 50})->setAnchorPoint({0, 0});
     },
     {{{52, 52}, kRed},
      {{68, 58}, kRed},
      {{48, 55}, kBlack},
      {{55, 48}, kBlack},
      {{72, 55}, kBlack},
      {{55, 62}, kBlack}}},
    {"anchorAtCentre",
     [](Node* root) {
         addSprite(root, "red.png", {50, 50});
     },
     {{{42, 47}, kRed},
      {{58, 53}, kRed},
      {{38, 50}, kBlack},
      {{62, 50}, kBlack},
      {{50, 57}, kBlack},
      {{50, 43}, kBlack}}},
    {"anchorAtUpperRightCorner",
     [](Node* root) {
         // The upper right corner sits on (50, 50), so the picture covers x 30..50 and y 40..50.
         addSprite(root, "red.png", {50, 50})->setAnchorPoint({1, 1});
     },
     {{{32, 42}, kRed}, {{48, 48}, kRed}, {{52, 45}, kBlack}, {{40, 52}, kBlack}}},
    {"uniformScaleGrowsAroundTheAnchor",
     [](Node* root) {
         addSprite(root, "red.png", {50, 50})->setScale(2);
     },
     {{{32, 42}, kRed}, {{68, 58}, kRed}, {{28, 50}, kBlack}, {{72, 50}, kBlack}, {{50, 62}, kBlack}}},
    {"separateScalesStretchEachAxis",
     [](Node* root) {
         // 20 * 0.5 = 10 wide and 10 * 3 = 30 high: x 45..55, y 35..65.
         addSprite(root, "red.png", {50, 50})->setScale(0.5f, 3);
     },
     {{{50, 37}, kRed}, {{50, 63}, kRed}, {{43, 50}, kBlack}, {{57, 50}, kBlack}}},
    {"rotationTurnsClockwise",
     [](Node* root) {
         // A clockwise quarter turn carries the red left half to the top and the blue right half
         // to the bottom; turned the other way, the two colours would swap.
         addSprite(root, "split.png", {50, 50})->setRotation(90);
     },
     {{{50, 57}, kRed}, {{50, 43}, kBlue}, {{58, 50}, kBlack}, {{42, 50}, kBlack}}},
    {"childFollowsItsRotatedParent",
     [](Node* root) {
         auto* parent = Node::create();
         parent->setPosition(50, 50);
         parent->setRotation(180);
         root->addChild(parent);
         addSprite(parent, "red.png", {20, 0}); // 20 to the right of the parent, turned to the left
     },
     {{{30, 50}, kRed}, {{70, 50}, kBlack}}},
    {"flipXMirrorsThePicture",
     [](Node* root) {
         addSprite(root, "split.png", {50, 50})->setFlippedX(true);
     },
     {{{45, 50}, kBlue}, {{55, 50}, kRed}}},
    {"textureRectShowsOnlyThatPart",
     [](Node* root) {
         // Selects the blue right half. The sprite also shrinks to 10 x 10 around its anchor, x
         // 45..55, hence the black at 43 and 57.
         addSprite(root, "split.png", {50, 50})->setTextureRect({10, 0, 10, 10});
     },
     {{{50, 50}, kBlue}, {{43, 50}, kBlack}, {{57, 50}, kBlack}}},
    {"parentOpacityCascadesToChild",
     [](Node* root) {
         auto* parent = Node::create();
         parent->setOpacity(128);
         root->addChild(parent);
         addSprite(parent, "white.png", {50, 50});
     },
     {{{50, 50}, {128, 128, 128}}}},
    {"cascadedOpacitiesMultiply",
     [](Node* root) {
         auto* parent = Node::create();
         parent->setOpacity(128);
         root->addChild(parent);
         addSprite(parent, "white.png", {50, 50})->setOpacity(128);
     },
     {{{50, 50}, {64, 64, 64}}}},
    {"opacityStopsAtAParentThatDoesNotCascade",
     [](Node* root) {
         auto* parent = Node::create();
         // The parent's 128 then applies to the parent alone, and the child stays fully white.
         parent->setCascadeOpacity(false);
         parent->setOpacity(128);
         root->addChild(parent);
         addSprite(parent, "white.png", {50, 50});
     },
     {{{50, 50}, kWhite}}},
    {"transparentPictureBlendsOverWhatIsBehind",
     [](Node* root) {
         addSprite(root, "white.png", {50, 50});
         // Alpha 128 over white leaves 255 * 127 / 255 = 127 of green and blue, while red stays
         // 255. The point (50, 58) is above the red picture but still on the white one, which
         // reaches y 60.
         addSprite(root, "half-red.png", {50, 50});
     },
     {{{50, 50}, {255, 127, 127}}, {{50, 58}, kWhite}}},
    {"colourTintsThePicture",
     [](Node* root) {
         addSprite(root, "white.png", {50, 50})->setColor({0, 255, 0});
     },
     {{{50, 50}, {0, 255, 0}}}},
    {"additiveBlendAddsColours",
     [](Node* root) {
         addSprite(root, "blue.png", {50, 50});
         // Red plus the blue behind it gives magenta; ordinary blending would leave plain red.
         addSprite(root, "red.png", {50, 50})->setBlendMode(BlendMode::Additive);
     },
     {{{50, 50}, {255, 0, 255}}}},
    {"higherLocalZIsOnTop",
     [](Node* root) {
         // Red is added first, so only its higher z can put it on top.
         addSprite(root, "red.png", {50, 50}, 1);
         addSprite(root, "blue.png", {50, 50}, 0);
     },
     {{{50, 50}, kRed}}},
    {"equalLocalZKeepsTheOrderAdded",
     [](Node* root) {
         addSprite(root, "red.png", {50, 50});
         addSprite(root, "blue.png", {50, 50});
     },
     {{{50, 50}, kBlue}}},
    {"negativeZChildIsBehindItsParent",
     [](Node* root) {
         auto* parent = addSprite(root, "blue.png", {50, 50});
         // A child's position counts from its parent's lower left corner, here (40, 45), so (10,
         // 5) centres the white picture on (50, 50). It is taller than the blue one and shows
         // above it at y 58.
         addSprite(parent, "white.png", {10, 5}, -1);
     },
     {{{50, 50}, kBlue}, {{50, 58}, kWhite}}},
    {"globalZOrderBeatsTheTree",
     [](Node* root) {
         auto* low = Node::create();
         root->addChild(low, 0);
         // Blue comes later in the tree with local z 5 against 0, so red on top can only come from
         // its global order.
         addSprite(low, "red.png", {50, 50})->setGlobalZOrder(1);
         addSprite(root, "blue.png", {50, 50}, 5);
     },
     {{{50, 50}, kRed}}},
    {"hiddenParentHidesItsChildren",
     [](Node* root) {
         auto* parent = Node::create();
         parent->setVisible(false);
         root->addChild(parent);
         addSprite(parent, "red.png", {50, 50});
     },
     {{{50, 50}, kBlack}}},
};

// Case names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Sprites, SpriteDrawingCases, ::testing::ValuesIn(kDrawCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpriteDrawing, designAreaIsStretchedOverTheWholeOutput) {
    addSprite(m_root.get(), "red.png", {50, 50})->setAnchorPoint({0, 0}); // design x 50..70, y 50..60
    Image image = draw(200, 100);
    ASSERT_EQ(image.width, 200);
    // Reads output pixels directly, with row 0 at the top, so the stretch is measured without any
    // conversion from design points.
    auto at = [&](int x, int y) {
        const std::uint8_t* p = image.pixel(x, y);
        return Rgb{p[0], p[1], p[2]};
    };
    // pixels: x 100..140 (twice as wide), rows 40..50 (y flipped, same height)
    EXPECT_TRUE(rendertest::near(at(101, 41), kRed, kTolerance));
    // Tells a stretch from a fit that keeps the shape: centred at 100 pixels wide, the design
    // would put red at x 100..120 only, and 138 would be black.
    EXPECT_TRUE(rendertest::near(at(138, 48), kRed, kTolerance));
    EXPECT_TRUE(rendertest::near(at(97, 45), kBlack, kTolerance));
    EXPECT_TRUE(rendertest::near(at(143, 45), kBlack, kTolerance));
    EXPECT_TRUE(rendertest::near(at(120, 37), kBlack, kTolerance));
    EXPECT_TRUE(rendertest::near(at(120, 53), kBlack, kTolerance));
}

} // namespace
