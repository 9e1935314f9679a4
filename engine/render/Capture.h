// Taking a picture of the running scene for the game: saveScreen() asks for it, the backend
// that draws the frames writes it (after the next frame is drawn) and the caller hears back
// on the main thread, at the start of a later frame, in every case: with the full path when
// the picture is written, or with false and the reason when it is not. The picture goes to a
// temporary name in the same folder first and is renamed when complete, so a reader never sees
// half a file and a picture of the same name stays until the new one is whole.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/base/Log.h"

namespace engine {

class RenderList;

class Capture {
public:
    // ok: the picture is written and `detail` is its full path; otherwise `detail` says why not.
    using Done = std::function<void(bool ok, const std::string& detail)>;

    // A relative file name goes into the writable folder (its subfolders are made as needed);
    // an absolute one is used as it is.
    static void saveScreen(const std::string& fileName, Done done);
    // Also a small copy of the same picture, fitted into width x height pixels with its shape
    // kept, written once the picture is; a small copy that cannot be written is logged and does
    // not fail the capture.
    struct Thumbnail {
        std::string fileName; // relative: in the writable folder, as for the picture
        int width = 0;
        int height = 0;
    };
    static void saveScreen(const std::string& fileName, std::optional<Thumbnail> thumbnail, Done done);
    // The same, written to `path` (and the small copy to its own full path) while the trace and
    // the log name the picture `fileName`: for a picture staged under a name of its own.
    // `afterWrite` runs where the picture is written (the writer's worker, where there is one),
    // once the picture and its small copy are on the disk and before `done` is posted: the
    // caller's own slow file work (keeping it somewhere), which then never holds up a frame. It
    // must not touch the scene; what it logs is held and written before `done` runs. It does not
    // run when the picture is not written.
    static void saveScreenTo(const std::string& fileName, const std::filesystem::path& path,
                             std::optional<Thumbnail> thumbnail, Done done, std::function<void()> afterWrite = {});

    // A picture of something other than the screen: `list` drawn with its design area of `size`
    // points stretched over as many pixels (so a list laid out in a picture's pixels gives that
    // picture's size whatever the screen is). `holds` keeps alive what the list's quads point at
    // (their textures) until the picture is drawn.
    struct Drawing {
        std::shared_ptr<const RenderList> list;
        Size size;
        std::shared_ptr<const void> holds;
    };
    // Written, reported and traced as saveScreenTo does (`afterWrite` as there).
    static void saveDrawingTo(const std::string& fileName, const std::filesystem::path& path, Drawing drawing,
                              std::optional<Thumbnail> thumbnail, Done done, std::function<void()> afterWrite = {});

    // The pixel size of a picture of an output of `output` pixels: the output's own size, or,
    // when it is smaller than the design area either way, that size scaled up (shape kept) until
    // it covers the design area; scaled down (shape kept) to at most kMaxPictureSide on a side.
    // Never smaller than one pixel.
    static Size pictureSize(Size output, Size design);

    // --- the backend's side ---
    struct Request {
        std::string fileName;                // as the game named it (for the trace)
        std::filesystem::path path;          // where the picture goes
        std::filesystem::path thumbnailPath; // empty: no small copy
        int thumbnailWidth = 0;
        int thumbnailHeight = 0;
        Done done;
        // Set: draw this instead of the screen (at its own size).
        std::optional<Drawing> drawing;
        std::function<void()> afterWrite;   // see saveScreenTo
        std::vector<LogHold::Line> heldLog; // what afterWrite logged, written before `done` runs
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

private:
    static void queue(const std::string& fileName, const std::filesystem::path& path, std::optional<Drawing> drawing,
                      std::optional<Thumbnail> thumbnail, Done done, std::function<void()> afterWrite);
};

} // namespace engine
