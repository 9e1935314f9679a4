// The makeover record of a visit: a choice starts it empty, each stage's writer keeps its result,
// writers refuse values out of range, a later choice empties it, it belongs only to the stored
// choice, and the hair picture a stage shows for each state of the record. Dressing a skeleton
// from the record is tested on a small skeleton of plain nodes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/base/AutoreleasePool.h"
#include "engine/io/UserDefault.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"
#include "game/app/Flags.h"
#include "game/app/Makeover.h"

using namespace salon;

namespace {

class MakeoverRecord : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = std::filesystem::temp_directory_path() /
                   ("salon-makeover-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_folder);
        engine::UserDefault::instance().openAt(m_folder);
        Makeover::current().start(0); // no visit yet
    }
    void TearDown() override {
        Makeover::current().start(0);
        engine::UserDefault::instance().reset();
        std::filesystem::remove_all(m_folder);
    }
    std::filesystem::path m_folder;
};

TEST_F(MakeoverRecord, aChoiceStartsAnEmptyVisitForThatGirl) {
    Makeover& record = Makeover::current();
    record.start(2);
    MakeoverLook empty;
    empty.girl = 2;
    EXPECT_EQ(record.look(), empty);
    EXPECT_TRUE(record.isFor(2));
    EXPECT_FALSE(record.isFor(1));
    EXPECT_FALSE(record.isFor(3));
}

TEST_F(MakeoverRecord, eachStageKeepsItsResultAndANewChoiceEmptiesAll) {
    Makeover& record = Makeover::current();
    record.start(1);
    record.recordWashed();
    record.recordCut();
    EXPECT_TRUE(record.recordHairColour(4));
    EXPECT_TRUE(record.recordMakeUp(0, "MakeUp/1/3.png"));
    EXPECT_TRUE(record.recordMakeUp(0, "MakeUp/1/5.png")); // a second lipstick replaces the first
    EXPECT_TRUE(record.recordMakeUp(4, "MakeUp/5/2.png"));
    EXPECT_TRUE(record.recordClothes(5, "DressUp/6/1.png"));
    record.recordAccessories({"", "DressUp/7/6.png", ""});
    EXPECT_EQ(record.look().accessories[static_cast<std::size_t>(AccessoryKind::Head)], "DressUp/7/6.png");

    const MakeoverLook& look = record.look();
    EXPECT_TRUE(look.washed);
    EXPECT_TRUE(look.cut);
    EXPECT_EQ(look.hairColour, 4);
    EXPECT_EQ(look.makeUp[0], "MakeUp/1/5.png");
    EXPECT_EQ(look.makeUp[1], "");
    EXPECT_EQ(look.makeUp[4], "MakeUp/5/2.png");
    EXPECT_EQ(look.clothes[5], "DressUp/6/1.png");

    // Dressing again drops the outfit and the accessories only.
    record.clearClothes();
    EXPECT_EQ(record.look().clothes, (std::array<std::string, MakeoverLook::kClothesCategories>{}));
    EXPECT_EQ(record.look().accessories, (std::array<std::string, MakeoverLook::kAccessoryKinds>{}));
    EXPECT_EQ(record.look().hairColour, 4);
    EXPECT_EQ(record.look().makeUp[0], "MakeUp/1/5.png");

    // The same girl chosen again is a new visit too.
    record.start(1);
    MakeoverLook fresh;
    fresh.girl = 1;
    EXPECT_EQ(record.look(), fresh);
}

// One of each kind at once: taps in turn, what each did and what she wears after it.
TEST_F(MakeoverRecord, oneAccessoryOfEachKindIsWornReplacedOrTakenOff) {
    using Change = Makeover::AccessoryChange;
    MakeoverLook::Accessories worn;
    struct Tap {
        AccessoryKind kind;
        const char* picture;
        Change change;
        const char* hair; // what she wears after the tap, by kind
        const char* head;
        const char* face;
    } taps[] = {
        {AccessoryKind::Hair, "bow.png", Change::Worn, "bow.png", "", ""},
        {AccessoryKind::Head, "crown.png", Change::Worn, "bow.png", "crown.png", ""}, // another kind: both
        {AccessoryKind::Face, "star.png", Change::Worn, "bow.png", "crown.png", "star.png"},
        {AccessoryKind::Hair, "flower.png", Change::Replaced, "flower.png", "crown.png", "star.png"},
        {AccessoryKind::Head, "crown.png", Change::TakenOff, "flower.png", "", "star.png"},      // the worn one
        {AccessoryKind::Head, "crown.png", Change::Worn, "flower.png", "crown.png", "star.png"}, // on again
        {AccessoryKind::Head, "cap.png", Change::Replaced, "flower.png", "cap.png", "star.png"},
        {AccessoryKind::Face, "bow.png", Change::Replaced, "flower.png", "cap.png", "bow.png"}, // kinds apart
        {AccessoryKind::Hair, "", Change::Refused, "flower.png", "cap.png", "bow.png"},
        {static_cast<AccessoryKind>(3), "hat.png", Change::Refused, "flower.png", "cap.png", "bow.png"},
        {static_cast<AccessoryKind>(-1), "hat.png", Change::Refused, "flower.png", "cap.png", "bow.png"},
        {AccessoryKind::Face, "bow.png", Change::TakenOff, "flower.png", "cap.png", ""},
        {AccessoryKind::Hair, "flower.png", Change::TakenOff, "", "cap.png", ""},
    };
    int step = 0;
    for (const Tap& t : taps) {
        SCOPED_TRACE("tap " + std::to_string(++step) + " " + t.picture);
        EXPECT_EQ(Makeover::tapAccessory(worn, t.kind, t.picture), t.change);
        EXPECT_EQ(worn[0], t.hair);
        EXPECT_EQ(worn[1], t.head);
        EXPECT_EQ(worn[2], t.face);
    }
    EXPECT_EQ(Makeover::accessorySkinPath(static_cast<AccessoryKind>(3)), nullptr);
}

struct RefusedCase {
    const char* name;
    bool (*write)(Makeover&);
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedWrites : public MakeoverRecord, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedWrites, leaveTheRecordAsItWas) {
    Makeover& record = Makeover::current();
    record.start(3);
    ASSERT_TRUE(record.recordHairColour(2));
    ASSERT_TRUE(record.recordMakeUp(1, "MakeUp/2/1.png"));
    const MakeoverLook before = record.look();
    EXPECT_FALSE(GetParam().write(record));
    EXPECT_EQ(record.look(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Makeover, RefusedWrites,
    ::testing::Values(RefusedCase{"colour 0", [](Makeover& r) { return r.recordHairColour(0); }},
                      RefusedCase{"colour 7", [](Makeover& r) { return r.recordHairColour(7); }},
                      RefusedCase{"make-up -1", [](Makeover& r) { return r.recordMakeUp(-1, "x.png"); }},
                      RefusedCase{"make-up 5", [](Makeover& r) { return r.recordMakeUp(5, "x.png"); }},
                      RefusedCase{"clothes -1", [](Makeover& r) { return r.recordClothes(-1, "x.png"); }},
                      RefusedCase{"clothes 6", [](Makeover& r) { return r.recordClothes(6, "x.png"); }}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST_F(MakeoverRecord, belongsOnlyToTheStoredChoice) {
    // Never started: no stage reads or writes it, whatever the choice.
    for (int choice : {1, 2, 3}) {
        Flags::selecChar.set(choice);
        EXPECT_EQ(Makeover::ofSelectedGirl(), nullptr) << choice;
    }
    Makeover::current().start(2);
    Flags::selecChar.set(2);
    EXPECT_EQ(Makeover::ofSelectedGirl(), &Makeover::current());
    // The store says another girl (written behind the selection's back): not hers.
    Flags::selecChar.set(1);
    EXPECT_EQ(Makeover::ofSelectedGirl(), nullptr);
}

struct HairCase {
    bool cut;
    int colour;
    int fileNumber;
    const char* picture;
};
void PrintTo(const HairCase& c, std::ostream* os) {
    *os << "cut " << c.cut << ", colour " << c.colour << ", files " << c.fileNumber;
}

class HairPicture : public ::testing::TestWithParam<HairCase> {};

TEST_P(HairPicture, followsTheCutAndTheColour) {
    MakeoverLook look;
    look.girl = 1;
    look.cut = GetParam().cut;
    look.hairColour = GetParam().colour;
    EXPECT_EQ(Makeover::hairPicture(look, GetParam().fileNumber), GetParam().picture);
}

INSTANTIATE_TEST_SUITE_P(Makeover, HairPicture,
                         ::testing::Values(HairCase{false, 0, 1, ""},
                                           HairCase{true, 0, 1, "Armatures/girl1/stage/hairCut.png"},
                                           HairCase{true, 0, 3, "Armatures/girl3/stage/hairCut.png"},
                                           HairCase{true, 6, 2, "hair/2/6.png"},
                                           HairCase{false, 1, 3, "hair/3/1.png"}));

// A skeleton of plain nodes with the skins the stages dress.
TEST_F(MakeoverRecord, dressingPutsEveryRecordedPictureOnItsSkinAndLeavesTheRest) {
    engine::Node* girl = engine::Node::create();
    girl->retain();
    auto addSkin = [girl](const std::string& path) {
        engine::Node* parent = girl;
        std::size_t from = 0;
        for (std::size_t slash; (slash = path.find('/', from)) != std::string::npos; from = slash + 1) {
            const std::string bone = path.substr(from, slash - from);
            engine::Node* next = parent->getChildByName(bone);
            if (!next) {
                next = engine::Node::create();
                next->setName(bone);
                parent->addChild(next);
            }
            parent = next;
        }
        engine::Sprite* skin = engine::Sprite::create();
        skin->setName(path.substr(from));
        skin->setVisible(false);
        parent->addChild(skin);
        return skin;
    };
    engine::Sprite* hair = addSkin("centerBone/faceBone/hairBone/hair");
    engine::Sprite* lips = addSkin(Makeover::makeUpSkinPath(0));
    engine::Sprite* shade = addSkin(Makeover::makeUpSkinPath(2));
    engine::Sprite* lens = addSkin(Makeover::makeUpSkinPath(3));
    engine::Sprite* bag = addSkin(Makeover::clothesSkinPath(2));
    engine::Sprite* shoe = addSkin(Makeover::clothesSkinPath(3));
    engine::Sprite* hairThing = addSkin(Makeover::accessorySkinPath(AccessoryKind::Hair));
    engine::Sprite* headThing = addSkin(Makeover::accessorySkinPath(AccessoryKind::Head));
    engine::Sprite* faceThing = addSkin(Makeover::accessorySkinPath(AccessoryKind::Face));
    faceThing->setTexture("DressUp/7/9.png"); // worn before, taken off since
    faceThing->setVisible(true);
    // A layout without a skin of some category ("skinShade", "eyeLashes") is dressed all the same.

    MakeoverLook look;
    look.girl = 1;
    look.cut = true;
    look.hairColour = 5;
    look.makeUp[0] = "MakeUp/1/2.png";
    look.makeUp[2] = "MakeUp/3/6.png";
    look.makeUp[1] = "MakeUp/2/4.png";
    look.clothes[2] = "DressUp/3/4.png";
    look.accessories[static_cast<std::size_t>(AccessoryKind::Hair)] = "DressUp/7/1.png";
    look.accessories[static_cast<std::size_t>(AccessoryKind::Head)] = "DressUp/7/6.png";

    Makeover::dressHair(girl, look, 1);
    Makeover::dressMakeUp(girl, look);
    Makeover::dressClothes(girl, look);
    Makeover::dressAccessories(girl, look);
    EXPECT_EQ(Makeover::hairOf(girl), hair);
    EXPECT_EQ(hair->pictureName(), "hair/1/5.png");
    EXPECT_TRUE(hair->isVisible());
    EXPECT_EQ(lips->pictureName(), "MakeUp/1/2.png");
    EXPECT_EQ(shade->pictureName(), "MakeUp/3/6.png");
    EXPECT_TRUE(shade->isVisible());
    EXPECT_EQ(bag->pictureName(), "DressUp/3/4.png");
    EXPECT_TRUE(bag->isVisible());
    // Nothing recorded: left as laid out.
    EXPECT_EQ(lens->pictureName(), "");
    EXPECT_FALSE(lens->isVisible());
    EXPECT_EQ(shoe->pictureName(), "");
    EXPECT_FALSE(shoe->isVisible());
    // Accessories: what she wears shows; a kind she wears none of is hidden, even one shown before.
    EXPECT_EQ(hairThing->pictureName(), "DressUp/7/1.png");
    EXPECT_TRUE(hairThing->isVisible());
    EXPECT_EQ(headThing->pictureName(), "DressUp/7/6.png");
    EXPECT_TRUE(headThing->isVisible());
    EXPECT_FALSE(faceThing->isVisible());
    // The tree goes with its root; the pool lets go of the autoreleased nodes, as a frame would.
    girl->release();
    engine::AutoreleasePool::current().drain();
}

} // namespace
