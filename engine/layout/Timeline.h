// The timeline of a layout file as an action: key-framed tracks that set node properties, played
// through named animations (once or looping) or held on one frame. The frame clock runs at the
// file's frames per second and is advanced by each step's dt. A timeline runs on the root of a
// tree and addresses its nodes by name; several timelines may run on one root at once.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/actions/Action.h"
#include "engine/actions/Ease.h"
#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"

namespace engine {

class Node;

enum class TrackProperty { Position, Scale, Rotation, Opacity, Visible, Picture, Skin };

struct TimelineKey {
    int frame = 0;
    float x = 0, y = 0; // the value; visible is 0 or 1, a skin index is x
    int text = -1;      // picture or skin by file name: index into the track's texts
    EaseKind ease = EaseKind::Linear;
};

struct TimelineTrack {
    // "" the root the timeline runs on; "a/b" a path of direct children from that root; a bare
    // name the root itself when it has that name, else the first match depth-first below it.
    std::string node;
    TrackProperty property = TrackProperty::Position;
    std::vector<TimelineKey> keys; // frames rising
    std::vector<std::string> texts;
};

struct TimelineAnimation {
    std::string name;
    int start = 0, end = 0;
};

struct TimelineData {
    std::string file; // for messages
    float fps = 60;
    int length = 0;
    std::vector<TimelineTrack> tracks;
    std::vector<TimelineAnimation> animations;
};

class Timeline : public Action {
public:
    using EndCallback = std::function<void(const std::string& animation)>;

    static Timeline* create(TimelineData data);

    // Plays a named animation from its first frame; a one-shot stops on its last frame and calls
    // the end call-back. An unknown name is logged and changes nothing.
    bool play(std::string_view animation, bool loop);
    // Shows one frame and holds it (no animation is playing afterwards).
    void gotoFrameAndPause(int frame);
    // Holds the current frame / goes on from it.
    void pause() { m_playing = false; }
    void resume();
    // Called when a one-shot animation reaches its last frame, with the animation's name.
    void setAnimationEndCallback(EndCallback callback) { m_onEnd = std::move(callback); }

    // The named animation playing now, or empty (none chosen, held on a frame, or ended).
    const std::string& currentAnimation() const { return m_playing ? m_animation : m_none; }
    bool isPlaying() const { return m_playing; }
    bool isLooping() const { return m_loop; }
    float currentFrame() const { return static_cast<float>(m_frame); }
    float fps() const { return m_data.fps; }
    int length() const { return m_data.length; }
    const std::string& fileName() const { return m_data.file; }
    bool hasAnimation(std::string_view name) const { return findAnimation(name) != nullptr; }
    const std::vector<TimelineAnimation>& animations() const { return m_data.animations; }
    // What the file keys for `node`'s `property` at the last frame of `animation`: the value of its
    // last key at or before that frame (x and y; a single value in x). Nothing without such an
    // animation, track or key. For the places a stage reads from its layout instead of typing
    // them again (where a tool comes to rest once it has slid in).
    std::optional<Vec2> keyedAtEnd(std::string_view animation, std::string_view node, TrackProperty property) const;
    // Tracks whose node was not found in the tree the timeline runs on.
    std::size_t unboundTrackCount() const;

    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    // A timeline stays on its node until stopped; a finished one-shot only holds its frame.
    bool isDone() const override { return false; }

private:
    explicit Timeline(TimelineData data) : m_data(std::move(data)) {}

    const TimelineAnimation* findAnimation(std::string_view name) const;
    void bind();
    void apply();
    void announce();

    TimelineData m_data;
    // Per track: the node it drives (retained, except the target itself, which the manager keys on).
    std::vector<Node*> m_nodes;
    std::vector<RefPtr<Node>> m_held;
    double m_frame = 0;
    int m_start = 0, m_end = 0;
    bool m_playing = false;
    bool m_loop = false;
    bool m_applyPending = false;
    bool m_announcePending = false;
    std::string m_animation;
    std::string m_none;
    EndCallback m_onEnd;
};

} // namespace engine
