// The makeover of one visit to the salon: which girl was chosen and what each stage made of her
// (hair washed, the new cut, the hair colour, the make-up item of each category, the clothes of
// each category, the accessory of each kind). The stages hand no objects to each other, so the record lives outside
// them, one for the process: the selection stage starts it afresh when a girl is chosen, each stage writes what the
// player did as it happens (and, when it is left early, what was done so far), and each later stage dresses the girl
// from it in its set-up. A stage whose girl is not the record's (a record never started, as in a stage's own runner)
// shows her as its layout gives her.
//
// Kept in memory only: after a relaunch the salon is reached through the selection again, which
// starts a new record, so nothing stored would ever be read. Main thread only.
#pragma once

#include <array>
#include <string>

namespace engine {
class Node;
class Sprite;
} // namespace engine

namespace salon {

// The kinds of the dress-up's accessories: for her hair (bows, clips, a headband, a flower), on her
// head (a sun hat, a crown, a cap) and on her face (sunglasses, round glasses, a star sticker). She
// wears at most one of each kind at once.
enum class AccessoryKind { Hair, Head, Face };

struct MakeoverLook {
    static constexpr int kMakeUpCategories = 5;  // lips, skin shade, eye shadow, lenses, eyelashes
    static constexpr int kClothesCategories = 6; // shirt, trousers, bag, shoes, necklace, bracelet
    static constexpr int kHairColours = 6;
    static constexpr int kAccessoryKinds = 3; // AccessoryKind

    int girl = 0;        // the choice ("selecChar" 1..3); 0: no girl chosen yet
    bool washed = false; // the spa's scrub took the dust off her hair
    bool cut = false;    // the scissors gave her the new cut
    int hairColour = 0;  // 0: her own colour; 1..6: the colour painted on at the hair colour stage
    // The picture each category put on her (as the stage's grid named it); empty: none.
    std::array<std::string, kMakeUpCategories> makeUp;
    std::array<std::string, kClothesCategories> clothes;
    // By AccessoryKind; empty: none of that kind (also a look of a version without accessories).
    using Accessories = std::array<std::string, kAccessoryKinds>;
    Accessories accessories;

    bool operator==(const MakeoverLook&) const = default;
};

class Makeover {
public:
    // The record of the running process.
    static Makeover& current();

    const MakeoverLook& look() const { return m_look; }
    // True when the record belongs to the girl of choice `girl` (1..3): a stage of hers shows and
    // records her makeover. False for a record never started or started for another girl.
    bool isFor(int girl) const { return m_look.girl != 0 && m_look.girl == girl; }

    // The record when it belongs to the stored choice ("selecChar"), else none: what every stage
    // after the selection reads and writes.
    static Makeover* ofSelectedGirl();

    // --- writers, one per stage ---
    // The selection stage: a new visit with the girl of choice `girl`; everything else empty.
    void start(int girl);
    void recordWashed();
    void recordCut();
    // A colour 1..6; other values are refused (false).
    bool recordHairColour(int colour);
    // `category` within its range, else refused (false).
    bool recordMakeUp(int category, const std::string& picture);
    bool recordClothes(int category, const std::string& picture);
    // "Dress again": a fresh dress-up stage starts with none of the clothes and no accessory.
    void clearClothes();
    // What she wears of the accessories now (the dress-up stage keeps them as they change).
    void recordAccessories(const MakeoverLook::Accessories& worn) { m_look.accessories = worn; }
    // What a tap on an accessory did.
    enum class AccessoryChange { Refused, Worn, Replaced, TakenOff };
    // The rule of one of each kind, on what she wears (`worn`): a tap on the accessory `picture` of
    // `kind` puts it on when she wears none of that kind, wears it instead of the one she wears, or
    // takes it off when it is the one she wears. An empty picture or a kind out of range is
    // refused and changes nothing.
    static AccessoryChange tapAccessory(MakeoverLook::Accessories& worn, AccessoryKind kind,
                                        const std::string& picture);

    // --- what a stage shows ---
    // The picture of her hair for the girl whose files carry `fileNumber`: her colour (always of
    // the new cut: "hair/<g>/<k>.png"), else her new cut in her own colour, else empty (her hair
    // as the layout gives it).
    static std::string hairPicture(const MakeoverLook& look, int fileNumber);
    static std::string cutHairPicture(int fileNumber);
    static std::string colouredHairPicture(int fileNumber, int colour);
    // Puts her hair, make-up and clothes of `look` on the skins of the skeleton node `girl`,
    // whichever of them her layout has ("hairBone/hair", the face parts, the clothes' bones).
    // Parts with nothing recorded are left as they are.
    static void dressHair(engine::Node* girl, const MakeoverLook& look, int fileNumber);
    static void dressMakeUp(engine::Node* girl, const MakeoverLook& look);
    static void dressClothes(engine::Node* girl, const MakeoverLook& look);
    // Her accessories: the skin of each kind shows what she wears, and is hidden when she wears
    // none of that kind (a taken-off one goes).
    static void dressAccessories(engine::Node* girl, const MakeoverLook& look);

    // Her hair skin ("centerBone/faceBone/hairBone/hair" below her skeleton node), or none.
    static engine::Sprite* hairOf(engine::Node* girl);
    // The skin of each category below the girl's skeleton node.
    static const char* makeUpSkinPath(int category);
    static const char* clothesSkinPath(int category);
    // The skin of each kind below the girl's skeleton node (none for a kind out of range): hair
    // and head things on her hair bone, over the hair; face things on her face bone.
    static const char* accessorySkinPath(AccessoryKind kind);

private:
    MakeoverLook m_look;
};

} // namespace salon
