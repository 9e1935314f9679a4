// The application: the game derives its delegate from it; the platform calls it at the four
// moments of the app's life.
#pragma once

namespace engine {

class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The live application, or nullptr.
    static Application* instance();

    // Before the rendering surface exists: hand the wanted context attributes to the view class.
    virtual void onContextAttributes() {}
    // The surface exists: set up and run the first scene. Returns whether launch succeeded.
    virtual bool onLaunch() = 0;
    virtual void onEnterBackground() {}
    virtual void onEnterForeground() {}
};

} // namespace engine
