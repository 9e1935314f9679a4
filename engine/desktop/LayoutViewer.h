// `salon --layout FILE [--animation NAME]`: shows one layout file on a plain scene, its
// timeline running (and the named animation looping), so art can be looked at in the engine.
#pragma once

#include <string>

#include "engine/platform/Application.h"

namespace engine::desktop {

class LayoutViewerApplication : public Application {
public:
    LayoutViewerApplication(std::string file, std::string animation)
        : m_file(std::move(file)), m_animation(std::move(animation)) {}
    bool onLaunch() override;
    void onEnterBackground() override;
    void onEnterForeground() override;

private:
    std::string m_file;
    std::string m_animation;
};

} // namespace engine::desktop
