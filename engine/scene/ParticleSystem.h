// A particle system read from a particle list (an XML property list of our own keys, see
// docs/particle-format.md): it emits particles at a rate, moves them under gravity, grows or
// shrinks and fades them over their life, and draws each as a quad (additive when asked).
//
// Particles are "free": once emitted they live in world space, so moving the system (a trail
// under the finger) leaves the earlier particles where they were born. New particles start at
// the system's current world position. Randomness comes from engine::Random, so a run repeats
// exactly under a seed. A list may move the emission area away from the system's position (its
// offset), so an effect placed at one spot can rise from another (a splash in a bowl beside it).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Color.h"
#include "engine/base/Geometry.h"
#include "engine/render/RenderList.h"
#include "engine/scene/Node.h"

namespace engine {

class Texture;

// What a particle list describes. The defaults are what a list that omits a key gets.
struct ParticleConfig {
    std::string texture;    // picture of one particle; empty: plain coloured squares
    float duration = -1;    // seconds of emission; -1 emits for ever
    int maxParticles = 50;  // particles alive at once
    float emissionRate = 0; // per second; 0 means maxParticles / life
    float life = 0, lifeVariance = 0;
    float speed = 0, speedVariance = 0;
    float angle = 0, angleVariance = 0; // degrees, 0 = right, 90 = up
    Vec2 gravity;                       // points per second squared
    Vec2 positionVariance;              // half-size of the emission area
    Vec2 offset;                        // centre of the emission area, from the system's position
    float startSize = 0, startSizeVariance = 0;
    float endSize = 0, endSizeVariance = 0; // endSize -1 keeps the start size
    Color4F startColor{1, 1, 1, 1}, startColorVariance{0, 0, 0, 0};
    Color4F endColor{1, 1, 1, 0}, endColorVariance{0, 0, 0, 0};
    float spin = 0, spinVariance = 0; // degrees per second
    BlendMode blend = BlendMode::Normal;

    // The rate actually used: emissionRate, or maxParticles / life when it is 0.
    float effectiveRate() const;
};

// The limits of a particle list (docs/particle-format.md), far above the game's own effects (160
// particles, 58 points, 163,840 square points, other numbers 460 at most); a list past one is
// refused rather than drawn at seconds a frame. Drawing cost grows with the particles times their
// area, so besides the pool and the size their product is capped: maxParticles times the square
// of the largest size.
inline constexpr int kMaxParticlePool = 2000;          // maxParticles
inline constexpr float kMaxParticleSize = 256;         // startSize / endSize with their variance, points
inline constexpr double kMaxParticleCover = 4'000'000; // maxParticles x largest size^2, square points
inline constexpr double kMaxParticleNumber = 1e6;      // the magnitude of any other number

struct ParticleListCheck {
    std::string problem;    // empty when the list was read
    bool overLimit = false; // a sound list that passes one of the limits above (else damaged)
};

// Reads the text of a particle list into `out`. On a problem `out` keeps its defaults. Never
// throws; never fetches anything.
ParticleListCheck checkParticleList(std::string_view text, ParticleConfig& out);
// The same, giving only the problem (empty on success).
std::string parseParticleList(std::string_view text, ParticleConfig& out);

class ParticleSystem : public Node {
public:
    struct Particle {
        Vec2 position; // world space
        Vec2 velocity;
        float life = 0, totalLife = 0;
        float size = 0, sizeDelta = 0;
        Color4F color, colorDelta;
        float rotation = 0, spin = 0;
    };

    // A system from a particle list found through the search paths. A missing or damaged list
    // is reported as an asset error and gives an empty system that never emits: the scene goes on.
    static ParticleSystem* create(std::string_view plistFile);
    // A system from a description already in memory (tests, generated effects).
    static ParticleSystem* createWithConfig(const ParticleConfig& config, std::string name = {});
    ~ParticleSystem() override;

    const char* kindName() const override { return "particles"; }
    // The particle list the game named (what the automation dump shows for this node).
    std::string pictureName() const override { return m_file; }

    // Ends emission; particles already out live out their life. Traced as "stop".
    void stopSystem();
    // A burst: clears the living particles, resets the clock and emits afresh from where the
    // system stands. Traced as "burst".
    void resetSystem();
    // True while the system emits (until stopSystem or the end of its duration).
    bool isActive() const { return m_active; }

    // Moves the system; only new particles start at the new place (plus the list's offset). A change of position made
    // while the system is in the running scene is traced as "move" (actions moving a system
    // through Node go untraced, like any per-frame motion).
    void setPosition(Vec2 position);
    void setPosition(float x, float y) { setPosition(Vec2{x, y}); }
    void setPositionX(float x) { setPosition(Vec2{x, position().y}); }
    void setPositionY(float y) { setPosition(Vec2{position().x, y}); }

    // Remove the node from its parent once a stopped system has no particle left.
    void setAutoRemoveOnFinish(bool remove) { m_autoRemove = remove; }
    void setBlendMode(BlendMode mode) { m_config.blend = mode; }

    const ParticleConfig& config() const { return m_config; }
    // Tones the description down for calmer effects, once per system (later calls do nothing):
    // `countFactor` of the particles (alive at once and per second, at least one) at
    // `speedFactor` of their speed; both factors are clamped to 0..1. Takes effect from the next
    // particle emitted.
    void calmDown(float countFactor, float speedFactor);
    bool isCalmed() const { return m_calmed; }
    // False for a system whose list was missing or damaged.
    bool isLoaded() const { return m_loaded; }
    const std::string& file() const { return m_file; }
    std::size_t particleCount() const { return m_particles.size(); }
    const std::vector<Particle>& particles() const { return m_particles; }
    float elapsed() const { return m_elapsed; }

    void update(float dt) override;
    void draw(RenderList& list, const Transform& world) override;

private:
    ParticleSystem() = default;
    void setup(const ParticleConfig& config, bool loaded);
    void emitOne(Vec2 origin);
    void traceOp(const char* op) const;

    ParticleConfig m_config;
    std::string m_file;
    bool m_loaded = false;
    Texture* m_texture = nullptr; // retained
    std::vector<Particle> m_particles;
    float m_elapsed = 0;
    float m_emitCounter = 0;
    bool m_active = false;
    bool m_autoRemove = false;
    bool m_calmed = false;
};

} // namespace engine
