// The capture request queue shared by the game and the drawing backend.
#include "engine/render/Capture.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/base/Log.h"
#include "engine/base/MainThreadQueue.h"
#include "engine/base/Trace.h"
#include "engine/io/FileUtils.h"
#include "engine/render/Texture.h"

namespace engine {
namespace {
// Passes picture requests from the game to the drawing backend. saveScreen resolves the file
// names, then queues the request, or fails it at once when no backend is attached. The backend
// collects the queue with takePending and reports each request through finish, which posts the
// call-back to the main thread. Flag and queue are shared without a lock, so these calls have to
// come from one thread.
struct CaptureState {
    bool backend = false;
    std::vector<Capture::Request> pending;
};

CaptureState& state() {
    static CaptureState s;
    return s;
}
} // namespace

void Capture::saveScreen(const std::string& fileName, Done done) {
    saveScreen(fileName, std::nullopt, std::move(done));
}

Size Capture::pictureSize(Size output, Size design) {
    if (output.width < 1 || output.height < 1) return {std::max(design.width, 1.0f), std::max(design.height, 1.0f)};
    float scale = std::max({1.0f, design.width / output.width, design.height / output.height});
    // Never larger than the drawing takes a picture (a large tablet's screen): the book must be
    // able to show it.
    const float side = static_cast<float>(kMaxPictureSide);
    scale = std::min({scale, side / output.width, side / output.height});
    return {std::max(1.0f, std::round(output.width * scale)), std::max(1.0f, std::round(output.height * scale))};
}

void Capture::saveScreen(const std::string& fileName, std::optional<Thumbnail> thumbnail, Done done) {
    const std::filesystem::path given(fileName);
    saveScreenTo(fileName,
                 fileName.empty() || given.is_absolute() ? given : FileUtils::instance().writableFolder() / given,
                 std::move(thumbnail), std::move(done));
}

void Capture::saveScreenTo(const std::string& fileName, const std::filesystem::path& path,
                           std::optional<Thumbnail> thumbnail, Done done, std::function<void()> afterWrite) {
    queue(fileName, path, std::nullopt, std::move(thumbnail), std::move(done), std::move(afterWrite));
}

void Capture::saveDrawingTo(const std::string& fileName, const std::filesystem::path& path, Drawing drawing,
                            std::optional<Thumbnail> thumbnail, Done done, std::function<void()> afterWrite) {
    if (!drawing.list || drawing.size.width < 1 || drawing.size.height < 1) {
        Request refused;
        refused.fileName = fileName;
        refused.done = std::move(done);
        finish(refused, false, "nothing to draw");
        return;
    }
    queue(fileName, path, std::move(drawing), std::move(thumbnail), std::move(done), std::move(afterWrite));
}

void Capture::queue(const std::string& fileName, const std::filesystem::path& path, std::optional<Drawing> drawing,
                    std::optional<Thumbnail> thumbnail, Done done, std::function<void()> afterWrite) {
    Request request;
    request.drawing = std::move(drawing);
    request.fileName = fileName;
    request.done = std::move(done);
    request.afterWrite = std::move(afterWrite);
    if (fileName.empty() || path.empty()) {
        finish(request, false, "no file name given");
        return;
    }
    request.path = path;
    if (thumbnail && !thumbnail->fileName.empty() && thumbnail->width > 0 && thumbnail->height > 0) {
        std::filesystem::path small(thumbnail->fileName);
        request.thumbnailPath = small.is_absolute() ? small : FileUtils::instance().writableFolder() / small;
        request.thumbnailWidth = thumbnail->width;
        request.thumbnailHeight = thumbnail->height;
    }
    if (!state().backend) {
        finish(request, false, "nothing draws the frames, so there is no picture to take");
        return;
    }
    state().pending.push_back(std::move(request));
}

void Capture::attachBackend() { state().backend = true; }

void Capture::detachBackend(const std::string& reason) {
    state().backend = false;
    // The queue is emptied before the first request is failed, and the call-backs run later, from
    // the main thread.
    for (Request& request : takePending()) finish(request, false, reason);
}

bool Capture::hasBackend() { return state().backend; }

std::vector<Capture::Request> Capture::takePending() {
    std::vector<Request> taken;
    taken.swap(state().pending);
    return taken;
}

void Capture::finish(Request& request, bool ok, const std::string& detail) {
    Trace::emit("capture", {{"file", request.fileName}, {"ok", ok}});
    if (!ok) logTagged(LogLevel::Warning, "capture", "%s: %s", request.fileName.c_str(), detail.c_str());
    if (!request.done) {
        LogHold::writeHeld(request.heldLog);
        return;
    }
    MainThreadQueue::instance().post([done = std::move(request.done), held = std::move(request.heldLog), ok, detail]() {
        LogHold::writeHeld(held);
        done(ok, detail);
    });
}

} // namespace engine
