// The book's listing, made ahead and checked against the folders before it is used.
#include "engine/io/GalleryListing.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

#ifndef __EMSCRIPTEN__
#include <thread>
#endif

#include "engine/base/Log.h"

namespace engine {
namespace fs = std::filesystem;

namespace {
// What the listing depends on: every entry of the book's folder and of its small copies' folder.
struct FileMark {
    std::string name;
    unsigned mode = 0;
    long long size = 0;
    long long changedSeconds = 0, changedNanoseconds = 0;
    unsigned long long inode = 0;
    bool operator==(const FileMark&) const = default;
    bool operator<(const FileMark& o) const { return name < o.name; }
};

std::vector<FileMark> marksOf(const Gallery& book) {
    std::vector<FileMark> marks;
    for (const fs::path& folder : {book.folder(), book.thumbnailFolder()}) {
        FileMark self;
        self.name = folder.string();
        struct stat status {};
        if (::lstat(folder.c_str(), &status) == 0) {
            self.mode = status.st_mode;
            self.inode = status.st_ino;
        }
        marks.push_back(self);
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            FileMark mark;
            mark.name = it->path().string();
            if (::lstat(it->path().c_str(), &status) == 0) {
                mark.mode = status.st_mode;
                mark.size = static_cast<long long>(status.st_size);
                mark.changedSeconds = static_cast<long long>(status.st_mtim.tv_sec);
                mark.changedNanoseconds = static_cast<long long>(status.st_mtim.tv_nsec);
                mark.inode = status.st_ino;
            }
            marks.push_back(std::move(mark));
        }
    }
    std::sort(marks.begin(), marks.end());
    return marks;
}

struct Listing {
    unsigned long long began = 0; // listings begun later are fresher
    fs::path folder;
    std::vector<FileMark> marks; // the folders when the listing began
    std::vector<Gallery::Entry> entries;
    std::vector<std::string> skipped;
    std::vector<LogHold::Line> log;
};

Listing listNow(const Gallery& book, unsigned long long began) {
    Listing made;
    made.began = began;
    made.folder = book.folder();
    made.marks = marksOf(book);
    LogHold hold;
    made.entries = book.list(&made.skipped);
    made.log = hold.take();
    return made;
}
} // namespace

struct GalleryListing::State {
    std::mutex mutex;
    std::optional<Listing> made;
    unsigned long long begun = 0; // listings begun so far
    bool lastAhead = false;
#ifndef __EMSCRIPTEN__
    std::thread worker;
#endif
    unsigned long long begin() {
        std::lock_guard<std::mutex> lock(mutex);
        return ++begun;
    }
    // A listing begun before the one kept (the launch's, finishing after the camera's) is older
    // than what is kept and is dropped.
    void keep(Listing listing) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!made || made->began < listing.began) made = std::move(listing);
    }
    void join() {
#ifndef __EMSCRIPTEN__
        if (worker.joinable()) worker.join();
#endif
    }
};

GalleryListing& GalleryListing::instance() {
    static GalleryListing listing;
    return listing;
}

GalleryListing::GalleryListing() : m_state(std::make_unique<State>()) {}

GalleryListing::~GalleryListing() { m_state->join(); }

void GalleryListing::listAhead(const Gallery& book) {
#ifndef __EMSCRIPTEN__
    m_state->join();
    State* state = m_state.get();
    const unsigned long long began = state->begin();
    m_state->worker = std::thread([state, book, began] { state->keep(listNow(book, began)); });
#else
    (void)book;
#endif
}

void GalleryListing::listHere(const Gallery& book) { m_state->keep(listNow(book, m_state->begin())); }

std::vector<Gallery::Entry> GalleryListing::take(const Gallery& book, std::vector<std::string>* skipped) {
    m_state->join();
    const std::vector<FileMark> now = marksOf(book);
    // Copied, as it is kept for the next opening too while the folders stay as they were; only
    // when it still holds.
    std::optional<Listing> made;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (m_state->made && m_state->made->folder == book.folder() && m_state->made->marks == now)
            made = m_state->made;
    }
    m_state->lastAhead = made.has_value();
    if (!m_state->lastAhead) return book.list(skipped);
    LogHold::writeHeld(made->log);
    if (skipped) skipped->insert(skipped->end(), made->skipped.begin(), made->skipped.end());
    return std::move(made->entries);
}

void GalleryListing::reset() {
    m_state->join();
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->made.reset();
}

bool GalleryListing::lastTakenAhead() const { return m_state->lastAhead; }

} // namespace engine
