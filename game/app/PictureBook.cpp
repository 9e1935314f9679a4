// Taking and keeping the dress-up camera's pictures.
#include "game/app/PictureBook.h"

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/render/Capture.h"

namespace salon {

engine::Gallery PictureBook::gallery() {
    const std::filesystem::path writable = engine::FileUtils::instance().writableFolder();
    return engine::Gallery(writable / kFolder, writable / kLatestPicture, kCapacity);
}

void PictureBook::takePicture(Done done) {
    engine::Gallery book = gallery();
    std::string reason;
    // A folder that cannot be made is reported now; the picture is still taken, so the latest
    // file is as new as the screen.
    const bool ready = book.prepare(reason);
    if (!ready) engine::logTagged(engine::LogLevel::Warning, "gallery", "%s", reason.c_str());
    const std::filesystem::path staged = book.stagedThumbnailPath();
    std::optional<engine::Capture::Thumbnail> thumbnail;
    if (ready) thumbnail = engine::Capture::Thumbnail{staged.string(), kThumbnailWidth, kThumbnailHeight};
    engine::Capture::saveScreen(
        kLatestPicture, thumbnail, [done = std::move(done), ready, reason, staged](bool ok, const std::string& detail) {
            if (!ok) {
                std::error_code ec;
                std::filesystem::remove(staged, ec);
                if (done) done({false, detail, {}});
                return;
            }
            if (!ready) {
                if (done) done({false, "the picture is written but not kept in the book: " + reason, {}});
                return;
            }
            engine::Gallery book = gallery();
            // A picture reported written may still be cut short (a disk that filled up under the
            // encoder): it is not kept, and the latest file goes back to the newest kept picture.
            std::string damage;
            if (!engine::Gallery::isWholePng(detail, true, damage)) {
                std::error_code ec;
                std::filesystem::remove(staged, ec);
                std::string why;
                if (!book.pointLatestAtNewest(why))
                    engine::logTagged(engine::LogLevel::Warning, "gallery", "%s", why.c_str());
                if (done) done({false, "the picture written is damaged (" + damage + "); the disk may be full", {}});
                return;
            }
            const engine::Gallery::Kept kept = book.keep(detail, staged);
            if (!kept.ok) {
                engine::logTagged(engine::LogLevel::Warning, "gallery", "the picture is not kept: %s",
                                  kept.reason.c_str());
                if (done) done({false, "the picture is written but not kept in the book: " + kept.reason, {}});
                return;
            }
            for (const std::string& old : kept.dropped)
                engine::logTagged(engine::LogLevel::Info, "gallery", "the book is full: %s made room", old.c_str());
            engine::logTagged(engine::LogLevel::Info, "gallery", "the picture is kept in the book as %s",
                              kept.name.c_str());
            if (done) done({true, detail, (book.folder() / kept.name).string()});
        });
}

} // namespace salon
