// The live application instance.
#include "engine/platform/Application.h"

namespace engine {
namespace {
// Remembers the Application built last; destroying an older one leaves the pointer to the newer
// one alone.
Application* g_instance = nullptr;
}

Application::Application() { g_instance = this; }

Application::~Application() {
    if (g_instance == this) g_instance = nullptr;
}

Application* Application::instance() { return g_instance; }

} // namespace engine
