// The register of persistent flags: every key of the key-value store that the game reads or
// writes, with its type and the default a read passes. The game reaches the store only
// through these named flags, so a key is spelled once.
#pragma once

#include <string>
#include <string_view>

namespace salon {

struct BoolFlag {
    std::string_view key;
    bool fallback;
    bool get() const;
    void set(bool value) const;
};

struct IntFlag {
    std::string_view key;
    int fallback;
    int get() const;
    void set(int value) const;
};

struct TextFlag {
    std::string_view key;
    std::string_view fallback;
    std::string get() const;
    void set(std::string_view value) const;
};

namespace Flags {
// Keys of the running game.
inline constexpr BoolFlag soundState{"soundState", true}; // the music switch
inline constexpr BoolFlag touchState{"touchState", true}; // the touch gate (only through Music)
inline constexpr IntFlag selecChar{"selecChar", 3};       // the chosen girl, 1..3
inline constexpr BoolFlag exitVisible{"exitVisible", false};
inline constexpr BoolFlag isOnLoading{"isOnLoading", false};
inline constexpr BoolFlag bigBannerLoad{"BigBannerload", false};
inline constexpr IntFlag useCase{"useCase", 2};
inline constexpr IntFlag load{"load", 5};
inline constexpr BoolFlag isAdShowing{"isAdShowing", false};
inline constexpr BoolFlag isOnMain{"isOnMain", false};
inline constexpr TextFlag language{"language", ""}; // a two-letter code; empty: the system's

// The parents' corner: how the game plays for this child. Off or on as the corner sets them.
inline constexpr BoolFlag easyTouch{"easyTouch", false};         // taps instead of drags and rubs
inline constexpr BoolFlag voiceState{"voiceState", true};        // the spoken lines
inline constexpr BoolFlag reducedMotion{"reducedMotion", false}; // calmer pulses, shakes and bursts

// Keys the game only writes or only reads.
inline constexpr BoolFlag bannerAllowed{"bannerAllowed", false};
inline constexpr BoolFlag dDone{"dDone", false};
inline constexpr BoolFlag downloadBigBanner{"downloadBigBanner", false};
inline constexpr BoolFlag downloadMoreApps{"downloadmoreapps", false};
inline constexpr IntFlag handPointerPosition{"HandPointerPosition", 0};
inline constexpr IntFlag characterSelected{"characterSelected", 0};
inline constexpr IntFlag show{"show", 1};
inline constexpr BoolFlag downloadExitImageComplete{"downloadExitImageComplete", false};
inline constexpr TextFlag rulesExitMetaResponce{"rulesExitMetaResponce", ""};
} // namespace Flags

} // namespace salon
