// The picture book: every picture the dress-up camera kept (PictureBook.h), newest first, as
// small copies in a grid of six large cells a page; the arrows turn the pages, a tap on a cell
// shows that picture large with arrows to the ones beside it, the grid button goes back to the
// pages; the pictures beside the one shown decode ahead, and one still decoding shows its small
// copy meanwhile. Removing a picture asks the grown-up check first, and so does saving it onto the
// device where the platform can (the web page). An empty book shows a smiling camera.
// The sticker button of the large view opens a tray of stickers: a tap on one puts it on the
// picture (a drag from the tray puts it where the finger lets go), a drag moves a placed one, a tap
// on it steps its size (StickerSheet.h) and a drag onto the tray takes it off. The tick keeps the
// decorated copy as a new picture beside the original (PictureBook::keepDecorated), which is never
// written. Stickers are never lost without a word: closing the tray (the back key) or leaving the
// book with stickers on keeps the copy just as the tick does; a copy that cannot be kept (a full
// disk) leaves the tray open with the stickers where they are, so she can try again.
// The title's book button and the dress-up end popup's open it; home goes back there (the title,
// or a fresh dress-up stage for the same girl, as the popup's replay makes it). Built on the
// stage frame (StageLayer.h, row StageFrames::pictureBook) with the layout "Book.csb".
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/io/Gallery.h"
#include "game/app/PictureBook.h"
#include "engine/render/Texture.h"
#include "game/app/StageLayer.h"
#include "game/app/StickerSheet.h"

namespace engine {
class Node;
class Scene;
class Sprite;
class KeyboardListener;
} // namespace engine

namespace salon {

class GrownUpCheck;

class PictureBookScene : public StageLayer {
public:
    static constexpr const char* kLayoutFile = "Book.csb";
    static constexpr const char* kOpenSound = "sounds/book/open.mp3";
    static constexpr const char* kPageSound = "sounds/book/page.mp3";
    static constexpr const char* kZoomSound = "sounds/book/zoom.mp3";
    static constexpr const char* kRemoveSound = "sounds/book/remove.mp3";
    static constexpr int kCellsPerPage = 6;
    static constexpr const char* kPageDotPicture = "book/dot.png";
    static constexpr const char* kShownPageDotPicture = "book/dotOn.png";
    // The row of page dots between the page arrows.
    static constexpr engine::Vec2 kPageDotsCentre{320, 86};
    static constexpr float kPageDotSpacing = 28;
    // Where the small copy sits in a cell picture, and the box it is fitted into (design points).
    static constexpr engine::Vec2 kThumbnailSpot{102, 163};
    static constexpr engine::Size kThumbnailBox{180, 270};
    // Where the large picture sits in its frame, and its box.
    static constexpr engine::Vec2 kLargeSpot{234, 356};
    static constexpr engine::Size kLargeBox{432, 648};
    // The sticker tray: its button in the large view's row, the tray along the bottom (two rows of
    // stickers and the tick) and the sounds of putting one on and taking one off.
    static constexpr const char* kStickerButtonPicture = "book/stickerButton.png";
    static constexpr const char* kTrayPicture = "book/stickerTray.png";
    static constexpr const char* kStickerDonePicture = "book/stickerDone.png";
    // The tray's title ribbon (in words), where the pages show theirs.
    static constexpr const char* kStickerTitlePicture = "book/stickerTitle.png";
    static constexpr engine::Vec2 kStickerTitleSpot{410, 888};
    static constexpr const char* kStickerSound = "sounds/book/sticker.mp3";
    static constexpr engine::Vec2 kStickerButtonSpot{320, 74};
    static constexpr engine::Vec2 kTraySpot{320, 100};
    static constexpr engine::Vec2 kFirstTraySticker{50, 144};
    static constexpr float kTrayStickerSpacing = 88;
    static constexpr float kTrayRowSpacing = 88;
    static constexpr float kTrayStickerSide = 76;
    static constexpr engine::Vec2 kStickerDoneSpot{588, 100};
    // A finger that moves farther than this (design points) drags rather than taps.
    static constexpr float kStickerDragSlop = 10;

    // The book opened from the title (home goes back to the title) or from the dress-up end
    // popup (home makes a fresh dress-up stage for the same girl).
    static engine::Scene* createFromTitle();
    static engine::Scene* createFromDressUp();

    bool init() override;
    void onEnterTransitionDidFinish() override;

    // --- what a test looks at ---
    const std::vector<engine::Gallery::Entry>& pictures() const { return m_pictures; }
    int page() const { return m_page; }
    int pageCount() const;
    // The picture shown large, or -1 on the pages.
    int shownPicture() const { return m_shown; }
    bool isAskingGrownUp() const { return m_check != nullptr; }
    bool isTrayOpen() const { return m_trayOpen; }
    const StickerSheet& stickers() const { return m_sheet; }
    // The decorated copy is being written.
    bool isKeepingStickers() const { return m_keepingStickers; }

    ~PictureBookScene() override;

private:
    explicit PictureBookScene(SceneFactory home);
    static engine::Scene* sceneWith(SceneFactory home);

    bool onStageTouchBegan(const StageTouch& touch) override;
    void onStageTouchMoved(const StageTouch& touch) override;
    void onStageTouchEnded(const StageTouch& touch) override;
    void beforeLeaving() override;
    // --- stickers ---
    void buildTray();
    void openTray();
    // Closes the tray and takes the stickers off the view (what was kept stays in the book).
    void closeTray();
    // The tick (and the back key): keeps the decorated copy, or just closes an empty tray.
    void finishStickers();
    void stickersKept(const PictureBook::Taken& taken);
    bool stickerTouchBegan(const StageTouch& touch);
    // Where a point of the world is on the large picture, as fractions of it (0..1, y up).
    engine::Vec2 onPicture(engine::Vec2 glPoint) const;
    engine::Rect largeRect() const; // in the frame's space
    void showSticker(std::size_t index);
    void showStickers();
    // Reads the book again (newest first), skipping damaged pictures.
    void readPictures();
    void showPage(int page);
    void showLarge(int index);
    void closeLarge();
    void dropStandIn();
    void swapInLarge();
    void decodeBeside(int index);
    void askToRemove();
    void removeShown();
    // Where the platform can put a picture onto the device (the browser), a grown-up can save the
    // one shown: the grown-up check first, as for removing.
    void askToSave();
    void saveShown();
    static bool shows(const engine::Node* node, engine::Vec2 point);

    std::vector<engine::Gallery::Entry> m_pictures; // newest first
    std::array<engine::Node*, kCellsPerPage> m_cells{};
    std::array<engine::Sprite*, kCellsPerPage> m_thumbnails{};
    std::vector<engine::Sprite*> m_pageDots;
    engine::Node* m_empty = nullptr;
    engine::Node* m_pagePrev = nullptr;
    engine::Node* m_pageNext = nullptr;
    engine::Node* m_viewer = nullptr;
    engine::Node* m_viewerFrame = nullptr;
    engine::Node* m_viewerPrev = nullptr;
    engine::Node* m_viewerNext = nullptr;
    engine::Node* m_viewerGrid = nullptr;
    engine::Node* m_remove = nullptr;
    engine::Node* m_save = nullptr;
    engine::Sprite* m_large = nullptr;
    // The small copy shown large while the picture decodes, and the frames it has been shown.
    static constexpr const char* kStandInKey = "largeStandIn";
    static constexpr int kMostStandInFrames = 30;
    engine::Sprite* m_standIn = nullptr;
    int m_standInFrames = 0;
    // The pictures before and after the one shown, held so that they decode ahead.
    std::array<engine::RefPtr<engine::Texture>, 2> m_beside{};
    GrownUpCheck* m_check = nullptr;
    int m_page = 0;
    int m_shown = -1;
    engine::Node* m_stickerButton = nullptr;
    engine::Node* m_tray = nullptr;
    engine::Node* m_trayPanel = nullptr;
    engine::Node* m_stickerDone = nullptr;
    std::vector<engine::Node*> m_trayStickers;
    engine::Node* m_placedStickers = nullptr;      // in the frame, above the large picture
    std::vector<engine::Sprite*> m_stickerSprites; // one per placed sticker, in the sheet's order
    engine::RefPtr<engine::KeyboardListener> m_keys;
    StickerSheet m_sheet;
    bool m_trayOpen = false;
    bool m_keepingStickers = false;
    // What the finger that went down in the tray holds.
    enum class Held { Nothing, TraySticker, Placed };
    Held m_held = Held::Nothing;
    std::size_t m_heldIndex = 0;
    engine::Vec2 m_downAt;
    bool m_dragged = false;
    // Expired once the scene is gone: a decorated copy kept after leaving only logs.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace salon
