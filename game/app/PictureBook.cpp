// Taking and keeping the dress-up camera's pictures.
#include "game/app/PictureBook.h"

#include <memory>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/io/GalleryListing.h"
#include "engine/render/Capture.h"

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
    struct Keeping {
        bool ran = false;
        bool whole = false;
        std::string damage; // why the picture written is not whole
        engine::Gallery::Kept kept;
    };
    auto keeping = std::make_shared<Keeping>();
    auto keep = [book, staged, keeping]() mutable {
        keeping->ran = true;
        // A picture reported written may still be cut short (a disk that filled up under the
        // encoder): it is not kept, and the latest file stays the newest kept picture.
        keeping->whole = engine::Gallery::isWholePng(staged.picture, true, keeping->damage);
        if (keeping->whole) keeping->kept = book.keep(staged.picture, staged.thumbnail);
        // The book opened next finds its listing made.
        if (keeping->kept.ok) engine::GalleryListing::instance().listHere(book);
    };
    engine::Capture::saveScreenTo(
        kLatestPicture, staged.picture,
        engine::Capture::Thumbnail{staged.thumbnail.string(), kThumbnailWidth, kThumbnailHeight},
        [done = std::move(done), staged, book, keeping, keep](bool ok, const std::string& detail) mutable {
            if (!ok) {
                engine::Gallery::discard(staged);
                if (done) done({false, detail, {}});
                return;
            }
            if (!keeping->ran) keep();
            if (!keeping->whole) {
                engine::Gallery::discard(staged);
                if (done)
                    done({false, "the picture written is damaged (" + keeping->damage + "); the disk may be full", {}});
                return;
            }
            const engine::Gallery::Kept& kept = keeping->kept;
            if (!kept.ok) {
                engine::Gallery::discard(staged);
                engine::logTagged(engine::LogLevel::Warning, "gallery", "the picture is not kept: %s",
                                  kept.reason.c_str());
                if (done) done({false, "the picture is written but not kept in the book: " + kept.reason, {}});
                return;
            }
            for (const std::string& old : kept.dropped)
                engine::logTagged(engine::LogLevel::Info, "gallery", "the book is full: %s made room", old.c_str());
            engine::logTagged(engine::LogLevel::Info, "gallery", "the picture is kept in the book as %s",
                              kept.name.c_str());
            if (done) done({true, book.latestPath().string(), (book.folder() / kept.name).string()});
        },
        keep);
}

} // namespace salon
