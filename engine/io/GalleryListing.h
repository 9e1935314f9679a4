// The book's listing made ahead: Gallery::list checks every picture file (and the CRCs of their
// small copies), which takes milliseconds a picture; a listing made on a worker at launch, or on
// the camera's worker right after a picture is kept, lets the book open without reading any of
// them. The listing made ahead is only used while the book's folders are as they were when it
// began (every file's name, kind, size, time of change and inode the same); otherwise, or where
// nothing was listed ahead, the book is listed at once as before. What the listing logged (left
// out, damaged files) is held and written when the listing is taken, where it would have been
// written anyway.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/io/Gallery.h"

namespace engine {

class GalleryListing {
public:
    static GalleryListing& instance();
    ~GalleryListing();

    // Lists the book on a thread of its own now (where the platform has threads; elsewhere
    // nothing); a listing made earlier is replaced once this one is done.
    void listAhead(const Gallery& book);
    // Lists the book on the calling thread (a worker of the caller's own) and keeps the listing.
    void listHere(const Gallery& book);
    // Main thread: the book's list as Gallery::list gives it (and `skipped`), from the listing
    // made ahead when the folders have not changed since it began (waiting for it when it is
    // still under way), else listed now. The listing stays for the next opening.
    std::vector<Gallery::Entry> take(const Gallery& book, std::vector<std::string>* skipped = nullptr);
    // Waits for a listing under way; forgets what was listed.
    void reset();

    // What take() last did: true when it used a listing made ahead.
    bool lastTakenAhead() const;

private:
    GalleryListing();
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace engine
