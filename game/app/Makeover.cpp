// The makeover record of a visit and the dressing of a girl from it.
#include "game/app/Makeover.h"

#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"
#include "game/app/Flags.h"

namespace salon {
namespace {
// Below her skeleton node, in category order of the make-up and dress-up grids.
constexpr const char* kMakeUpSkins[MakeoverLook::kMakeUpCategories] = {
    "centerBone/faceBone/lips",
    "centerBone/faceBone/skinShade",
    "centerBone/faceBone/eyeBroBone/eyeShade",
    "centerBone/faceBone/lensBone/lens",
    "centerBone/faceBone/eyeLashesBone/eyeLashes",
};
// Indexed by the same category number as MakeoverLook::clothes, so reordering one without the
// other puts a picture on the wrong skin.
constexpr const char* kClothesSkins[MakeoverLook::kClothesCategories] = {
    "centerBone/shirtBone/shirt", "centerBone/pentBone/pent",       "centerBone/bagBone/bag",
    "centerBone/shoeBone/shoe",   "centerBone/necklesBone/neckles", "centerBone/brasletBone/braslet",
};
constexpr const char* kHairSkin = "centerBone/faceBone/hairBone/hair";
// In the order of AccessoryKind's values, because kindIndex turns a kind straight into an index
// here and in MakeoverLook::accessories.
constexpr const char* kAccessorySkins[MakeoverLook::kAccessoryKinds] = {
    "centerBone/faceBone/hairBone/hairThing",
    "centerBone/faceBone/hairBone/headThing",
    "centerBone/faceBone/faceThing",
};

// Gives -1 for a value cast from outside the enum, so callers must test the result before they
// index with it.
int kindIndex(AccessoryKind kind) {
    const int k = static_cast<int>(kind);
    return k >= 0 && k < MakeoverLook::kAccessoryKinds ? k : -1;
}

// An empty picture returns before the skin is looked up, so whatever the skin shows stays. A path
// that leads to no sprite is passed over, which lets one list of paths serve layouts that have
// only some of the parts.
void wear(engine::Node* girl, const char* path, const std::string& picture) {
    if (!girl || picture.empty()) return;
    auto* skin = dynamic_cast<engine::Sprite*>(girl->getChildByPath(path));
    if (!skin) return;
    skin->setTexture(picture);
    // The skin may be hidden, for instance by dressAccessories when nothing of that kind was worn;
    // a new texture alone would not bring it back.
    skin->setVisible(true);
}
} // namespace

Makeover& Makeover::current() {
    static Makeover record;
    return record;
}

// The stored choice is read anew at each call, so the answer can turn to null once another girl is
// chosen.
Makeover* Makeover::ofSelectedGirl() {
    Makeover& record = current();
    return record.isFor(Flags::selecChar.get()) ? &record : nullptr;
}

void Makeover::start(int girl) {
    // The whole look is replaced, so choosing the same girl again also loses her earlier makeover.
    m_look = MakeoverLook{};
    m_look.girl = girl;
}

void Makeover::recordWashed() { m_look.washed = true; }

void Makeover::recordCut() { m_look.cut = true; }

bool Makeover::recordHairColour(int colour) {
    // 0 is refused too: once a colour is recorded, only start() brings back her own. A refused
    // value leaves the earlier colour standing.
    if (colour < 1 || colour > MakeoverLook::kHairColours) return false;
    m_look.hairColour = colour;
    return true;
}

bool Makeover::recordMakeUp(int category, const std::string& picture) {
    if (category < 0 || category >= MakeoverLook::kMakeUpCategories) return false;
    m_look.makeUp[static_cast<std::size_t>(category)] = picture;
    return true;
}

bool Makeover::recordClothes(int category, const std::string& picture) {
    if (category < 0 || category >= MakeoverLook::kClothesCategories) return false;
    m_look.clothes[static_cast<std::size_t>(category)] = picture;
    return true;
}

// Hair, make-up and the girl herself stay in the record.
void Makeover::clearClothes() {
    m_look.clothes = {};
    m_look.accessories = {};
}

// Works only on the array passed in; the record changes when the caller hands that array to
// recordAccessories. With nothing worn, tapping A gives Worn, then B of the same kind gives
// Replaced, then B again gives TakenOff and leaves the entry empty.
Makeover::AccessoryChange Makeover::tapAccessory(MakeoverLook::Accessories& worn, AccessoryKind kind,
                                                 const std::string& picture) {
    const int k = kindIndex(kind);
    if (k < 0 || picture.empty()) return AccessoryChange::Refused;
    std::string& ofKind = worn[static_cast<std::size_t>(k)];
    if (ofKind == picture) {
        ofKind.clear();
        return AccessoryChange::TakenOff;
    }
    // Must be read before the assignment below, after which the entry is never empty.
    const bool replacing = !ofKind.empty();
    ofKind = picture;
    return replacing ? AccessoryChange::Replaced : AccessoryChange::Worn;
}

std::string Makeover::cutHairPicture(int fileNumber) {
    return "Armatures/girl" + std::to_string(fileNumber) + "/stage/hairCut.png";
}

std::string Makeover::colouredHairPicture(int fileNumber, int colour) {
    return "hair/" + std::to_string(fileNumber) + "/" + std::to_string(colour) + ".png";
}

std::string Makeover::hairPicture(const MakeoverLook& look, int fileNumber) {
    // Colour is tested before the cut, since a coloured picture already shows the cut: colour 4
    // for file number 2 gives "hair/2/4.png" whether or not `cut` is set.
    if (look.hairColour >= 1 && look.hairColour <= MakeoverLook::kHairColours)
        return colouredHairPicture(fileNumber, look.hairColour);
    if (look.cut) return cutHairPicture(fileNumber);
    return {};
}

void Makeover::dressHair(engine::Node* girl, const MakeoverLook& look, int fileNumber) {
    wear(girl, kHairSkin, hairPicture(look, fileNumber));
}

void Makeover::dressMakeUp(engine::Node* girl, const MakeoverLook& look) {
    for (int c = 0; c < MakeoverLook::kMakeUpCategories; ++c)
        wear(girl, kMakeUpSkins[c], look.makeUp[static_cast<std::size_t>(c)]);
}

// Never hides a skin: after clearClothes, a node already dressed keeps its clothes until its
// layout is built again.
void Makeover::dressClothes(engine::Node* girl, const MakeoverLook& look) {
    for (int c = 0; c < MakeoverLook::kClothesCategories; ++c)
        wear(girl, kClothesSkins[c], look.clothes[static_cast<std::size_t>(c)]);
}

void Makeover::dressAccessories(engine::Node* girl, const MakeoverLook& look) {
    // wear checks for a null girl itself, but the hiding branch below calls her directly.
    if (!girl) return;
    for (int k = 0; k < MakeoverLook::kAccessoryKinds; ++k) {
        const std::string& worn = look.accessories[static_cast<std::size_t>(k)];
        // Unlike clothes, an empty entry here hides the skin, so calling this again after a tap
        // also shows an accessory being taken off.
        if (!worn.empty()) {
            wear(girl, kAccessorySkins[k], worn);
        } else if (auto* skin = dynamic_cast<engine::Sprite*>(girl->getChildByPath(kAccessorySkins[k]))) {
            skin->setVisible(false);
        }
    }
}

engine::Sprite* Makeover::hairOf(engine::Node* girl) {
    return girl ? dynamic_cast<engine::Sprite*>(girl->getChildByPath(kHairSkin)) : nullptr;
}

const char* Makeover::makeUpSkinPath(int category) {
    return category >= 0 && category < MakeoverLook::kMakeUpCategories ? kMakeUpSkins[category] : nullptr;
}

const char* Makeover::clothesSkinPath(int category) {
    return category >= 0 && category < MakeoverLook::kClothesCategories ? kClothesSkins[category] : nullptr;
}

const char* Makeover::accessorySkinPath(AccessoryKind kind) {
    const int k = kindIndex(kind);
    return k >= 0 ? kAccessorySkins[k] : nullptr;
}

} // namespace salon
