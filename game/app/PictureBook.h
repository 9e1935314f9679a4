// The salon's picture book on disk: where the pictures of the dress-up camera are kept (the
// "gallery" folder of the writable folder, at most 60, small copies in "gallery/thumbs"), how one
// is taken (the capture writes the picture and its small copy under staged names of their own,
// then the book gives them their numbered name and "GalleryImageName.png" becomes the newest),
// what a launch repairs after a killed run, and what the book scene reads and removes. The rules
// themselves are the engine's picture folder (engine/io/Gallery.h). Main thread only.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/io/Gallery.h"

namespace salon {

class StickerSheet;

class PictureBook {
public:
    static constexpr const char* kFolder = "gallery";
    // The newest picture, where the phone's side of the app looks for it.
    static constexpr const char* kLatestPicture = "GalleryImageName.png";
    static constexpr std::size_t kCapacity = 60;
    // The small copies are made at twice the size the book's cells draw them.
    static constexpr int kThumbnailWidth = 240;
    static constexpr int kThumbnailHeight = 360;

    // The book in the engine's writable folder.
    static engine::Gallery gallery();

    // ok: the picture is written (`detail`: the latest file's full path) and kept (`kept`: the
    // kept copy's full path); otherwise `detail` says why not (nothing kept before is touched).
    struct Taken {
        bool ok = false;
        std::string detail;
        std::string kept;
    };
    using Done = std::function<void(const Taken& taken)>;
    // At launch: keeps the pictures that runs killed while keeping them left whole on the disk.
    static std::size_t recover();
    // Asks the engine for the screen (drawn on the next frame) and keeps it when it is written.
    static void takePicture(Done done);
    // Keeps a copy of `original` (a picture of the book) with the sheet's stickers drawn onto it at
    // the picture's own pixel size, as a new picture beside it, through the camera's writer; the
    // original's file is only read. On any failure nothing kept before is touched and `detail`
    // says why.
    static constexpr const char* kDecoratedName = "decorated.png";
    static void keepDecorated(const std::filesystem::path& original, const StickerSheet& sheet, Done done);
    // The camera's and the stickers' last step, once the writer has reported on a staged picture:
    // a picture reported written is checked whole and kept under its number; a failure or a
    // damaged file throws the staged files away. Each outcome is logged.
    static Taken keepStaged(engine::Gallery& book, const engine::Gallery::Staged& staged, bool written,
                            const std::string& detail);
    // keepStaged for a decorated copy, which also logs its outcome (kept as which name, or why not).
    static Taken keepDecoratedStaged(engine::Gallery& book, const engine::Gallery::Staged& staged, bool written,
                                     const std::string& detail);

private:
    // keepStaged in two halves: the file work (the picture checked whole and kept under its
    // number), run on the camera's writer right after the writing, and the outcome (the staged
    // files thrown away on a failure, each outcome logged), on the main thread.
    struct OnDisk {
        bool ran = false;
        bool whole = false;
        std::string damage; // why the picture written is not whole
        engine::Gallery::Kept kept;
    };
    static OnDisk keepOnDisk(engine::Gallery& book, const engine::Gallery::Staged& staged);
    static Taken reportKept(const engine::Gallery& book, const engine::Gallery::Staged& staged, bool written,
                            const std::string& detail, const OnDisk& onDisk);
    static Taken reportDecorated(Taken taken);
    // The outcome in the call-back: from the writer's half when it ran, else the whole keep here.
    static Taken outcome(engine::Gallery& book, const engine::Gallery::Staged& staged, bool written,
                         const std::string& detail, const OnDisk& onDisk);
    // The writer's half, for Capture's afterWrite: fills `onDisk` (and lists the book ahead).
    static std::function<void()> keepOnWriter(engine::Gallery book, engine::Gallery::Staged staged,
                                              std::shared_ptr<OnDisk> onDisk);
};

} // namespace salon
