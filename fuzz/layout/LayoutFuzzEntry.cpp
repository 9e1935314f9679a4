// Reading, building and playing one input. Everything made is released before returning, so
// the sanitizers see a leak or a bad access of this input at once.
#include "fuzz/layout/LayoutFuzzEntry.h"

#include "engine/actions/ActionManager.h"
#include "engine/base/AssetErrors.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/layout/Layout.h"
#include "engine/layout/Timeline.h"
#include "engine/runtime/Director.h"
#include "engine/render/RenderList.h"
#include "engine/scene/Node.h"

namespace fuzz {

void readLayoutBytes(const std::uint8_t* data, std::size_t size) {
    using namespace engine;
    setLogToStderr(false);
    {
        RefPtr<Node> root = Layout::nodeFromBytes(data, size, "fuzz.csb");
        RefPtr<Timeline> timeline = Layout::timelineFromBytes(data, size, "fuzz.csb");
        if (root && timeline) {
            root->onEnter();
            root->runAction(timeline.get());
            timeline->gotoFrameAndPause(timeline->length() / 2);
            for (const TimelineAnimation& animation : timeline->animations()) {
                timeline->play(animation.name, animation.start % 2 == 0);
                for (int i = 0; i < 8; ++i) Director::instance().actionManager().update(1.0f / 30.0f);
            }
            RenderList list;
            root->visit(list, Transform::identity(), true);
            root->onExit();
        }
    }
    Director::instance().reset();
    AutoreleasePool::current().drain();
    AssetErrors::clear();
}

} // namespace fuzz
