// The installed node services.
#include "engine/scene/NodeServices.h"

#include <cstdio>
#include <cstdlib>

namespace engine {
namespace {
// Constant-initialised, so the runtime's installation before main finds it ready.
constinit NodeServices::Source g_source = nullptr;
} // namespace

void NodeServices::install(Source source) { g_source = source; }

NodeServices& NodeServices::get() {
    if (!g_source) {
        // Only a program built without the engine's runtime gets here: nothing could run.
        std::fputs("engine: the scene graph is used with no runtime installed\n", stderr);
        std::abort();
    }
    return g_source();
}

} // namespace engine
