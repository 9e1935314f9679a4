// The desktop program until the desktop runner exists: runs the engine headless for --frames.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/platform/Director.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"

int main(int argc, char** argv) {
    long frames = 30;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--frames") == 0) frames = std::atol(argv[i + 1]);
    auto& director = engine::Director::instance();
    auto* scene = engine::Scene::create();
    scene->addChild(engine::Layer::create());
    director.runWithScene(scene);
    for (long f = 0; f < frames; ++f) director.tick(1.0f / 30.0f);
    std::printf("ran %ld frames\n", director.frameNumber());
    director.reset();
    return 0;
}
