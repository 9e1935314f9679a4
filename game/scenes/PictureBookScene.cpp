// The picture book scene.
#include "game/scenes/PictureBookScene.h"

#include <algorithm>
#include <new>

#include "engine/actions/TimedChain.h"
#include "engine/base/Log.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/input/Events.h"
#include "engine/io/GalleryListing.h"
#include "engine/layout/Timeline.h"
#include "engine/platform/Platform.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "game/app/PictureBook.h"
#include "game/dialogs/GrownUpCheck.h"
#include "game/scenes/GamePlaySceneDressUp.h"
#include "game/scenes/MainMenu.h"
#include "layouts/LayoutNames.h"

namespace salon {
namespace {
namespace names = layouts::Book;

// The empty book's camera starts rocking once the pages have come in.
constexpr float kEmptyIdleDelay = 0.5f;

// The sprite of a picture file of the book, fitted into `box` (design points) at `spot`.
engine::Sprite* pictureIn(engine::Node* parent, const std::filesystem::path& file, engine::Vec2 spot, engine::Size box,
                          int z, const char* name) {
    // Returns null when no sprite can be made from the file. Callers store the result as it is, so
    // a null thumbnail or large picture is an ordinary state that later code has to test for.
    engine::Sprite* sprite = engine::Sprite::create(file.string());
    if (!sprite) return nullptr;
    const engine::Size size = sprite->contentSize();
    // One scale serves both sides, so the picture keeps its shape and the tighter side decides. A
    // picture of 864 by 864 in the large box of 432 by 648 gives ratios 0.5 and 0.75; it is scaled
    // by 0.5 and leaves space above and below. A zero size skips the division.
    if (size.width > 0 && size.height > 0) sprite->setScale(std::min(box.width / size.width, box.height / size.height));
    sprite->setPosition(spot);
    sprite->setName(name);
    parent->addChild(sprite, z);
    return sprite;
}
} // namespace

// The home scene is passed as a factory and not called here, so opening the book does not build
// the title or the dress-up stage.
engine::Scene* PictureBookScene::createFromTitle() { return sceneWith(&MainMenu::createScene); }
engine::Scene* PictureBookScene::createFromDressUp() { return sceneWith(&GamePlaySceneDressUp::createScene); }

engine::Scene* PictureBookScene::sceneWith(SceneFactory home) {
    engine::Scene* scene = engine::Scene::create();
    if (!scene) return nullptr;
    // The nothrow form makes a failed allocation a null pointer, which goes through the same null
    // check as a failed init.
    PictureBookScene* layer = initOrDiscard(new (std::nothrow) PictureBookScene(home));
    if (!layer) {
        engine::logTagged(engine::LogLevel::Warning, "game", "the picture book could not be made");
        return nullptr;
    }
    scene->addChild(layer);
    return scene;
}

PictureBookScene::PictureBookScene(SceneFactory home)
    : StageLayer(StageFrames::pictureBook, {.home = home, .next = nullptr}) {}

int PictureBookScene::pageCount() const {
    // Rounds up: 6 pictures give 11 / 6 = 1 page and 7 give 12 / 6 = 2. An empty book would give 0
    // and is raised to 1, so that the clamp in showPage always has a valid range.
    return std::max(1, (static_cast<int>(m_pictures.size()) + kCellsPerPage - 1) / kCellsPerPage);
}

bool PictureBookScene::init() {
    if (!initFrame()) return false;
    setName("pictureBook");
    engine::Node* root = loadLayout(kLayoutFile);
    // A layout that fails to load still counts as success: the scene opens with its frame, no
    // pictures are read, and the node pointers stay null. This is one reason why the methods below
    // test their nodes before using them.
    if (!root) return true;
    // The timeline is held on its start frame until onEnterTransitionDidFinish plays the pages
    // coming in.
    if (mainTimeline()) mainTimeline()->gotoFrameAndPause(names::frame::start);
    const char* cellNames[kCellsPerPage] = {names::node::cell0, names::node::cell1, names::node::cell2,
                                            names::node::cell3, names::node::cell4, names::node::cell5};
    for (int i = 0; i < kCellsPerPage; ++i) m_cells[static_cast<std::size_t>(i)] = root->getChildByName(cellNames[i]);
    m_empty = root->getChildByName(names::node::empty);
    m_pagePrev = root->getChildByName(names::node::pagePrev);
    m_pageNext = root->getChildByName(names::node::pageNext);
    m_viewer = root->getChildByName(names::node::viewer);
    if (m_viewer) {
        m_viewerFrame = m_viewer->getChildByName(names::node::viewerFrame);
        m_viewerPrev = m_viewer->getChildByName(names::node::viewerPrev);
        m_viewerNext = m_viewer->getChildByName(names::node::viewerNext);
        m_viewerGrid = m_viewer->getChildByName(names::node::viewerGrid);
        m_remove = m_viewer->getChildByName(names::node::remove);
        m_save = m_viewer->getChildByName(names::node::save);
        // Whether saving is possible is a matter of the platform. closeTray asks the same question
        // when it brings the buttons back, so the two places must agree.
        if (m_save) m_save->setVisible(engine::Platform::canSavePictures());
        // Needs m_viewer and m_viewerFrame to be set already: the tray is hung in the first, the
        // placed stickers in the second.
        buildTray();
        m_viewer->setVisible(false);
    }
    // The list has to be read before showPage, which decides from its size which cells, dots and
    // arrows are visible.
    readPictures();
    showPage(0);
    return true;
}

void PictureBookScene::onEnterTransitionDidFinish() {
    playEffect(kOpenSound, false);
    if (mainTimeline()) mainTimeline()->play(names::anim::bookIn, false);
    if (m_pictures.empty()) {
        engine::TimedChain::run(this, {
                                          {kEmptyIdleDelay,
                                           [this] {
                                               // Tested again when the delay is over, not when the
                                               // chain is started, so the idle animation does not
                                               // replace that of a picture being shown large.
                                               if (mainTimeline() && m_shown < 0)
                                                   mainTimeline()->play(names::anim::emptyIdle, true);
                                           }},
                                      });
    }
}

void PictureBookScene::readPictures() {
    std::vector<std::string> skipped;
    // Listed ahead (at launch, after each picture kept) where nothing changed since.
    m_pictures = engine::GalleryListing::instance().take(PictureBook::gallery(), &skipped);
    // Index 0 is the newest picture from here on. The grid, the viewer's arrows and the fallback
    // in stickersKept count on this order.
    std::reverse(m_pictures.begin(), m_pictures.end());
    engine::log("the picture book holds %d pictures (%d left out)", static_cast<int>(m_pictures.size()),
                static_cast<int>(skipped.size()));
}

void PictureBookScene::showPage(int page) {
    // Callers may ask for a page that is no longer there, as closeLarge can after pictures were
    // dropped from the list; the clamp leads them to the last page that exists.
    m_page = std::clamp(page, 0, pageCount() - 1);
    // The old sprites go before the purge below, since a texture still used by a sprite would not
    // be released. The pointers are cleared because the array does not own the sprites.
    for (engine::Sprite*& thumbnail : m_thumbnails) {
        if (thumbnail) thumbnail->removeFromParent();
        thumbnail = nullptr;
    }
    // Only this page's small copies are held; the ones of the page before go now.
    engine::TextureCache::instance().purgeUnused();
    for (int i = 0; i < kCellsPerPage; ++i) {
        engine::Node* cell = m_cells[static_cast<std::size_t>(i)];
        if (!cell) continue;
        // Cell 2 of page 1 is picture 1 * 6 + 2 = 8. In a book of 8 pictures, page 1 fills cells 0
        // and 1 with pictures 6 and 7 and hides the other four.
        const std::size_t index = static_cast<std::size_t>(m_page * kCellsPerPage + i);
        cell->setVisible(index < m_pictures.size());
        if (index >= m_pictures.size()) continue;
        const engine::Gallery::Entry& entry = m_pictures[index];
        // A picture whose small copy is missing or damaged shows the picture itself.
        const std::filesystem::path& file = entry.thumbnail.empty() ? entry.picture : entry.thumbnail;
        m_thumbnails[static_cast<std::size_t>(i)] = pictureIn(cell, file, kThumbnailSpot, kThumbnailBox, 1,
                                                              "thumbnail");
    }
    if (m_empty) m_empty->setVisible(m_pictures.empty());
    // One dot a page when there is more than one, the shown page's filled.
    for (engine::Sprite* dot : m_pageDots) dot->removeFromParent();
    m_pageDots.clear();
    // An empty book counts as no pages here, although pageCount answers 1. Either way the loop
    // makes no dots for fewer than two pages.
    const int pages = m_pictures.empty() ? 0 : pageCount();
    for (int p = 0; pages > 1 && p < pages; ++p) {
        engine::Sprite* dot = engine::Sprite::create(p == m_page ? kShownPageDotPicture : kPageDotPicture);
        if (!dot) continue;
        // The row is centred on kPageDotsCentre whatever its length: with 3 pages the dots stand
        // at x 292, 320 and 348, with 2 pages at 306 and 334.
        dot->setPosition(
            {kPageDotsCentre.x + (static_cast<float>(p) - static_cast<float>(pages - 1) / 2) * kPageDotSpacing,
             kPageDotsCentre.y});
        dot->setName(p == m_page ? "pageDotShown" : "pageDot");
        if (layout()) layout()->addChild(dot, 3);
        m_pageDots.push_back(dot);
    }
    // Hiding an arrow also turns it off, because shows() ignores hidden nodes. That is what keeps
    // the page taps within the book.
    if (m_pagePrev) m_pagePrev->setVisible(m_page > 0);
    if (m_pageNext) m_pageNext->setVisible(m_page + 1 < pageCount());
}

void PictureBookScene::showLarge(int index) {
    // An index outside the list is ignored and leaves the view as it was.
    if (index < 0 || index >= static_cast<int>(m_pictures.size()) || !m_viewer) return;
    // The whole file is checked before the picture is drawn: a damaged one is skipped, not shown.
    std::string reason;
    const engine::Gallery::Entry entry = m_pictures[static_cast<std::size_t>(index)];
    if (!engine::Gallery::isWholePng(entry.picture, true, reason)) {
        engine::logTagged(engine::LogLevel::Warning, "gallery", "%s is left out: %s", entry.name.c_str(),
                          reason.c_str());
        // The damaged picture leaves the list in memory, while its file is not touched here. The
        // call below then tries the same index, which now holds the next older picture, or the
        // last one: with 4 pictures and index 3 damaged, 3 remain and index 2 is tried. Each round
        // shortens the list, so the recursion ends.
        m_pictures.erase(m_pictures.begin() + index);
        if (m_pictures.empty()) {
            closeLarge();
            return;
        }
        showLarge(std::min(index, static_cast<int>(m_pictures.size()) - 1));
        return;
    }
    // Stickers belong to the picture they were put on, so the tray is closed and its sheet emptied
    // before another picture comes up. m_shown still names the old picture at this point; the
    // arrows closeTray sets from it are set again below.
    closeTray();
    if (m_large) m_large->removeFromParent();
    m_large = nullptr;
    dropStandIn();
    engine::TextureCache::instance().purgeUnused();
    if (m_viewerFrame) m_large = pictureIn(m_viewerFrame, entry.picture, kLargeSpot, kLargeBox, 1, "largePicture");
    // A picture still being decoded (on another thread) is shown by its small copy meanwhile,
    // scaled into the same box, and takes its place once it is decoded: no frame waits for it.
    engine::Texture* texture = m_large ? m_large->texture() : nullptr;
    // Without a small copy there is nothing to stand in, and the large sprite simply stays visible
    // while it decodes.
    if (texture && !engine::TextureCache::isDecoded(*texture) && !entry.thumbnail.empty()) {
        m_standIn = pictureIn(m_viewerFrame, entry.thumbnail, kLargeSpot, kLargeBox, 1, "largeStandIn");
        if (m_standIn) {
            m_large->setVisible(false);
            m_standInFrames = 0;
            // An interval of 0 runs swapInLarge every frame. The key is the one dropStandIn uses
            // to stop it.
            schedule([this](float) { swapInLarge(); }, 0, kStandInKey);
        }
    }
    // From now on onStageTouchBegan sends touches to the large view instead of the pages.
    m_shown = index;
    decodeBeside(index);
    m_viewer->setVisible(true);
    if (m_viewerPrev) m_viewerPrev->setVisible(index > 0);
    if (m_viewerNext) m_viewerNext->setVisible(index + 1 < static_cast<int>(m_pictures.size()));
    if (m_stickerButton) m_stickerButton->setVisible(true);
    if (mainTimeline()) mainTimeline()->play(names::anim::viewerIn, false);
}

void PictureBookScene::dropStandIn() {
    unschedule(kStandInKey);
    if (m_standIn) m_standIn->removeFromParent();
    m_standIn = nullptr;
}

void PictureBookScene::swapInLarge() {
    // Counted before the test, so on the 30th call 30 < 30 is false and the large picture is shown
    // even if it is not reported as decoded.
    ++m_standInFrames;
    if (!m_large) {
        dropStandIn();
        return;
    }
    // Never longer than about a second, even if the decoding never reports done.
    engine::Texture* texture = m_large->texture();
    if (texture && !engine::TextureCache::isDecoded(*texture) && m_standInFrames < kMostStandInFrames) return;
    m_large->setVisible(true);
    dropStandIn();
}

// The pictures beside the one shown start decoding now, so that the arrows show them at once.
// Only a file whose header is a PNG's: the cache would report anything else as a broken asset,
// and the viewer skips a damaged picture when it comes to it.
void PictureBookScene::decodeBeside(int index) {
    for (std::size_t side = 0; side < m_beside.size(); ++side) {
        // Slot 0 is the picture before, slot 1 the one after: for index 4 these are 3 and 5.
        const int at = index + (side == 0 ? -1 : 1);
        // Emptied first, so that at either end of the book, or beside a file that is no PNG, the
        // slot does not keep a texture from an earlier position.
        m_beside[side] = nullptr;
        if (at < 0 || at >= static_cast<int>(m_pictures.size())) continue;
        const std::filesystem::path& file = m_pictures[static_cast<std::size_t>(at)].picture;
        std::uint32_t width = 0, height = 0;
        // This reads the size from the header, a lighter test than the whole-file check showLarge
        // makes when the picture's turn comes.
        if (!engine::readPngSize(file, width, height)) continue;
        m_beside[side] = engine::TextureCache::instance().get(file.string());
    }
}

void PictureBookScene::closeLarge() {
    // Must run while m_shown is still set: closeTray brings back the grid, remove and save buttons
    // only for a shown picture, and showLarge does not turn those three on itself.
    closeTray();
    if (m_large) m_large->removeFromParent();
    m_large = nullptr;
    dropStandIn();
    // Let go before showPage, whose purge can then free the large neighbours as well.
    for (auto& beside : m_beside) beside = nullptr;
    if (m_viewer) m_viewer->setVisible(false);
    // Remembered because m_shown is reset before the page is chosen. Picture 13 leads back to page
    // 13 / 6 = 2.
    const int shown = m_shown;
    m_shown = -1;
    // Back on the page that holds the picture last shown.
    showPage(shown >= 0 ? shown / kCellsPerPage : m_page);
    if (m_pictures.empty() && mainTimeline()) mainTimeline()->play(names::anim::emptyIdle, true);
}

void PictureBookScene::askToRemove() {
    // One check at a time: while m_check is set, a second one is not opened and onStageTouchBegan
    // turns touches away.
    if (m_check || m_shown < 0) return;
    m_check = GrownUpCheck::create(
        this,
        [this](GrownUpCheck::Outcome outcome) {
            // Cleared on every outcome, passed or not; otherwise the book would go on refusing
            // touches.
            m_check = nullptr;
            if (outcome == GrownUpCheck::Outcome::Passed) removeShown();
        },
        GrownUpCheck::kRemovePanelPicture);
    if (m_check) addChild(m_check, GrownUpCheck::kZOrder);
}

void PictureBookScene::removeShown() {
    // The removal runs later, from the check's callback, so the shown index is tested again here.
    if (m_shown < 0 || m_shown >= static_cast<int>(m_pictures.size())) return;
    const std::string name = m_pictures[static_cast<std::size_t>(m_shown)].name;
    engine::Gallery book = PictureBook::gallery();
    std::string reason;
    // The file goes first and the view follows. If the gallery refuses, the method returns with
    // the picture still shown and the list unchanged.
    if (!book.remove(name, reason)) {
        engine::logTagged(engine::LogLevel::Warning, "gallery", "%s is not removed: %s", name.c_str(), reason.c_str());
        return;
    }
    engine::log("%s is removed from the picture book", name.c_str());
    playEffect(kRemoveSound, false);
    // The list is read again below, so the old position is kept as a number. Removing picture 1 of
    // 5 shows the new picture 1, the next older; removing picture 4 leaves 4 pictures, and min(4,
    // 3) shows picture 3.
    const int shown = m_shown;
    if (m_large) m_large->removeFromParent();
    m_large = nullptr;
    dropStandIn();
    readPictures();
    if (m_pictures.empty()) {
        closeLarge();
        return;
    }
    // The picture that took its place (or the one before, when the last went).
    showLarge(std::min(shown, static_cast<int>(m_pictures.size()) - 1));
}

void PictureBookScene::askToSave() {
    // The same gate as for removing, sharing m_check, so the two questions cannot be open
    // together.
    if (m_check || m_shown < 0) return;
    m_check = GrownUpCheck::create(this, [this](GrownUpCheck::Outcome outcome) {
        m_check = nullptr;
        if (outcome == GrownUpCheck::Outcome::Passed) saveShown();
    });
    if (m_check) addChild(m_check, GrownUpCheck::kZOrder);
}

void PictureBookScene::saveShown() {
    if (m_shown < 0 || m_shown >= static_cast<int>(m_pictures.size())) return;
    const engine::Gallery::Entry& entry = m_pictures[static_cast<std::size_t>(m_shown)];
    // Saving changes neither the list nor the view, so nothing is read or drawn again afterwards.
    if (engine::Platform::savePicture(entry.picture.string(), entry.name)) {
        engine::log("%s is saved onto the device", entry.name.c_str());
        playEffect(kZoomSound, false);
    } else {
        engine::logTagged(engine::LogLevel::Warning, "gallery", "%s could not be saved onto the device",
                          entry.name.c_str());
    }
}

bool PictureBookScene::shows(const engine::Node* node, engine::Vec2 point) {
    // A null node counts as not shown and is never passed to hits(). Since hidden nodes do not
    // answer either, setVisible serves throughout this scene as the switch that turns a button on
    // or off.
    return node && node->isVisible() && hits(node, point);
}

bool PictureBookScene::onStageTouchBegan(const StageTouch& touch) {
    // Returns false while the scene is leaving or the grown-up check is up; every other path
    // returns true, even if the finger hit nothing.
    if (isLeaving() || m_check) return false;
    const engine::Vec2 point = touch.point;
    // A new touch starts with nothing held, so that a gesture that never got its end cannot carry
    // on under this finger.
    m_held = Held::Nothing;
    // The open tray comes before the viewer's own buttons, since the viewer is showing a picture
    // in both cases.
    if (m_shown >= 0 && m_trayOpen) return stickerTouchBegan(touch);
    if (m_shown >= 0) {
        if (shows(m_stickerButton, point)) {
            openTray();
        } else if (shows(m_viewerPrev, point)) {
            playEffect(kPageSound, false);
            // The arrow is visible only when there is a picture on that side, and showLarge tests
            // the range once more.
            showLarge(m_shown - 1);
        } else if (shows(m_viewerNext, point)) {
            playEffect(kPageSound, false);
            showLarge(m_shown + 1);
        } else if (shows(m_remove, point)) {
            askToRemove();
        } else if (shows(m_save, point)) {
            askToSave();
        } else if (shows(m_viewerGrid, point) ||
                   (m_large && hits(m_large, m_viewerFrame->convertToNodeSpace(touch.glPoint)))) {
            // Reached by the grid button or by a tap on the large picture itself. That picture is
            // a child of the frame, so its test takes the point in the frame's space; m_large is
            // set only when the frame exists, so m_viewerFrame is not null there.
            closeLarge();
        }
        return true;
    }
    if (shows(m_pagePrev, point)) {
        playEffect(kPageSound, false);
        showPage(m_page - 1);
        return true;
    }
    if (shows(m_pageNext, point)) {
        playEffect(kPageSound, false);
        showPage(m_page + 1);
        return true;
    }
    for (int i = 0; i < kCellsPerPage; ++i) {
        if (shows(m_cells[static_cast<std::size_t>(i)], point)) {
            playEffect(kZoomSound, false);
            // Cells without a picture are hidden and cannot be hit, so the index lies within the
            // list: page 2, cell 3 is picture 15.
            showLarge(m_page * kCellsPerPage + i);
            break;
        }
    }
    return true;
}

PictureBookScene::~PictureBookScene() {
    // The listener's callback holds a plain pointer to this scene, so it must not stay registered
    // after the scene is gone. m_keys is null if buildTray never got as far as making it.
    if (m_keys && m_keys->isRegistered()) engine::Director::instance().eventDispatcher().removeListener(m_keys.get());
}

// --- stickers ---

void PictureBookScene::buildTray() {
    m_stickerButton = engine::Sprite::create(kStickerButtonPicture);
    if (m_stickerButton) {
        m_stickerButton->setPosition(kStickerButtonSpot);
        m_stickerButton->setName("stickerButton");
        m_viewer->addChild(m_stickerButton, 2);
    }
    m_tray = engine::Node::create();
    // Without a tray node the rest is left out, key listener included; openTray then does nothing,
    // as it needs m_tray.
    if (!m_tray) return;
    m_tray->setName("stickerTray");
    m_viewer->addChild(m_tray, 8);
    m_trayPanel = engine::Sprite::create(kTrayPicture);
    if (m_trayPanel) {
        m_trayPanel->setPosition(kTraySpot);
        m_trayPanel->setName("stickerTrayPanel");
        m_tray->addChild(m_trayPanel, 0);
    }
    // Rounded up, so that with an odd number of stickers the upper row takes the extra one: 13
    // would be laid out as 7 and 6.
    const std::size_t perRow = (StickerSheet::kPictures.size() + 1) / 2;
    for (std::size_t i = 0; i < StickerSheet::kPictures.size(); ++i) {
        engine::Sprite* sticker = engine::Sprite::create(StickerSheet::kPictures[i]);
        if (!sticker) continue;
        const engine::Size size = sticker->contentSize();
        // The longer side becomes 76, so wide and tall stickers take up the same square: one of
        // 152 by 100 is scaled by 0.5.
        if (size.width > 0 && size.height > 0) sticker->setScale(kTrayStickerSide / std::max(size.width, size.height));
        // Fills the upper row from the left, then the lower one. With 7 a row, sticker 8 is in
        // column 1 of row 1, at x 50 + 88 = 138 and y 144 - 88 = 56.
        sticker->setPosition({kFirstTraySticker.x + static_cast<float>(i % perRow) * kTrayStickerSpacing,
                              kFirstTraySticker.y - static_cast<float>(i / perRow) * kTrayRowSpacing});
        sticker->setName("traySticker");
        // The tag is the index into kPictures, read back when a finger picks the sticker up. The
        // position in m_trayStickers would not do, because a picture that fails to load is skipped
        // and shifts the ones after it.
        sticker->setTag(static_cast<int>(i));
        m_tray->addChild(sticker, 1);
        m_trayStickers.push_back(sticker);
    }
    if (engine::Sprite* title = engine::Sprite::create(kStickerTitlePicture)) {
        title->setPosition(kStickerTitleSpot);
        title->setName("stickerTitle");
        m_tray->addChild(title, 1);
    }
    m_stickerDone = engine::Sprite::create(kStickerDonePicture);
    if (m_stickerDone) {
        m_stickerDone->setPosition(kStickerDoneSpot);
        m_stickerDone->setName("stickerDone");
        m_tray->addChild(m_stickerDone, 1);
    }
    m_tray->setVisible(false);
    if (m_viewerFrame) {
        // Hung in the frame above the large picture, so that stickers can be placed straight in
        // the coordinates largeRect gives.
        m_placedStickers = engine::Node::create();
        if (m_placedStickers) {
            m_placedStickers->setName("placedStickers");
            m_viewerFrame->addChild(m_placedStickers, 2);
        }
    }
    // The back key closes an open tray before the exit dialog hears of it.
    m_keys = engine::KeyboardListener::create();
    m_keys->onKeyReleased = [this](engine::KeyCode key, engine::Event* event) {
        // With the tray closed the key is left alone and its event travels on to the other
        // listeners.
        if (key != engine::KeyCode::Back || !m_trayOpen || isLeaving()) return;
        if (event) event->stopPropagation();
        finishStickers();
    };
    engine::Director::instance().eventDispatcher().addListenerWithSceneGraphPriority(m_keys.get(), this);
}

void PictureBookScene::openTray() {
    if (!m_tray || m_trayOpen || m_shown < 0) return;
    m_trayOpen = true;
    // Each opening starts from an empty sheet; showStickers then clears sprites that have no entry
    // in it.
    m_sheet.clear();
    showStickers();
    playEffect(kZoomSound, false);
    m_tray->setVisible(true);
    // While she decorates, nothing else of the view answers: only the tray, the picture and home.
    for (engine::Node* node : {m_viewerPrev, m_viewerNext, m_viewerGrid, m_remove, m_save, m_stickerButton})
        if (node) node->setVisible(false);
    engine::log("the sticker tray is open on %s", m_pictures[static_cast<std::size_t>(m_shown)].name.c_str());
}

void PictureBookScene::closeTray() {
    // Also called by showLarge and closeLarge when no tray is open. The old state is remembered so
    // that the viewer's buttons are brought back only if openTray had hidden them.
    const bool wasOpen = m_trayOpen;
    m_trayOpen = false;
    m_held = Held::Nothing;
    // Emptied before showStickers, which draws whatever the sheet holds, here nothing. The
    // stickers are not kept by this method; finishStickers or beforeLeaving does that beforehand.
    m_sheet.clear();
    showStickers();
    if (m_tray) m_tray->setVisible(false);
    if (!wasOpen || m_shown < 0) return;
    if (m_viewerPrev) m_viewerPrev->setVisible(m_shown > 0);
    if (m_viewerNext) m_viewerNext->setVisible(m_shown + 1 < static_cast<int>(m_pictures.size()));
    if (m_viewerGrid) m_viewerGrid->setVisible(true);
    if (m_remove) m_remove->setVisible(true);
    if (m_save) m_save->setVisible(engine::Platform::canSavePictures());
    if (m_stickerButton) m_stickerButton->setVisible(true);
}

void PictureBookScene::finishStickers() {
    // A second tick or back key while the copy is being written is ignored, so one decoration does
    // not end up as two copies.
    if (!m_trayOpen || m_keepingStickers) return;
    if (m_sheet.empty() || m_shown < 0 || m_shown >= static_cast<int>(m_pictures.size())) {
        closeTray();
        return;
    }
    // Set before the keeping starts, so that stickersKept is the one to clear it, however early
    // the answer comes. Until then stickerTouchBegan swallows touches.
    m_keepingStickers = true;
    // A finger still on a sticker lets go of it here, so the sheet does not change under the copy
    // being made.
    m_held = Held::Nothing;
    const std::string original = m_pictures[static_cast<std::size_t>(m_shown)].name;
    engine::log("the stickers on %s are being kept (%d)", original.c_str(), static_cast<int>(m_sheet.placed().size()));
    // The scene holds the one shared owner of m_alive, so the weak pointer expires with the scene.
    // The callback captures its own copy and tests it before touching any member through this.
    std::weak_ptr<int> alive = m_alive;
    PictureBook::keepDecorated(m_pictures[static_cast<std::size_t>(m_shown)].picture, m_sheet,
                               [this, alive](const PictureBook::Taken& taken) {
                                   if (alive.expired()) return;
                                   stickersKept(taken);
                               });
}

void PictureBookScene::stickersKept(const PictureBook::Taken& taken) {
    // Cleared on failure too, as otherwise the open tray would answer no more touches.
    m_keepingStickers = false;
    // Nothing in the book changed on a failure (logged by the keeping): the stickers stay on so that
    // she can try again.
    if (!taken.ok) return;
    // Reduced to the file name, since that is what the entries of the newly read list are compared
    // by.
    const std::string name = std::filesystem::path(taken.kept).filename().string();
    playEffect(kOpenSound, false);
    closeTray();
    readPictures();
    // The new picture is shown large: the newest, beside the one she decorated.
    int index = 0;
    // The list was just read again, so the copy is looked up by name. If no entry matches, index
    // stays 0 and the newest picture is shown.
    for (std::size_t i = 0; i < m_pictures.size(); ++i)
        if (m_pictures[i].name == name) index = static_cast<int>(i);
    if (m_pictures.empty()) closeLarge();
    else showLarge(index);
}

// Does nothing when a copy is already being written, because finishStickers has started that one,
// or when no sticker is on.
void PictureBookScene::beforeLeaving() {
    // Leaving with stickers on keeps the decorated copy: a finished picture is never lost, and
    // the original stays as it was whatever she does. The copy is written after the book is gone.
    if (m_trayOpen && !m_keepingStickers && !m_sheet.empty() && m_shown >= 0 &&
        m_shown < static_cast<int>(m_pictures.size())) {
        const std::string original = m_pictures[static_cast<std::size_t>(m_shown)].name;
        engine::log("the stickers on %s are kept on leaving the book", original.c_str());
        // No callback is passed, as there will be no view left to update.
        PictureBook::keepDecorated(m_pictures[static_cast<std::size_t>(m_shown)].picture, m_sheet, nullptr);
        // With the sheet empty, a second call would not keep the same stickers again.
        m_sheet.clear();
    }
}

engine::Rect PictureBookScene::largeRect() const {
    // Without a large picture the whole box stands in for it: 234 - 216 = 18 and 356 - 324 = 32,
    // at 432 by 648.
    if (!m_large)
        return {kLargeSpot.x - kLargeBox.width / 2, kLargeSpot.y - kLargeBox.height / 2, kLargeBox.width,
                kLargeBox.height};
    // The picture sits with its centre on kLargeSpot and may be smaller than the box. One of 864
    // by 864 is drawn 432 by 432, so its corner is at 18, 140; measuring from the box would put
    // stickers beside their fingers.
    const engine::Size size = m_large->contentSize();
    const float width = size.width * m_large->scaleX(), height = size.height * m_large->scaleY();
    return {kLargeSpot.x - width / 2, kLargeSpot.y - height / 2, width, height};
}

engine::Vec2 PictureBookScene::onPicture(engine::Vec2 glPoint) const {
    if (!m_viewerFrame) return {};
    const engine::Vec2 local = m_viewerFrame->convertToNodeSpace(glPoint);
    const engine::Rect rect = largeRect();
    if (rect.size.width <= 0 || rect.size.height <= 0) return {};
    // For a picture filling the box, the frame point 126, 356 becomes (126 - 18) / 432 = 0.25 and
    // (356 - 32) / 648 = 0.5. Nothing is clamped here: a finger outside the picture gives values
    // below 0 or above 1.
    return {(local.x - rect.origin.x) / rect.size.width, (local.y - rect.origin.y) / rect.size.height};
}

void PictureBookScene::showSticker(std::size_t index) {
    // Sprites and sheet entries share their index, and both lists are tested because they can
    // differ in length while showStickers is building.
    if (index >= m_stickerSprites.size() || index >= m_sheet.placed().size()) return;
    const StickerSheet::Placed& placed = m_sheet.placed()[index];
    engine::Sprite* sprite = m_stickerSprites[index];
    const engine::Rect rect = largeRect();
    const float width = sprite->contentSize().width;
    // The sheet gives the width as a fraction of the picture's: 0.25 of 432 is 108, so a sprite
    // 216 wide is scaled by 0.5. The position below turns fractions back into frame points, the
    // reverse of onPicture.
    if (width > 0) sprite->setScale(StickerSheet::widthOf(placed) * rect.size.width / width);
    sprite->setPosition(
        {rect.origin.x + placed.at.x * rect.size.width, rect.origin.y + placed.at.y * rect.size.height});
    sprite->setTag(static_cast<int>(index));
}

void PictureBookScene::showStickers() {
    // All sprites are rebuilt from the sheet, since putting on or taking off a sticker can shift
    // the indexes. Moving or resizing one needs showSticker alone.
    for (engine::Sprite* sprite : m_stickerSprites) sprite->removeFromParent();
    m_stickerSprites.clear();
    if (!m_placedStickers) return;
    for (std::size_t i = 0; i < m_sheet.placed().size(); ++i) {
        engine::Sprite* sprite = engine::Sprite::create(
            StickerSheet::kPictures[static_cast<std::size_t>(m_sheet.placed()[i].sticker)]);
        if (!sprite) {
            // A sticker that cannot be drawn is not kept either: what she sees is what is kept.
            m_sheet.remove(i);
            return showStickers();
        }
        sprite->setName("sticker");
        // The index is also the drawing order: a sticker later in the sheet lies on top.
        m_placedStickers->addChild(sprite, static_cast<int>(i));
        m_stickerSprites.push_back(sprite);
        showSticker(i);
    }
}

bool PictureBookScene::stickerTouchBegan(const StageTouch& touch) {
    if (m_keepingStickers) return true;
    const engine::Vec2 point = touch.point;
    // The drag distance is measured from this spot for as long as the finger stays down.
    m_downAt = point;
    m_dragged = false;
    if (shows(m_stickerDone, point)) {
        finishStickers();
        return true;
    }
    for (engine::Node* sticker : m_trayStickers) {
        if (shows(sticker, point)) {
            m_held = Held::TraySticker;
            // While a tray sticker is held, m_heldIndex is a number in kPictures; while a placed
            // one is held, it is a position in the sheet. m_held tells which, so the two must
            // change together.
            m_heldIndex = static_cast<std::size_t>(sticker->tag());
            return true;
        }
    }
    // The panel takes touches between its stickers, so a placed sticker lying behind it is not
    // picked up by accident.
    if (shows(m_trayPanel, point)) return true;
    const engine::Rect rect = largeRect();
    // Height over width, 1.5 for 432 by 648. Positions are fractions of each side, so equal
    // fractions across and up are different distances, and the hit test needs the ratio to compare
    // them.
    const float aspect = rect.size.width > 0 ? rect.size.height / rect.size.width : 1;
    if (const auto index = m_sheet.stickerAt(onPicture(touch.glPoint), aspect)) {
        m_held = Held::Placed;
        m_heldIndex = *index;
    }
    return true;
}

void PictureBookScene::onStageTouchMoved(const StageTouch& touch) {
    if (!m_trayOpen || m_held == Held::Nothing) return;
    const engine::Vec2 point = touch.point;
    if (!m_dragged) {
        const float dx = point.x - m_downAt.x, dy = point.y - m_downAt.y;
        // Compares squares and so needs no root. A move of 6, 8 gives 100, which is not over 10 *
        // 10 and is still a tap; 7, 8 gives 113 and is a drag. Once m_dragged is set, coming back
        // to the start does not undo it.
        if (dx * dx + dy * dy <= kStickerDragSlop * kStickerDragSlop) return;
        m_dragged = true;
    }
    if (m_held == Held::TraySticker) {
        // Dragged out of the tray: the sticker is on the picture under her finger from now on.
        const auto index = m_sheet.put(static_cast<int>(m_heldIndex), onPicture(touch.glPoint));
        // The sheet did not take the sticker. Letting go of it here keeps every further move from
        // trying again.
        if (!index) {
            m_held = Held::Nothing;
            return;
        }
        playEffect(kStickerSound, false);
        showStickers();
        // The gesture goes on as the drag of a placed sticker, with m_heldIndex now a position in
        // the sheet. As m_dragged is set, lifting the finger does not step the size, and dropping
        // it back on the tray takes it off.
        m_held = Held::Placed;
        m_heldIndex = *index;
        return;
    }
    m_sheet.move(m_heldIndex, onPicture(touch.glPoint));
    showSticker(m_heldIndex);
}

void PictureBookScene::onStageTouchEnded(const StageTouch& touch) {
    if (!m_trayOpen || m_held == Held::Nothing) return;
    // Copied first, so that m_held is already clear on every way out of this method.
    const Held held = m_held;
    m_held = Held::Nothing;
    if (held == Held::TraySticker) {
        // A tap on the tray: a sticker near the picture's middle, each new one a little aside so
        // that they do not hide each other.
        const int n = static_cast<int>(m_sheet.placed().size());
        // Five places across, then a higher row, three rows in all: sticker 0 goes to 0.26, 0.45,
        // sticker 2 to 0.5, 0.45 and sticker 7 to 0.5, 0.55. After 15 the places repeat.
        const engine::Vec2 at{0.5f + 0.12f * static_cast<float>(n % 5 - 2),
                              0.55f + 0.1f * static_cast<float>((n / 5) % 3 - 1)};
        if (m_sheet.put(static_cast<int>(m_heldIndex), at)) {
            playEffect(kStickerSound, false);
            showStickers();
        }
        return;
    }
    // A finger that stayed within the slop was a tap, which changes the size and leaves the
    // sticker where it is.
    if (!m_dragged) {
        m_sheet.stepSize(m_heldIndex);
        playEffect(kPageSound, false);
        showSticker(m_heldIndex);
        return;
    }
    if (shows(m_trayPanel, touch.point)) {
        // Dropped onto the tray: taken off.
        m_sheet.remove(m_heldIndex);
        playEffect(kRemoveSound, false);
        showStickers();
    }
}

} // namespace salon
