// Taking and keeping the dress-up camera's pictures.
#include "game/app/PictureBook.h"

#include <memory>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/io/GalleryListing.h"
#include "engine/render/Capture.h"
#include "engine/render/RenderList.h"
#include "engine/scene/Sprite.h"
#include "game/app/StickerSheet.h"

namespace salon {

engine::Gallery PictureBook::gallery() {
    const std::filesystem::path writable = engine::FileUtils::instance().writableFolder();
    return engine::Gallery(writable / kFolder, writable / kLatestPicture, kCapacity);
}

std::size_t PictureBook::recover() {
    engine::Gallery book = gallery();
    const std::size_t kept = book.recover();
    // The book's files are checked off the main thread from now on, long before it opens.
    engine::GalleryListing::instance().listAhead(book);
    return kept;
}

PictureBook::OnDisk PictureBook::keepOnDisk(engine::Gallery& book, const engine::Gallery::Staged& staged) {
    OnDisk done;
    done.ran = true;
    // A picture reported written may still be cut short (a disk that filled up under the
    // encoder): it is not kept, and the latest file stays the newest kept picture.
    done.whole = engine::Gallery::isWholePng(staged.picture, true, done.damage);
    if (done.whole) done.kept = book.keep(staged.picture, staged.thumbnail);
    return done;
}

PictureBook::Taken PictureBook::reportKept(const engine::Gallery& book, const engine::Gallery::Staged& staged,
                                           bool written, const std::string& detail, const OnDisk& onDisk) {
    if (!written) {
        engine::Gallery::discard(staged);
        return {false, detail, {}};
    }
    if (!onDisk.whole) {
        engine::Gallery::discard(staged);
        return {false, "the picture written is damaged (" + onDisk.damage + "); the disk may be full", {}};
    }
    const engine::Gallery::Kept& kept = onDisk.kept;
    if (!kept.ok) {
        engine::Gallery::discard(staged);
        engine::logTagged(engine::LogLevel::Warning, "gallery", "the picture is not kept: %s", kept.reason.c_str());
        return {false, "the picture is written but not kept in the book: " + kept.reason, {}};
    }
    for (const std::string& old : kept.dropped)
        engine::logTagged(engine::LogLevel::Info, "gallery", "the book is full: %s made room", old.c_str());
    engine::logTagged(engine::LogLevel::Info, "gallery", "the picture is kept in the book as %s", kept.name.c_str());
    return {true, book.latestPath().string(), (book.folder() / kept.name).string()};
}

PictureBook::Taken PictureBook::keepStaged(engine::Gallery& book, const engine::Gallery::Staged& staged, bool written,
                                           const std::string& detail) {
    return reportKept(book, staged, written, detail, written ? keepOnDisk(book, staged) : OnDisk{});
}

PictureBook::Taken PictureBook::reportDecorated(Taken taken) {
    if (taken.ok)
        engine::log("the decorated picture is kept as %s",
                    std::filesystem::path(taken.kept).filename().string().c_str());
    else
        engine::logTagged(engine::LogLevel::Warning, "gallery", "the decorated picture is not kept: %s",
                          taken.detail.c_str());
    return taken;
}

std::function<void()> PictureBook::keepOnWriter(engine::Gallery book, engine::Gallery::Staged staged,
                                                std::shared_ptr<OnDisk> onDisk) {
    return [book, staged, onDisk]() mutable {
        *onDisk = keepOnDisk(book, staged);
        // The book opened next finds its listing made.
        if (onDisk->kept.ok) engine::GalleryListing::instance().listHere(book);
    };
}

PictureBook::Taken PictureBook::outcome(engine::Gallery& book, const engine::Gallery::Staged& staged, bool written,
                                        const std::string& detail, const OnDisk& onDisk) {
    return onDisk.ran ? reportKept(book, staged, written, detail, onDisk) : keepStaged(book, staged, written, detail);
}

PictureBook::Taken PictureBook::keepDecoratedStaged(engine::Gallery& book, const engine::Gallery::Staged& staged,
                                                    bool written, const std::string& detail) {
    return reportDecorated(keepStaged(book, staged, written, detail));
}

void PictureBook::keepDecorated(const std::filesystem::path& original, const StickerSheet& sheet, Done done) {
    const auto fail = [&done](const std::string& why) {
        engine::logTagged(engine::LogLevel::Warning, "gallery", "the decorated picture is not kept: %s", why.c_str());
        if (done) done({false, why, {}});
    };
    std::string reason;
    std::uint32_t width = 0, height = 0;
    if (!engine::Gallery::isShowablePng(original, true, reason, &width, &height)) {
        fail("the picture to decorate cannot be read: " + reason);
        return;
    }
    engine::Gallery book = gallery();
    if (!book.prepare(reason)) {
        fail(reason);
        return;
    }
    // The picture and its stickers laid out in the picture's own pixels (one design point a
    // pixel), drawn by the backend into a picture of exactly that size.
    const engine::Size size{static_cast<float>(width), static_cast<float>(height)};
    engine::RefPtr<engine::Node> root(engine::Node::create());
    engine::Sprite* picture = root ? engine::Sprite::create(original.string()) : nullptr;
    if (!picture || picture->contentSize().width <= 0 || picture->contentSize().height <= 0) {
        fail("the picture to decorate cannot be drawn");
        return;
    }
    picture->setScale(size.width / picture->contentSize().width);
    picture->setPosition({size.width / 2, size.height / 2});
    root->addChild(picture, 0);
    int z = 1;
    for (const StickerSheet::Placed& placed : sheet.placed()) {
        engine::Sprite* sticker = engine::Sprite::create(
            StickerSheet::kPictures[static_cast<std::size_t>(placed.sticker)]);
        if (!sticker || sticker->contentSize().width <= 0) continue;
        sticker->setScale(StickerSheet::widthOf(placed) * size.width / sticker->contentSize().width);
        sticker->setPosition({placed.at.x * size.width, placed.at.y * size.height});
        root->addChild(sticker, z++);
    }
    auto list = std::make_shared<engine::RenderList>();
    root->visit(*list, engine::Transform::identity(), true);
    list->finish();
    engine::Capture::Drawing drawing{list, size, std::make_shared<engine::RefPtr<engine::Node>>(root)};
    const engine::Gallery::Staged staged = book.stage();
    // Kept on the writer's worker right after the writing (see takePicture).
    auto onDisk = std::make_shared<OnDisk>();
    engine::Capture::saveDrawingTo(
        kDecoratedName, staged.picture, std::move(drawing),
        engine::Capture::Thumbnail{staged.thumbnail.string(), kThumbnailWidth, kThumbnailHeight},
        [done = std::move(done), staged, book, onDisk](bool ok, const std::string& detail) mutable {
            const Taken taken = reportDecorated(outcome(book, staged, ok, detail, *onDisk));
            if (done) done(taken);
        },
        keepOnWriter(book, staged, onDisk));
}

void PictureBook::takePicture(Done done) {
    engine::Gallery book = gallery();
    std::string reason;
    // A folder that cannot be made is reported now; the picture is still taken (straight into
    // the latest file), so the latest file is as new as the screen.
    const bool ready = book.prepare(reason);
    if (!ready) engine::logTagged(engine::LogLevel::Warning, "gallery", "%s", reason.c_str());
    // Something that is no file (a folder, a FIFO) where the latest file goes: the capture tries
    // the latest file itself and says why it cannot write it; nothing is kept.
    std::error_code ec;
    const std::filesystem::file_status latest = std::filesystem::symlink_status(book.latestPath(), ec);
    const bool blocked = std::filesystem::exists(latest) && !std::filesystem::is_regular_file(latest) &&
                         !std::filesystem::is_symlink(latest);
    if (blocked && ready) reason = book.latestPath().string() + " is not a file";
    if (!ready || blocked) {
        engine::Capture::saveScreen(
            kLatestPicture, std::nullopt, [done = std::move(done), reason](bool ok, const std::string& detail) {
                if (!done) return;
                if (!ok) done({false, detail, {}});
                else done({false, "the picture is written but not kept in the book: " + reason, {}});
            });
        return;
    }
    // The picture and its small copy go to names of this capture alone; only the file this run
    // wrote is kept, whatever another copy of the game writes meanwhile.
    const engine::Gallery::Staged staged = book.stage();
    // Keeping it (checked whole, linked under its number, made durable) is file work that waits
    // for the disk: it runs where the picture is written, off the frame, and the outcome waits
    // for the call-back. A backend that does not run it leaves it to the call-back.
    auto onDisk = std::make_shared<OnDisk>();
    engine::Capture::saveScreenTo(
        kLatestPicture, staged.picture,
        engine::Capture::Thumbnail{staged.thumbnail.string(), kThumbnailWidth, kThumbnailHeight},
        [done = std::move(done), staged, book, onDisk](bool ok, const std::string& detail) mutable {
            const Taken taken = outcome(book, staged, ok, detail, *onDisk);
            if (done) done(taken);
        },
        keepOnWriter(book, staged, onDisk));
}

} // namespace salon
