// A folder of kept pictures: every picture added gets a new numbered name that sorts by the order
// the pictures were taken ("picture-000042.png"), with a small copy of it beside it in "thumbs/"
// under the same name. The number is the next one after the highest present in the folder, so the
// folder itself is the counter and no clock is read. A picture is linked (or, where the file
// system has no links, copied through a temporary file) into its name with a rename that never
// replaces another file; past the capacity the oldest pictures go. The "latest" file beside the
// folder always holds the newest kept picture (replaced whole, never half-written).
//
//   Gallery book(writable / "gallery", writable / "GalleryImageName.png", 60);
//   Gallery::Kept kept = book.keep(book.latestPath(), book.stagedThumbnailPath());
//   for (const Gallery::Entry& e : book.list()) ... e.picture, e.thumbnail (empty when damaged)
//
// Damaged files (not a whole PNG) are left out of the list and logged, never opened. Plain file
// operations on the calling thread; nothing here draws or decodes pictures.
//
// A kept picture may share its file with the latest file (a second link, no copy): whoever writes
// the latest file must replace it (a new file renamed over it, as the capture does), never write
// into it, or the kept picture would change with it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Gallery {
public:
    static constexpr int kLargestNumber = 999999;

    struct Entry {
        int number = 0;
        std::string name;                // "picture-000042.png"
        std::filesystem::path picture;   // the whole picture
        std::filesystem::path thumbnail; // its small copy; empty when missing or damaged
    };

    struct Kept {
        bool ok = false;
        std::string name;                 // the new picture's name when ok
        std::string reason;               // why not, when not ok
        std::vector<std::string> dropped; // the oldest pictures removed to stay within capacity
    };

    Gallery(std::filesystem::path folder, std::filesystem::path latest, std::size_t capacity);

    const std::filesystem::path& folder() const { return m_folder; }
    std::filesystem::path thumbnailFolder() const { return m_folder / "thumbs"; }
    const std::filesystem::path& latestPath() const { return m_latest; }
    std::size_t capacity() const { return m_capacity; }
    // Where a new picture's small copy is written before keep() gives it its name.
    std::filesystem::path stagedThumbnailPath() const { return thumbnailFolder() / ".incoming.png"; }

    // "picture-000042.png" for 42; the number of such a name, or nothing for any other name.
    static std::string nameOf(int number);
    static std::optional<int> numberOf(std::string_view fileName);

    // Makes the folder and its thumbnail folder; false and the reason when they cannot be made.
    bool prepare(std::string& reason) const;
    // The number the next picture gets: one past the highest picture or small copy present.
    int nextNumber() const;
    // Keeps a copy of `picture` under the next name, moves `thumbnail` (may be empty or missing)
    // beside it, points the latest file at it and drops the oldest past the capacity. On failure
    // nothing kept before is touched and the reason says what failed.
    Kept keep(const std::filesystem::path& picture, const std::filesystem::path& thumbnail);
    // The whole pictures, oldest first. Damaged ones are left out (each logged once per call, and
    // named in `skipped` when given); a damaged or missing small copy leaves `thumbnail` empty.
    std::vector<Entry> list(std::vector<std::string>* skipped = nullptr) const;
    // Removes one picture and its small copy; the latest file then holds the newest left, or is
    // removed with the last picture. False and the reason when the name is not a kept picture
    // or the file cannot be removed.
    bool remove(std::string_view name, std::string& reason);

    // Points the latest file at the newest whole picture kept (or removes it when there is none):
    // after a removal, or when a new latest file turned out damaged.
    bool pointLatestAtNewest(std::string& reason) const;

    // Whether the file is a whole PNG: its signature, a header chunk, chunks that follow each
    // other to an end chunk at the file's very end, and (with `checkSums`) every chunk's CRC.
    static bool isWholePng(const std::filesystem::path& path, bool checkSums, std::string& reason);

    // Off: keep() copies instead of linking, as on a file system without links.
    void setLinksAllowed(bool allowed) { m_linksAllowed = allowed; }

private:
    // Every numbered picture file in the folder, whole or not, oldest first.
    std::vector<int> numbersPresent(const std::filesystem::path& folder) const;
    bool pointLatestAt(const std::filesystem::path& picture, std::string& reason) const;

    std::filesystem::path m_folder;
    std::filesystem::path m_latest;
    std::size_t m_capacity;
    bool m_linksAllowed = true;
};

// Copies `from` to `to` through a temporary file in `to`'s folder: written, flushed to the disk
// and checked, then renamed over `to` (replace) or, with `replace` false, given the name only
// when nothing has it. False and the reason on any failure; `to` is then as it was.
bool copyFileWhole(const std::filesystem::path& from, const std::filesystem::path& to, bool replace,
                   std::string& reason);

} // namespace engine
