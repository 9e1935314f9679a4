// A folder of kept pictures: every picture added gets a new numbered name that sorts by the order
// the pictures were taken ("picture-000042.png"; past 999999 the number simply grows a digit),
// with a small copy of it beside it in "thumbs/" under the same name. The number is the next one
// after the highest present in the folder, so the folder itself is the counter and no clock is
// read. A new picture is written under a staged name of its own (stage(): this process and a
// counter in the name, so two copies of the game on one folder never take each other's file),
// then linked (or, where the file system has no links, copied through a temporary file) into
// its numbered name with a link that never replaces another file; past the capacity the oldest
// pictures go. The "latest" file beside the folder always holds the newest kept picture
// (replaced whole, never half-written, never written through a link).
//
//   Gallery book(writable / "gallery", writable / "GalleryImageName.png", 60);
//   Gallery::Staged staged = book.stage();    // the capture writes staged.picture, .thumbnail
//   Gallery::Kept kept = book.keep(staged.picture, staged.thumbnail);
//   for (const Gallery::Entry& e : book.list()) ... e.picture, e.thumbnail (empty when damaged)
//
// Only regular files are read or kept (never a FIFO, a device or a link); damaged files (not a
// whole PNG, or larger than kLargestSide) are left out of the list and logged, never opened by
// the drawing. A book folder (or its thumbnail folder) that is a link to somewhere else is not
// used: nothing outside the folder is ever removed. Plain file operations on the calling
// thread; nothing here draws or decodes pictures.
//
// A kept picture may share its file with the latest file (a second link, no copy): whoever writes
// the latest file must replace it (a new file renamed over it), never write into it, or the kept
// picture would change with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Gallery {
public:
    static constexpr int kLargestNumber = 999999999;
    // The widest or tallest picture the book shows (what the drawing takes); larger are left out.
    static constexpr std::uint32_t kLargestSide = 4096;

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
    // Where a new picture and its small copy are written before keep() gives them their name:
    // names no other call, thread or process gets (".taking-PID-N.png" in the folder and in
    // thumbs/). A staged picture a killed run left is kept by recover().
    struct Staged {
        std::filesystem::path picture;
        std::filesystem::path thumbnail;
    };
    Staged stage() const;
    // Throws away a staged picture and its small copy (what is left of them).
    static void discard(const Staged& staged);

    // "picture-000042.png" for 42; the number of such a name, or nothing for any other name
    // (six digits, or more without a leading zero).
    static std::string nameOf(int number);
    static std::optional<int> numberOf(std::string_view fileName);

    // Makes the folder and its thumbnail folder; false and the reason when they cannot be made or
    // either is not a folder of its own (a link to another one included).
    bool prepare(std::string& reason) const;
    // The number the next picture gets: one past the highest picture or small copy present.
    int nextNumber() const;
    // Keeps `picture` (a regular file) under the next free name, moves `thumbnail` (may be empty
    // or missing; only a regular file is kept) beside it, points the latest file at it while it is
    // the newest and drops the oldest past the capacity. A staged picture of this book is moved,
    // any other file linked or copied. On failure nothing kept before is touched, the reason says
    // what failed and nothing is reported kept.
    Kept keep(const std::filesystem::path& picture, const std::filesystem::path& thumbnail);
    // The whole pictures, oldest first. Damaged ones are left out (each logged once per call, and
    // named in `skipped` when given); a damaged or missing small copy leaves `thumbnail` empty.
    std::vector<Entry> list(std::vector<std::string>* skipped = nullptr) const;
    // Removes one picture and its small copy; the latest file then holds the newest left, or is
    // removed with the last picture. False and the reason when the name is not a kept picture
    // or the file cannot be removed.
    bool remove(std::string_view name, std::string& reason);

    // At launch: keeps each staged picture that a run killed before keep() left whole on the
    // disk (with its small copy), throws away the others' remains, and points the latest file
    // at the newest picture when it is not. Returns how many pictures it kept.
    std::size_t recover();

    // Points the latest file at the newest whole picture kept (or removes it when there is none):
    // after a removal, or when a new latest file turned out damaged.
    bool pointLatestAtNewest(std::string& reason) const;

    // Whether the file is a whole PNG: a regular file (opened without following a link or
    // waiting on a FIFO) with its signature, a header chunk of a size other than 0 x 0, chunks
    // that follow each other to an end chunk at the file's very end, and (with `checkSums`) every
    // chunk's CRC. `width`/`height` get the header's size when given.
    static bool isWholePng(const std::filesystem::path& path, bool checkSums, std::string& reason,
                           std::uint32_t* width = nullptr, std::uint32_t* height = nullptr);
    // A whole PNG the book can show: no side larger than kLargestSide. `width`/`height` as above.
    static bool isShowablePng(const std::filesystem::path& path, bool checkSums, std::string& reason,
                              std::uint32_t* width = nullptr, std::uint32_t* height = nullptr);

    // Off: keep() copies instead of linking, as on a file system without links.
    void setLinksAllowed(bool allowed) { m_linksAllowed = allowed; }

private:
    // Every numbered picture file in the folder, whole or not, oldest first.
    std::vector<int> numbersPresent(const std::filesystem::path& folder) const;
    bool pointLatestAt(const std::filesystem::path& picture, std::string& reason) const;
    // Whether the folder and its thumbnail folder are folders of their own (not links).
    bool foldersAreOurs(std::string& reason) const;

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
