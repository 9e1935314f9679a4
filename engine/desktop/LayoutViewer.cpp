// The layout viewer.
#include "engine/desktop/LayoutViewer.h"

#include "engine/base/AppIdentity.h"
#include "engine/base/AssetErrors.h"
#include "engine/base/Log.h"
#include "engine/layout/Layout.h"
#include "engine/layout/Timeline.h"
#include "engine/runtime/Director.h"
#include "engine/platform/View.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"

namespace engine::desktop {

// Builds a scene from one layout file and hands it to the Director. A light colour layer goes in
// first, so the layout draws over it, and the timeline, when the file has one, is started on the
// layout's root. Going to the background stops the frame loop, and coming back starts it again.
bool LayoutViewerApplication::onLaunch() {
    Director& director = Director::instance();
    if (!director.view()) director.setView(View::create(appIdentity().name + " layout viewer"));
    director.view()->setDesignResolution({640, 960}, FitPolicy::ExactFit);
    director.setFrameInterval(1.0 / 30.0);

    auto* scene = Scene::create();
    scene->addChild(ColorLayer::create({236, 232, 240, 255}));
    Node* root = Layout::loadNode(m_file);
    if (!root) return false; // reported as an asset error: the program ends with exit code 4
    scene->addChild(root);
    if (Timeline* timeline = Layout::loadTimeline(m_file)) {
        root->runAction(timeline);
        // A named animation loops, and a name the timeline cannot play ends the launch.
        if (!m_animation.empty() && !timeline->play(m_animation, true)) {
            AssetErrors::report(m_file, "has no animation named '" + m_animation + "'");
            return false;
        }
    }
    // Comes last, so a failed load never starts the scene.
    director.runWithScene(scene);
    return true;
}

void LayoutViewerApplication::onEnterBackground() { Director::instance().stopFrameLoop(); }
void LayoutViewerApplication::onEnterForeground() { Director::instance().startFrameLoop(); }

} // namespace engine::desktop
