// Timeline playback: binding tracks to nodes, the frame clock, and key interpolation.
#include "engine/layout/Timeline.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/base/Trace.h"
#include "engine/scene/Node.h"
#include "engine/scene/Skeleton.h"
#include "engine/scene/Sprite.h"

namespace engine {
namespace {

// Frames are summed from float steps; a hair's breadth short of the last frame counts as there.
constexpr double kFrameEpsilon = 1e-3;

// A spec with a slash goes only through the path lookup, never the name search. The result may be
// null; bind() then leaves that track without a node.
Node* trackTarget(Node* root, const std::string& spec) {
    if (spec.empty()) return root;
    if (spec.find('/') != std::string::npos) return root->getChildByPath(spec);
    if (root->name() == spec) return root;
    return root->findDescendant(spec);
}

bool isStepped(TrackProperty property) {
    return property == TrackProperty::Visible || property == TrackProperty::Picture || property == TrackProperty::Skin;
}

// The range is checked before the narrowing cast, which would wrap: 300 would become 44. In range,
// the value is rounded, so 127.6 gives 128.
std::uint8_t toOpacity(float value) {
    if (!(value > 0)) return 0; // also NaN
    if (value >= 255) return 255;
    return static_cast<std::uint8_t>(std::lround(value));
}

} // namespace

Timeline* Timeline::create(TimelineData data) {
    auto* timeline = new (std::nothrow) Timeline(std::move(data));
    if (timeline) timeline->autorelease();
    return timeline;
}

const TimelineAnimation* Timeline::findAnimation(std::string_view name) const {
    for (const TimelineAnimation& a : m_data.animations)
        if (a.name == name) return &a;
    return nullptr;
}

// Reads only the file's data, so it works before the timeline runs. `node` must equal the track's
// own spec text: "a/b" and "b" do not match even if both lead to the same node.
std::optional<Vec2> Timeline::keyedAtEnd(std::string_view animation, std::string_view node,
                                         TrackProperty property) const {
    const TimelineAnimation* found = findAnimation(animation);
    if (!found) return std::nullopt;
    for (const TimelineTrack& track : m_data.tracks) {
        if (track.node != node || track.property != property) continue;
        const TimelineKey* held = nullptr;
        // Keys rise by frame, so the last one that passes is the latest. With keys at 0, 10 and 30
        // and an end of 20, the value of key 10 is returned, not the blend apply() would show at
        // 20.
        for (const TimelineKey& key : track.keys)
            if (key.frame <= found->end) held = &key;
        if (held) return Vec2{held->x, held->y};
    }
    return std::nullopt;
}

bool Timeline::play(std::string_view animation, bool loop) {
    const TimelineAnimation* found = findAnimation(animation);
    if (!found) {
        logTagged(LogLevel::Warning, "layout", "%s has no animation '%.*s'", m_data.file.c_str(),
                  static_cast<int>(animation.size()), animation.data());
        return false;
    }
    m_animation = found->name;
    m_start = found->start;
    m_end = found->end;
    m_loop = loop;
    m_frame = m_start;
    m_playing = true;
    // Before the timeline has a target there are no bound nodes to set and no name to trace, so
    // both jobs wait for startWithTarget().
    if (m_target) {
        announce();
        apply();
    } else {
        m_announcePending = true;
        m_applyPending = true;
    }
    return true;
}

void Timeline::gotoFrameAndPause(int frame) {
    m_playing = false;
    m_announcePending = false;
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires. With a
    // length of 100, frame 150 becomes 100.
    m_frame = std::clamp(frame, 0, std::max(0, m_data.length));
    if (m_target) apply();
    else m_applyPending = true;
}

void Timeline::resume() {
    // The chosen animation survives a pause or a held frame, so playback goes on from the current
    // frame towards m_end. A finished one-shot sits at m_end and stays stopped.
    if (!m_animation.empty() && m_frame < m_end) m_playing = true;
}

// Meaningful only while the timeline is bound: before the start and after stop() the list is empty
// and the count is 0.
std::size_t Timeline::unboundTrackCount() const {
    return static_cast<std::size_t>(std::count(m_nodes.begin(), m_nodes.end(), nullptr));
}

void Timeline::announce() {
    m_announcePending = false;
    Trace::emit("animation", {{"node", m_target->name()}, {"name", m_animation}, {"loop", m_loop}});
}

void Timeline::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    // Binding comes before the pending apply(), which would otherwise find no nodes and lose the
    // first frame.
    bind();
    if (m_announcePending && m_playing) announce();
    if (m_applyPending) {
        m_applyPending = false;
        apply();
    }
}

void Timeline::stop() {
    m_nodes.clear();
    m_held.clear();
    Action::stop();
}

void Timeline::bind() {
    // m_nodes runs parallel to the tracks; a slot left null keeps the later indices aligned and is
    // skipped by apply().
    m_nodes.assign(m_data.tracks.size(), nullptr);
    m_held.clear();
    for (std::size_t i = 0; i < m_data.tracks.size(); ++i) {
        Node* node = trackTarget(m_target, m_data.tracks[i].node);
        if (!node) {
            logTagged(LogLevel::Warning, "layout", "%s: track node '%s' is not below '%s'", m_data.file.c_str(),
                      m_data.tracks[i].node.c_str(), m_target->name().c_str());
            continue;
        }
        m_nodes[i] = node;
        if (node != m_target) m_held.emplace_back(node);
    }
}

void Timeline::step(float dt) {
    if (!m_target || !m_playing) return;
    m_frame += static_cast<double>(dt) * m_data.fps;
    if (m_frame + kFrameEpsilon < m_end) {
        apply();
        return;
    }
    if (m_loop) {
        double span = m_end - m_start;
        // Overshoot carries into the next round: with start 10 and end 30, frame 35 becomes 15. An
        // empty span stays on its start, since fmod by zero gives NaN.
        m_frame = span > 0 ? m_start + std::fmod(m_frame - m_start, span) : m_start;
        apply();
        return;
    }
    // Lands exactly on the end, so a long step cannot overshoot the final pose. m_playing is
    // cleared before the call-back, which may therefore start another animation.
    m_frame = m_end;
    apply();
    m_playing = false;
    if (m_onEnd) {
        // The call-back may stop this timeline or remove its node; keep this object alive through it.
        RefPtr<Timeline> keep(this);
        // A copy, because play() inside the call-back overwrites m_animation.
        std::string finished = m_animation;
        m_onEnd(finished);
    }
}

void Timeline::apply() {
    const float frame = static_cast<float>(m_frame);
    for (std::size_t i = 0; i < m_data.tracks.size() && i < m_nodes.size(); ++i) {
        Node* node = m_nodes[i];
        const TimelineTrack& track = m_data.tracks[i];
        if (!node || track.keys.empty()) continue;
        // The last key at or before the frame; before the first key the first one holds.
        auto next = std::upper_bound(track.keys.begin(), track.keys.end(), frame,
                                     [](float f, const TimelineKey& k) { return f < static_cast<float>(k.frame); });
        // `next` is the first key after the frame, so among keys sharing a frame the last one
        // wins.
        const TimelineKey& from = next == track.keys.begin() ? *next : *(next - 1);
        float x = from.x, y = from.y;
        // Blending needs a key on both sides; outside the keyed range the first or last value
        // holds.
        if (next != track.keys.begin() && next != track.keys.end() && !isStepped(track.property)) {
            float span = static_cast<float>(next->frame - from.frame);
            float t = span > 0 ? (frame - static_cast<float>(from.frame)) / span : 1.0f;
            // The ease belongs to the key being left. From x 100 at frame 10 to x 200 at frame 20,
            // frame 15 gives t 0.5 and, when linear, 150.
            float eased = applyEase(from.ease, std::clamp(t, 0.0f, 1.0f));
            x = from.x + (next->x - from.x) * eased;
            y = from.y + (next->y - from.y) * eased;
        }
        const std::string* text = from.text >= 0 && static_cast<std::size_t>(from.text) < track.texts.size()
                                      ? &track.texts[static_cast<std::size_t>(from.text)]
                                      : nullptr;
        switch (track.property) {
        case TrackProperty::Position: node->setPosition(x, y); break;
        case TrackProperty::Scale: node->setScale(x, y); break;
        case TrackProperty::Rotation: node->setRotation(x); break;
        case TrackProperty::Opacity: node->setOpacity(toOpacity(x)); break;
        case TrackProperty::Visible: node->setVisible(x >= 0.5f); break;
        case TrackProperty::Picture:
            // apply() runs on each playing step, so the texture is set only when the name differs.
            if (auto* sprite = dynamic_cast<Sprite*>(node); sprite && text && sprite->pictureName() != *text)
                sprite->setTexture(*text);
            break;
        case TrackProperty::Skin:
            if (auto* bone = dynamic_cast<Bone*>(node)) {
                // A valid text takes precedence over the index in x. The range test keeps NaN and
                // huge values away from the int cast, where they would be undefined.
                if (text) {
                    if (bone->shownSkin() != *text) bone->showSkin(std::string_view(*text));
                } else if (x >= -1 && x < 1e6f) {
                    bone->showSkin(static_cast<int>(x));
                }
            }
            break;
        }
    }
}

} // namespace engine
