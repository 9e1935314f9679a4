// Taking a picture of the running scene for the game: saveScreen() asks for it, the backend
// that draws the frames writes it (after the next frame is drawn) and the caller hears back
// on the main thread, at the start of a later frame, in every case: with the full path when
// the picture is written, or with false and the reason when it is not. The picture goes to a
// temporary name in the same folder first and is renamed when complete, so a reader never sees
// half a file and a picture of the same name stays until the new one is whole.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace engine {

class Capture {
public:
    // ok: the picture is written and `detail` is its full path; otherwise `detail` says why not.
    using Done = std::function<void(bool ok, const std::string& detail)>;

    // A relative file name goes into the writable folder (its subfolders are made as needed);
    // an absolute one is used as it is.
    static void saveScreen(const std::string& fileName, Done done);

    // --- the backend's side ---
    struct Request {
        std::string fileName;        // as the game named it (for the trace)
        std::filesystem::path path;  // where the picture goes
        Done done;
    };
    // While no backend is attached, requests fail at once ("nothing draws the frames").
    static void attachBackend();
    // Detaches and fails every request still waiting with the reason given.
    static void detachBackend(const std::string& reason);
    static bool hasBackend();
    // The requests made since the last call, oldest first.
    static std::vector<Request> takePending();
    // Records the outcome in the trace and posts the caller's call-back to the main thread.
    static void finish(Request& request, bool ok, const std::string& detail);
};

} // namespace engine
