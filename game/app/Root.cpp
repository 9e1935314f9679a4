// The advertising bridge over the engine's Java bridge.
#include "game/app/Root.h"

#include "engine/platform/JavaBridge.h"

namespace salon {
namespace {
constexpr const char* kKindSignature = "(I)V";
constexpr const char* kReadySignature = "()Z";
constexpr int kChartboostKind = 4;

engine::JavaBridge& bridge() { return engine::JavaBridge::instance(); }

// A void host method taking the ad kind. The bridge looks the method up first; a missing one
// is skipped.
void callWithKind(const char* method, int kind) {
    bridge().callStaticVoid(Root::hostActivityClass(), method, kKindSignature, {kind});
}

bool askReady(const char* method) {
    return bridge().callStaticBool(Root::hostActivityClass(), method, kReadySignature);
}
} // namespace

Root* Root::RootObject = nullptr;

Root* Root::shared() {
    if (!RootObject) RootObject = new Root();
    return RootObject;
}

// The build passes the class path (CMake cache variable SALON_HOST_ACTIVITY_CLASS).
const char* Root::hostActivityClass() { return SALON_HOST_ACTIVITY_CLASS; }

Root::Root() {
    if (auto id = bridge().callStaticString(hostActivityClass(), "getUniqueID", "()Ljava/lang/String;"))
        m_deviceId = *id;
}

void Root::loadAds(int kind) { callWithKind("loadAd", kind); }
void Root::showAds(int kind) { callWithKind("showAd", kind); }
void Root::hideAds(int kind) { callWithKind("hideAd", kind); }

bool Root::isUnityAdsReady() { return askReady("isUnityAdsReady"); }
bool Root::isChartboostAdsReady() { return askReady("isChartboostAdsReady"); }

bool Root::showUnityAds(int kind) {
    if (!isUnityAdsReady()) return false;
    callWithKind("showUnityAds", kind);
    return true;
}

bool Root::showChartboostAds() {
    if (!isChartboostAdsReady()) return false;
    callWithKind("showAd", kChartboostKind);
    return true;
}

} // namespace salon
