// The start-up hook and the process-wide owner of the application delegate.
#include "game/app/StartupHook.h"

#include <memory>
#include <utility>

#include "engine/platform/Platform.h"
#include "game/app/AppDelegate.h"
#include "game/app/Identity.h"

namespace salon {
namespace {
// Destroys the last delegate at process exit.
std::unique_ptr<AppDelegate>& delegateOwner() {
    static std::unique_ptr<AppDelegate> owner;
    return owner;
}
} // namespace

void startupHook(void* /*javaEnvironment*/) {
    // The phone's library load comes straight here: the store and HTTP must know whose they are
    // before the delegate's launch first uses them. (The desktop runner has set the same already.)
    engine::setAppIdentity(identity());
    engine::Platform::hostLog(engine::LogLevel::Debug, "main", "startupHook: creating the application delegate");
    // The new delegate first (it becomes the engine's live application), then the old one goes.
    auto fresh = std::make_unique<AppDelegate>();
    std::unique_ptr<AppDelegate> previous = std::exchange(delegateOwner(), std::move(fresh));
    previous.reset();
}

} // namespace salon
