// The advertising bridge: the game tells the Java side of the app when to load, show or hide
// an ad by calling static methods of the host activity class through the engine's Java
// bridge. It keeps no ad state; what each ad kind shows is the host's business.
//
//   Root::shared()->hideAds(1);   // creates the single instance on first use
//
// Ad kinds the game uses: 1 the ad each scene shows or hides in its set-up, 2 the interstitial
// of the loading overlay, 4 on the Chartboost path. A host that lacks a method reduces the call
// to nothing (a readiness question answers false); every call, found or not, shows in the
// trace as a "bridge" event. With no JVM (desktop, headless, tests) the calls reach the
// engine's idle-phone stand-in.
#pragma once

#include <string>

namespace salon {

class Root {
public:
    // The single instance, created by the first caller and never destroyed.
    static Root* RootObject;
    // RootObject, creating it first when it is empty.
    static Root* shared();

    // The host activity's JNI class path, a build setting (SALON_HOST_ACTIVITY_CLASS).
    static const char* hostActivityClass();
    static constexpr const char* kDefaultDeviceId = "1234567890";

    // Asks the host for its device identifier ("getUniqueID"); keeps the default without one.
    Root();
    Root(const Root&) = delete;
    Root& operator=(const Root&) = delete;

    void loadAds(int kind);
    void showAds(int kind);
    void hideAds(int kind);
    // The host's readiness answers; false when the method cannot be found.
    bool isUnityAdsReady();
    bool isChartboostAdsReady();
    // Show only when the host says it is ready; true when the show call was made.
    bool showUnityAds(int kind);
    bool showChartboostAds(); // "showAd" with kind 4

    const std::string& deviceId() const { return m_deviceId; }

private:
    std::string m_deviceId = kDefaultDeviceId;
};

} // namespace salon
