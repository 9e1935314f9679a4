// The capture request queue shared by the game and the drawing backend.
#include "engine/render/Capture.h"

#include <utility>

#include "engine/base/Log.h"
#include "engine/base/Trace.h"
#include "engine/io/FileUtils.h"
#include "engine/platform/Director.h"

namespace engine {
namespace {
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
    Request request;
    request.fileName = fileName;
    request.done = std::move(done);
    if (fileName.empty()) {
        finish(request, false, "no file name given");
        return;
    }
    std::filesystem::path given(fileName);
    request.path = given.is_absolute() ? given : FileUtils::instance().writableFolder() / given;
    if (!state().backend) {
        finish(request, false, "nothing draws the frames, so there is no picture to take");
        return;
    }
    state().pending.push_back(std::move(request));
}

void Capture::attachBackend() { state().backend = true; }

void Capture::detachBackend(const std::string& reason) {
    state().backend = false;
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
    if (!request.done) return;
    Director::instance().postToMainThread([done = std::move(request.done), ok, detail]() { done(ok, detail); });
}

} // namespace engine
