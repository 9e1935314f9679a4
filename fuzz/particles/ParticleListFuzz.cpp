// Fuzz target: any bytes as a particle list. What the reader accepts is run for a second of
// frames and drawn, so accepted values must keep the simulation finite and in bounds.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/render/RenderList.h"
#include "engine/scene/ParticleSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::setLogToStderr(false);
    engine::ParticleConfig config;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!engine::parseParticleList(text, config).empty()) return 0;
    if (config.maxParticles < 1 || config.maxParticles > engine::kMaxParticlePool) std::abort();
    // What is accepted stays within the drawing limits.
    float largest = config.startSize + config.startSizeVariance;
    if (config.endSize != -1) largest = std::max(largest, config.endSize + config.endSizeVariance);
    if (!(largest <= engine::kMaxParticleSize) ||
        double(config.maxParticles) * largest * largest > engine::kMaxParticleCover)
        std::abort();
    config.texture.clear(); // no file lookups from fuzzed names
    engine::Random::seed(1);
    {
        engine::RefPtr<engine::ParticleSystem> system(engine::ParticleSystem::createWithConfig(config, "fuzz"));
        for (int frame = 0; frame < 30; ++frame) system->update(1.0f / 30.0f);
        if (system->particleCount() > static_cast<std::size_t>(config.maxParticles)) std::abort();
        engine::RenderList list;
        system->draw(list, engine::Transform::identity());
        if (list.size() > system->particleCount()) std::abort();
    }
    engine::AutoreleasePool::current().drain();
    return 0;
}
