// The application delegate.
#include "game/app/AppDelegate.h"

#include "engine/io/FileUtils.h"
#include "engine/runtime/Director.h"
#include "engine/platform/View.h"
#include "game/app/Flags.h"
#include "game/app/Language.h"
#include "game/app/PictureBook.h"
#include "game/app/Settings.h"
#include "game/scenes/MainMenu.h"

namespace salon {
namespace {
int g_liveDelegates = 0;
} // namespace

AppDelegate::AppDelegate() { ++g_liveDelegates; }
AppDelegate::~AppDelegate() { --g_liveDelegates; }

int AppDelegate::liveCount() { return g_liveDelegates; }

void AppDelegate::onContextAttributes() {
    engine::ContextAttributes attributes;
    attributes.redBits = 8;
    attributes.greenBits = 8;
    attributes.blueBits = 8;
    attributes.alphaBits = 8;
    attributes.depthBits = 24;
    attributes.stencilBits = 8;
    attributes.multisamplingCount = 0;
    engine::View::setContextAttributes(attributes);
}

bool AppDelegate::onLaunch() {
    engine::Director& director = engine::Director::instance();
    // The activity may have been made anew while the process lived: keep the view it had.
    engine::View* view = director.view();
    if (!view) {
        view = engine::View::create(kViewName);
        director.setView(view);
    }
    director.setStatsDisplay(false);
    director.setFrameInterval(kFrameInterval);
    view->setDesignResolution({kDesignWidth, kDesignHeight}, engine::FitPolicy::ExactFit);

    // A picture a killed run had taken but not yet kept goes into the book now.
    PictureBook::recover();

    // The language's own folder comes before the root and the six folders below.
    Language::applyAtLaunch();
    engine::FileUtils& files = engine::FileUtils::instance();
    for (const char* folder : kSearchPaths) files.addSearchPath(folder);

    // The title's set-up runs here, before the launch flags are written.
    engine::Scene* title = MainMenu::createScene();

    Flags::downloadBigBanner.set(false);
    Flags::downloadMoreApps.set(false);
    Flags::dDone.set(false);
    Flags::exitVisible.set(false);
    // A run can end with the touch gate closed (quitting through the exit dialog, or a process
    // end between "Play" and the selection's entry); every run starts with it open, or the
    // title would refuse every touch for good.
    Flags::touchState.set(true);
    Settings::logAtLaunch();

    director.runWithScene(title);
    return true;
}

void AppDelegate::onEnterBackground() { engine::Director::instance().stopFrameLoop(); }

void AppDelegate::onEnterForeground() { engine::Director::instance().startFrameLoop(); }

} // namespace salon
