// The dress-up stage, the last of the salon: the chosen girl breathes in a boutique mirror; a
// column of seven category buttons (tops, trousers and skirts, bags, shoes, necklaces, bracelets,
// accessories) opens the sliding item grid, and an item tapped there flies onto her and replaces
// that garment's picture (ItemGrid.h, row ItemGridRows::dressUp, folders of her own). The
// accessories come in three kinds (for her hair, on her head, on her face; AccessoryKind), one of
// each worn at once: a second of a kind takes the place of the first, and a tap on the worn one
// takes it off. With the six garments applied (the accessories never hold it back), the end popup
// comes up: its home button leads to the title, its replay button to a
// fresh dress-up stage, its book button to the picture book. The camera button saves the screen
// without its controls (the end popup's buttons too; its ribbon stays) to "GalleryImageName.png" in the writable folder
// and keeps a copy in the picture book (PictureBook.h); once it is kept, a white flash goes over the stage and the
// picture shrinks away towards the popup's book button. The touch gate stays closed until the engine reports back (and
// the flash is over), success or not, and while the exit dialog is open. Home goes to the character selection. The
// entry runs the interstitial loading step first. Built on the stage frame (StageLayer.h, row StageFrames::dressUp) in
// a scene with a physics world, which the layer closes with an edge box.
#pragma once

#include <memory>
#include <string>

#include "game/app/ItemGrid.h"
#include "game/app/Makeover.h"
#include "game/app/StageLayer.h"

namespace engine {
class Node;
class PhysicsWorld;
class Scene;
class Sprite;
class Timeline;
} // namespace engine

namespace salon {

class GamePlaySceneDressUp : public StageLayer {
public:
    static constexpr const char* kLayoutFile = "DressUp.csb";
    static constexpr const char* kGirlFileSuffix = "_DressUp.csb";
    static constexpr const char* kCapturePicture = "capture.png";
    static constexpr engine::Vec2 kCaptureSpot{584.45f, 790};
    // The finished picture, in the writable folder; every capture rewrites it.
    static constexpr const char* kPictureFile = "GalleryImageName.png";
    static constexpr const char* kIntroSound = "sounds/dressUpstart.mp3";
    static constexpr const char* kPopupSound = "sounds/popup-come.mp3";
    static constexpr const char* kCameraSound = "sounds/camera.mp3";
    static constexpr const char* kShutterChime = "sounds/completion.mp3";
    // "gridIn" 1 s after the fade, "Blink" and the category buttons 1 s later.
    static constexpr float kGridInDelay = 1.0f;
    static constexpr float kBlinkDelay = 1.0f;
    static constexpr int kLayoutZOrder = 0;
    static constexpr int kCaptureZOrder = 1;
    static constexpr const char* kBookButtonPicture = "book/button.png";
    // Between the popup's home and replay buttons, in "gameDone"'s coordinates.
    static constexpr engine::Vec2 kBookButtonSpot{328, 84};
    static constexpr const char* kFlashSound = "sounds/book/flash.mp3";
    static constexpr const char* kFlyingFramePicture = "book/frame.png";
    // The flash over everything (above the black cover), and how the kept picture flies off.
    static constexpr int kFlashZOrder = 40;
    // All of it within 0.45 s, so that the stage answers as soon as before.
    static constexpr float kFlashSeconds = 0.3f;
    static constexpr float kShrinkDelay = 0.05f;
    static constexpr float kShrinkSeconds = 0.35f;
    static constexpr float kShrunkScale = 0.12f;

    // The twelve accessories (DressUp/7/1.png ... 12.png) by kind: for her hair 1-4 and 11, on her
    // head 5-7, on her face 8-10 and 12.
    static constexpr int kAccessoryItems = ItemGridRows::dressUp.pagesOf(ItemGridRows::kAccessoryCategory) *
                                           ItemGridRows::dressUp.itemsPerPage;
    static_assert(kAccessoryItems == 12, "the kinds below name twelve accessories");
    static AccessoryKind kindOfAccessory(int item);

    // A scene with a physics world holding one dress-up layer; none when the layer could not
    // be made. The make-up stage's next button and the end popup's replay lead here.
    static engine::Scene* createScene();
    static GamePlaySceneDressUp* create(engine::PhysicsWorld* world);
    ~GamePlaySceneDressUp() override;

    bool init(engine::PhysicsWorld* world);
    void onEnterTransitionDidFinish() override;

    // The grid's operations, as the stage names them.
    void gridFun() { m_grid.gridFun(); }
    void gridFunOut() { m_grid.gridFunOut(); }
    void updateTexture(int category, const std::string& file, engine::Sprite* target, engine::Vec2 start) {
        m_grid.updateTexture(category, file, target, start);
    }

    // The capture's completion: the controls come back and the gate opens, whatever the
    // outcome; a failure is logged with its reason.
    void onScreenShot(bool succeeded, const std::string& detail);

    const ItemGrid& itemGrid() const { return m_grid; }
    engine::Node* girl() const { return m_girl; }
    engine::Timeline* girlTimeline() const { return m_girlTimeline; }
    engine::Node* endPopup() const { return m_gameDone; }
    engine::Node* popupHomeButton() const { return m_popupHome; }
    engine::Node* replayButton() const { return m_replay; }
    engine::Sprite* bookButton() const { return m_bookButton; }
    engine::Node* mainGrid() const { return m_mainGrid; }
    engine::Sprite* captureButton() const { return m_captureButton; }
    bool popupButtonsEnabled() const { return m_popupHomeEnabled && m_replayEnabled; }
    bool isCapturing() const { return m_capturing; }
    // What she wears of the accessories, by kind (the pictures; empty: none of that kind).
    const MakeoverLook::Accessories& accessories() const { return m_accessories; }
    // The skin of a kind on her, or none.
    engine::Sprite* accessorySkin(AccessoryKind kind) const;

private:
    GamePlaySceneDressUp();
    using StageLayer::init;

    // Capture, home and sound buttons, then the particle systems.
    void LoadButton();
    // The popup's home and replay, the capture button, then the grid.
    bool onStageTouchBegan(const StageTouch& touch) override;
    // The dress-up completion: the end popup comes up and its buttons come alive.
    void showEndPopup();
    // Hides the controls, closes the gate and asks the engine for the picture.
    void takePicture();
    void setControlsVisible(bool visible);
    // The stage after a picture: gate open, controls back.
    void endCapture();
    // The flash and the kept picture flying to the book button; endCapture() when done.
    void showPictureKept(const std::string& picture);
    // The accessories' part of the grid: the skin an item goes to, the tap that takes off the worn
    // one, and the landing that puts one on (in place of the one of its kind).
    ItemGrid::Hooks::Chooser accessoryChooser();
    void keepAccessories();

    ItemGrid m_grid;
    engine::Node* m_girl = nullptr;
    engine::Timeline* m_girlTimeline = nullptr;
    engine::Node* m_gameDone = nullptr;
    engine::Node* m_popupHome = nullptr; // "home1"
    engine::Node* m_replay = nullptr;
    engine::Node* m_mainGrid = nullptr;
    engine::Sprite* m_captureButton = nullptr;
    engine::Sprite* m_bookButton = nullptr; // on the end popup
    bool m_popupHomeEnabled = false;
    bool m_replayEnabled = false;
    bool m_capturing = false;
    std::string m_keptPicture; // the book's copy of the last picture taken
    MakeoverLook::Accessories m_accessories;
    // Held by the layer, watched by a pending capture call-back: a call-back that comes after the
    // layer is gone (the program ending) finds it expired and does nothing.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace salon
