// The game's application delegate: what the engine calls at the four moments of the app's life.
// At launch it sets up the view, the frame rate, the language and the asset search paths, resets the launch
// flags, opens the touch gate and runs the title as the first scene. Going to the background
// and back only stops and restarts the frame loop: scenes, actions and sound stay as they are.
// Made only by the start-up hook (StartupHook.h), which keeps exactly one alive.
#pragma once

#include "engine/platform/Application.h"

namespace salon {

class AppDelegate : public engine::Application {
public:
    static constexpr const char* kViewName = "thisGame";
    static constexpr float kDesignWidth = 640;
    static constexpr float kDesignHeight = 960;
    static constexpr double kFrameInterval = 1.0 / 30.0;
    // Appended after the asset root, in this order; the first folder holding a name wins.
    static constexpr const char* kSearchPaths[] = {"Armatures", "misc", "scenes", "sounds", "starsPop", "promotion"};

    AppDelegate();
    ~AppDelegate() override;

    // 8/8/8/8 colour bits, 24 depth, 8 stencil, no multisampling.
    void onContextAttributes() override;
    // Always true: a missing asset shows up when a scene loads it.
    bool onLaunch() override;
    void onEnterBackground() override;
    void onEnterForeground() override;

    // How many delegates are alive (the start-up hook keeps it at one).
    static int liveCount();
};

} // namespace salon
