// Particle systems: the particle list reader and the emitter / simulation / drawing.
#include "engine/scene/ParticleSystem.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include <pugixml.hpp>

#include "engine/base/AssetErrors.h"
#include "engine/base/Numbers.h"
#include "engine/base/Random.h"
#include "engine/base/Trace.h"
#include "engine/io/FileUtils.h"
#include "engine/render/Texture.h"

namespace engine {
namespace {

// What is wrong with a list, and whether it is a limit rather than damage.
struct Refusal {
    std::string text;
    // checkParticleList copies this flag into its result, and create uses it to word the asset
    // error as a passed limit or as damage.
    bool overLimit = false;
};

// Whole numbers in full ("1000000", not "1e+06"), others as short as they round-trip.
std::string formatNumber(double value) {
    // Below 1e15 a double still holds each whole number exactly, so printing it in full shows no
    // false digits. The test is also false for infinity, which goes to formatReal.
    bool whole = value == std::floor(value) && std::fabs(value) < 1e15;
    return whole ? formatWholeReal(value) : formatReal(value);
}

// The result is a view into the caller's characters, so it must not outlive them. The casts matter
// because std::isspace is undefined for a negative char, which a UTF-8 byte can be.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Writes `out` only on success. Surrounding space and one leading plus are dropped before
// parseReal sees the text, so " +5 " is read as "5"; text with nothing left is refused.
bool parseNumber(std::string_view text, double& out) {
    text = trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    auto value = parseReal(text);
    if (!value) return false;
    out = *value;
    return true;
}

// Splits the text at white space and needs exactly four parts, each 0..1. "1 0.5 0 1" is read,
// while "1 1 1" ends with count 3 and fails. `out` is written after the last check, so a refused
// colour leaves the earlier one in place.
bool parseColor(std::string_view text, Color4F& out) {
    float parts[4];
    int count = 0;
    text = trim(text);
    while (!text.empty()) {
        std::size_t space = 0;
        while (space < text.size() && !std::isspace(static_cast<unsigned char>(text[space]))) ++space;
        // This must come before the store below: a fifth part would otherwise be written past the
        // end of `parts`.
        if (count == 4) return false;
        double value = 0;
        if (!parseNumber(text.substr(0, space), value) || value < 0 || value > 1) return false;
        parts[count++] = static_cast<float>(value);
        text = trim(text.substr(space));
    }
    if (count != 4) return false;
    out = {parts[0], parts[1], parts[2], parts[3]};
    return true;
}

enum class Check { Any, NotNegative, Positive };

// The member pointer lets one loop in applyKey store whichever field the key names, so a plain
// number key needs just a new row in the table.
struct NumberKey {
    const char* name;
    float ParticleConfig::*field;
    Check check;
};

// Two member pointers are chained: `field` picks the vector in the config and `part` picks its x
// or y. Each axis is thus a key of its own and can be given without the other.
struct VectorKey {
    const char* name;
    Vec2 ParticleConfig::*field;
    float Vec2::*part;
    Check check;
};

struct ColorKey {
    const char* name;
    Color4F ParticleConfig::*field;
};

// Only keys whose rule fits a Check belong here. duration and endSize also take the special value
// -1, and maxParticles has its own limit, so applyKey handles those three by name.
constexpr NumberKey kNumberKeys[] = {
    {"emissionRate", &ParticleConfig::emissionRate, Check::NotNegative},
    {"life", &ParticleConfig::life, Check::NotNegative},
    {"lifeVariance", &ParticleConfig::lifeVariance, Check::NotNegative},
    {"speed", &ParticleConfig::speed, Check::Any},
    {"speedVariance", &ParticleConfig::speedVariance, Check::NotNegative},
    {"angle", &ParticleConfig::angle, Check::Any},
    {"angleVariance", &ParticleConfig::angleVariance, Check::NotNegative},
    {"startSize", &ParticleConfig::startSize, Check::NotNegative},
    {"startSizeVariance", &ParticleConfig::startSizeVariance, Check::NotNegative},
    {"endSizeVariance", &ParticleConfig::endSizeVariance, Check::NotNegative},
    {"spin", &ParticleConfig::spin, Check::Any},
    {"spinVariance", &ParticleConfig::spinVariance, Check::NotNegative},
};

const VectorKey kVectorKeys[] = {
    {"gravityX", &ParticleConfig::gravity, &Vec2::x, Check::Any},
    {"gravityY", &ParticleConfig::gravity, &Vec2::y, Check::Any},
    {"positionVarianceX", &ParticleConfig::positionVariance, &Vec2::x, Check::NotNegative},
    {"positionVarianceY", &ParticleConfig::positionVariance, &Vec2::y, Check::NotNegative},
    {"offsetX", &ParticleConfig::offset, &Vec2::x, Check::Any},
    {"offsetY", &ParticleConfig::offset, &Vec2::y, Check::Any},
};

constexpr ColorKey kColorKeys[] = {
    {"startColor", &ParticleConfig::startColor},
    {"startColorVariance", &ParticleConfig::startColorVariance},
    {"endColor", &ParticleConfig::endColor},
    {"endColorVariance", &ParticleConfig::endColorVariance},
};

// Runs after numberValue has checked the magnitude, so it only has to judge the sign. Zero passes
// NotNegative.
bool passes(double value, Check check) {
    switch (check) {
    case Check::Any: return true;
    case Check::NotNegative: return value >= 0;
    case Check::Positive: return value > 0;
    }
    return false;
}

// A number value: <real> or <integer>, finite and, when `capped`, within kMaxParticleNumber.
std::optional<Refusal> numberValue(std::string_view key, const pugi::xml_node& value, double& out, bool capped = true) {
    std::string_view tag = value.name();
    // The tag is tested first, so a <string> holding digits is refused without being parsed.
    if ((tag != "real" && tag != "integer") || !parseNumber(value.child_value(), out))
        return Refusal{"key '" + std::string(key) + "': expected a finite number (<real> or <integer>)"};
    // Messages quote the number as the list wrote it, not as it was parsed, so that it can be
    // found by searching the list.
    const std::string written(trim(value.child_value()));
    // The limits themselves are allowed: 1000000 passes and 1000001 is refused. `out` already
    // holds the number by now, so callers must look at the refusal before using it.
    if (capped && out > kMaxParticleNumber)
        return Refusal{std::string(key) + " " + written + " is over the limit of " + formatNumber(kMaxParticleNumber),
                       true};
    if (capped && out < -kMaxParticleNumber)
        return Refusal{std::string(key) + " " + written + " is under the limit of " + formatNumber(-kMaxParticleNumber),
                       true};
    return std::nullopt;
}

bool stringValue(const pugi::xml_node& value, std::string& out) {
    if (std::string_view(value.name()) != "string") return false;
    out = std::string(trim(value.child_value()));
    return true;
}

// Applies one key / value pair; nothing when it is fine.
std::optional<Refusal> applyKey(std::string_view key, const pugi::xml_node& value, ParticleConfig& c) {
    // Refusals made here leave overLimit false and so count as damage; the limit cases build their
    // Refusal directly.
    auto bad = [&](std::string_view what) { return Refusal{"key '" + std::string(key) + "': " + std::string(what)}; };
    double number = 0;
    std::string text;
    // The three tables are searched first, then the keys with rules of their own. A key given
    // twice is simply applied twice, so the later value stands.
    for (const NumberKey& k : kNumberKeys) {
        if (key != k.name) continue;
        if (auto refused = numberValue(key, value, number)) return refused;
        if (!passes(number, k.check)) return bad("must not be negative");
        c.*k.field = static_cast<float>(number);
        return std::nullopt;
    }
    for (const VectorKey& k : kVectorKeys) {
        if (key != k.name) continue;
        if (auto refused = numberValue(key, value, number)) return refused;
        if (!passes(number, k.check)) return bad("must not be negative");
        (c.*k.field).*k.part = static_cast<float>(number);
        return std::nullopt;
    }
    for (const ColorKey& k : kColorKeys) {
        if (key != k.name) continue;
        // parseColor writes straight into the config, which is fine because it does so only when
        // all four parts are good.
        if (!stringValue(value, text) || !parseColor(text, c.*k.field))
            return bad("expected <string>r g b a</string>, each 0..1");
        return std::nullopt;
    }
    if (key == "texture") {
        if (!stringValue(value, text)) return bad("expected a <string>");
        c.texture = text;
    } else if (key == "blend") {
        if (!stringValue(value, text)) return bad("expected a <string>");
        if (text == "additive") c.blend = BlendMode::Additive;
        else if (text == "normal") c.blend = BlendMode::Normal;
        else return bad("expected 'additive' or 'normal'");
    } else if (key == "duration") {
        if (auto refused = numberValue(key, value, number)) return refused;
        // Only exactly -1 has the special meaning; -0.5 is refused. The comparison is exact
        // because -1 has an exact floating-point form.
        if (number < 0 && number != -1) return bad("expected -1 (for ever) or seconds >= 0");
        c.duration = static_cast<float>(number);
    } else if (key == "maxParticles") {
        // Its own limit, far below the one of other numbers.
        if (auto refused = numberValue(key, value, number, false)) return refused;
        // The checks run before the cast to int below: once the number is whole and between 1 and
        // kMaxParticlePool, the conversion loses nothing and cannot overflow.
        if (number != std::floor(number)) return bad("expected a whole number");
        if (number < 1) return bad("expected at least 1");
        if (number > kMaxParticlePool)
            return Refusal{"maxParticles " + std::string(trim(value.child_value())) + " is over the limit of " +
                               std::to_string(kMaxParticlePool),
                           true};
        c.maxParticles = static_cast<int>(number);
    } else if (key == "endSize") {
        if (auto refused = numberValue(key, value, number)) return refused;
        if (number < 0 && number != -1) return bad("expected -1 (keep the start size) or a size >= 0");
        c.endSize = static_cast<float>(number);
    }
    // Other keys are left for newer readers: ignored.
    return std::nullopt;
}

// A particle's size is its start or end size plus up to its variance: the largest must stay
// within kMaxParticleSize.
std::optional<Refusal> sizeOverLimit(const char* key, float size, const char* varianceKey, float variance) {
    // The sum may equal the limit: size 200 with variance 56 makes 256 and passes, while variance
    // 57 is refused and the message names both keys.
    if (size + variance <= kMaxParticleSize) return std::nullopt;
    std::string text = std::string(key) + " " + formatNumber(size);
    if (variance > 0) text += std::string(" with ") + varianceKey + " " + formatNumber(variance);
    return Refusal{text + " is over the limit of " + formatNumber(kMaxParticleSize) + " points", true};
}

Color4B toColor4B(const Color4F& c, float opacity) {
    auto channel = [](float v) {
        if (!(v > 0)) return std::uint8_t{0}; // also NaN
        if (v >= 1) return std::uint8_t{255};
        return static_cast<std::uint8_t>(std::lround(v * 255.0f));
    };
    return {channel(c.r), channel(c.g), channel(c.b), channel(c.a * opacity)};
}

// Each channel gets a draw of its own, so a variance shifts the hue as well as the brightness. The
// sum is clamped, so a base of 1 can only vary downwards.
Color4F varied(const Color4F& base, const Color4F& variance) {
    auto one = [](float b, float v) { return std::clamp(b + v * Random::symmetric(), 0.0f, 1.0f); };
    // Drawn in a fixed order so that a seed gives the same colours everywhere.
    float r = one(base.r, variance.r);
    float g = one(base.g, variance.g);
    float b = one(base.b, variance.b);
    float a = one(base.a, variance.a);
    return {r, g, b, a};
}

constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

} // namespace

// With the rate left at 0, 50 particles living 2 seconds give 25 per second, which keeps the pool
// just full. A life of 0 gives rate 0 instead of a division by zero.
float ParticleConfig::effectiveRate() const {
    if (emissionRate > 0) return emissionRate;
    if (life > 0) return static_cast<float>(maxParticles) / life;
    return 0;
}

ParticleListCheck checkParticleList(std::string_view text, ParticleConfig& out) {
    pugi::xml_document doc;
    // Default parsing: no entity expansion beyond the XML built-ins, nothing fetched; the
    // DOCTYPE (if any) is skipped.
    pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
    if (!parsed) return {std::string("not well-formed XML: ") + parsed.description()};
    pugi::xml_node plist = doc.child("plist");
    if (!plist) return {"no <plist> element at the top"};
    pugi::xml_node dict = plist.child("dict");
    if (!dict) return {"no <dict> inside <plist>"};

    // Keys are applied to this local copy, so a problem found halfway through leaves nothing
    // half-read in `out`.
    ParticleConfig config;
    for (pugi::xml_node node = dict.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element) continue;
        if (std::string_view(node.name()) != "key") return {"expected <key>, found <" + std::string(node.name()) + ">"};
        std::string key(trim(node.child_value()));
        pugi::xml_node value = node.next_sibling();
        while (value && value.type() != pugi::node_element) value = value.next_sibling();
        // A second <key> straight after the first means the value was left out. Without this test
        // the next key would be taken as the value and all later pairs would be shifted by one.
        if (!value || std::string_view(value.name()) == "key") return {"key '" + key + "' has no value"};
        if (auto refused = applyKey(key, value, config)) return {refused->text, refused->overLimit};
        // Moves on to the value, so that the loop's own step then lands on what follows the pair.
        node = value;
    }
    // Sizes are checked after the loop because keys may come in any order and the limit applies to
    // a size and its variance together.
    auto refused = sizeOverLimit("startSize", config.startSize, "startSizeVariance", config.startSizeVariance);
    if (!refused && config.endSize != -1)
        refused = sizeOverLimit("endSize", config.endSize, "endSizeVariance", config.endSizeVariance);
    if (refused) return {refused->text, refused->overLimit};
    double largest = config.startSize + config.startSizeVariance;
    // With endSize -1 a particle keeps its start size, so the end variance plays no part in the
    // largest size.
    if (config.endSize != -1) largest = std::max(largest, double(config.endSize) + config.endSizeVariance);
    // At the full size of 256, 61 particles cover 3,997,696 square points and pass, while 62 cover
    // 4,063,232 and are refused. `largest` is a double, so the product cannot overflow an int.
    double cover = config.maxParticles * largest * largest;
    if (cover > kMaxParticleCover)
        return {"maxParticles " + std::to_string(config.maxParticles) + " of up to " + formatNumber(largest) +
                    " points cover " + formatNumber(std::round(cover)) + " square points, over the limit of " +
                    formatNumber(kMaxParticleCover),
                true};
    out = config;
    return {};
}

std::string parseParticleList(std::string_view text, ParticleConfig& out) {
    return checkParticleList(text, out).problem;
}

// --- the system ---

ParticleSystem* ParticleSystem::create(std::string_view plistFile) {
    // A node comes back even when reading fails. It then gets a default config and loaded = false,
    // which keeps m_active false both now and after resetSystem.
    auto* system = new ParticleSystem();
    system->m_file = std::string(plistFile);
    ParticleConfig config;
    bool loaded = false;
    if (auto text = FileUtils::instance().readText(plistFile)) {
        ParticleListCheck check = checkParticleList(*text, config);
        if (check.problem.empty()) loaded = true;
        else if (check.overLimit) AssetErrors::report(plistFile, "over a limit of particle lists: " + check.problem);
        else AssetErrors::report(plistFile, "damaged particle list: " + check.problem);
    } else {
        AssetErrors::report(plistFile, "particle list not found");
    }
    system->setup(loaded ? config : ParticleConfig{}, loaded);
    system->autorelease();
    return system;
}

// The config is used as given, without the checks of checkParticleList, so the list limits do not
// hold for it. `name` stands in for the file name in traces.
ParticleSystem* ParticleSystem::createWithConfig(const ParticleConfig& config, std::string name) {
    auto* system = new ParticleSystem();
    system->m_file = std::move(name);
    system->setup(config, true);
    system->autorelease();
    return system;
}

ParticleSystem::~ParticleSystem() {
    // Balances the retain in setup.
    if (m_texture) m_texture->release();
}

void ParticleSystem::setup(const ParticleConfig& config, bool loaded) {
    m_config = config;
    m_loaded = loaded;
    // A system starts emitting at once, with no separate start call.
    m_active = loaded;
    if (loaded && !config.texture.empty()) {
        m_texture = TextureCache::instance().get(config.texture);
        if (m_texture) m_texture->retain();
    }
    // Emission stops at maxParticles, so reserving that many up front spares reallocation while
    // running. The max matters for a negative count from createWithConfig, which would turn into a
    // huge size.
    m_particles.reserve(static_cast<std::size_t>(std::max(0, config.maxParticles)));
    setAnchorPoint({0.5f, 0.5f});
    scheduleUpdate();
}

void ParticleSystem::traceOp(const char* op) const {
    // Tested first so that the fields are not built when tracing is off.
    if (!Trace::enabled()) return;
    Trace::emit("particle", {{"file", m_file}, {"op", op}, {"x", position().x}, {"y", position().y}});
}

void ParticleSystem::calmDown(float countFactor, float speedFactor) {
    if (m_calmed) return;
    m_calmed = true;
    const float count = std::clamp(countFactor, 0.0f, 1.0f);
    const float speed = std::clamp(speedFactor, 0.0f, 1.0f);
    // Adding 0.5 before the cast rounds to nearest: 5 particles at 0.5 give 2.5, then 3. The floor
    // of 1 keeps the pool from closing. With no emissionRate, effectiveRate follows this smaller
    // count by itself.
    m_config.maxParticles = std::max(1, static_cast<int>(static_cast<float>(m_config.maxParticles) * count + 0.5f));
    m_config.emissionRate *= count;
    m_config.speed *= speed;
    m_config.speedVariance *= speed;
}

void ParticleSystem::stopSystem() {
    m_active = false;
    // Drops the unspent fraction of a particle.
    m_emitCounter = 0;
    traceOp("stop");
}

void ParticleSystem::resetSystem() {
    m_particles.clear();
    m_elapsed = 0;
    m_emitCounter = 0;
    // Restarts a system that was stopped or ran out its duration, but not one whose list failed to
    // load. Calming stays in force, since m_config is left alone.
    m_active = m_loaded;
    traceOp("burst");
}

void ParticleSystem::setPosition(Vec2 position) {
    // Setting the same place again must not add a "move" to the trace.
    if (position == this->position()) return;
    Node::setPosition(position);
    if (isRunning()) traceOp("move");
}

// The caller checks that the pool has room. `origin` is already in world space, and the position
// variance is added to it unscaled and unrotated.
void ParticleSystem::emitOne(Vec2 origin) {
    const ParticleConfig& c = m_config;
    Particle p;
    // Every draw from the generator happens in this fixed order (repeatable under a seed).
    float offsetX = c.positionVariance.x * Random::symmetric();
    float offsetY = c.positionVariance.y * Random::symmetric();
    p.position = origin + Vec2{offsetX, offsetY};
    // Variance can pull the life down to 0; such a particle is dropped in the next update.
    p.totalLife = std::max(0.0f, c.life + c.lifeVariance * Random::symmetric());
    p.life = p.totalLife;
    float speed = c.speed + c.speedVariance * Random::symmetric();
    float angle = (c.angle + c.angleVariance * Random::symmetric()) * kDegreesToRadians;
    p.velocity = {std::cos(angle) * speed, std::sin(angle) * speed};
    p.size = std::max(0.0f, c.startSize + c.startSizeVariance * Random::symmetric());
    // The end size is drawn only when it is used, so a list with endSize -1 takes one draw fewer
    // per particle.
    float endSize = c.endSize == -1 ? p.size : std::max(0.0f, c.endSize + c.endSizeVariance * Random::symmetric());
    Color4F start = varied(c.startColor, c.startColorVariance);
    Color4F end = varied(c.endColor, c.endColorVariance);
    p.color = start;
    p.rotation = 0;
    p.spin = c.spin + c.spinVariance * Random::symmetric();
    // Turns the start and end values into change per second, so update needs only dt. Going from
    // size 10 to 30 over 2 seconds gives sizeDelta 10. A life of 0 would divide by zero.
    if (p.totalLife > 0) {
        float inv = 1.0f / p.totalLife;
        p.sizeDelta = (endSize - p.size) * inv;
        p.colorDelta = {(end.r - start.r) * inv, (end.g - start.g) * inv, (end.b - start.b) * inv,
                        (end.a - start.a) * inv};
    } else {
        p.colorDelta = {0, 0, 0, 0};
    }
    m_particles.push_back(p);
}

void ParticleSystem::update(float dt) {
    // Written as a negation so that NaN is turned away along with zero and negative steps.
    if (!(dt > 0)) return;
    const auto pool = static_cast<std::size_t>(std::max(0, m_config.maxParticles));

    // Age and move what is out first, so a particle born this frame starts exactly at the emitter.
    for (std::size_t i = 0; i < m_particles.size();) {
        Particle& p = m_particles[i];
        p.life -= dt;
        if (p.life <= 0) {
            // Fills the gap with the last particle instead of shifting the rest. `i` stays put,
            // because the particle moved here has not been aged yet this frame. The order of
            // particles, and so of drawing, is not kept.
            p = m_particles.back();
            m_particles.pop_back();
            continue;
        }
        // Velocity changes before position, so gravity already counts in this frame's move.
        p.velocity += m_config.gravity * dt;
        p.position += p.velocity * dt;
        p.size = std::max(0.0f, p.size + p.sizeDelta * dt);
        p.color = {p.color.r + p.colorDelta.r * dt, p.color.g + p.colorDelta.g * dt, p.color.b + p.colorDelta.b * dt,
                   p.color.a + p.colorDelta.a * dt};
        p.rotation += p.spin * dt;
        ++i;
    }

    if (m_active) {
        m_elapsed += dt;
        float rate = m_config.effectiveRate();
        if (rate > 0 && m_config.life > 0) {
            // Carries fractions from frame to frame so the average rate holds: 1.6 emits one and
            // keeps 0.6, and another 1.6 makes 2.2, emits two and keeps 0.2.
            m_emitCounter += rate * dt;
            // The offset goes through the node's whole transform, so scaling or rotating the
            // system also moves its emission area.
            Vec2 origin = nodeToWorldTransform().apply(m_config.offset);
            while (m_emitCounter >= 1 && m_particles.size() < pool) {
                emitOne(origin);
                m_emitCounter -= 1;
            }
            // A full pool does not bank emissions for later.
            if (m_particles.size() >= pool) m_emitCounter = std::min(m_emitCounter, 1.0f);
        }
        // Tested after emission, so even a duration of 0 emits for one update. A negative duration
        // never ends.
        if (m_config.duration >= 0 && m_elapsed >= m_config.duration) {
            m_active = false; // the end of its own duration, not a call of the game: not traced
            m_emitCounter = 0;
        }
    }

    // Kept as the last step because removal may free this node; no member may be touched after it.
    if (m_autoRemove && !m_active && m_particles.empty() && parent()) removeFromParent(true);
}

void ParticleSystem::draw(RenderList& list, const Transform& world) {
    if (m_particles.empty() || displayedOpacity() == 0) return;
    if (!m_config.texture.empty() && !m_texture) return; // its picture is missing: nothing to show
    // Particles live in world space; only their size follows the system's world scale.
    float scale = std::sqrt(std::fabs(world.a * world.d - world.b * world.c));
    float opacity = displayedOpacity() / 255.0f;
    Color3B tint = displayedColor();
    for (const Particle& p : m_particles) {
        // Half the side, so the quad sits centred on the particle: size 10 at scale 2 gives 10, a
        // quad 20 wide.
        float half = p.size * scale * 0.5f;
        if (!(half > 0)) continue;
        float radians = p.rotation * kDegreesToRadians;
        float cs = std::cos(radians), sn = std::sin(radians);
        // Clockwise rotation about the particle's centre, then the move to its place.
        Transform t{cs, -sn, sn, cs, p.position.x, p.position.y};
        Color4F c{p.color.r * tint.r / 255.0f, p.color.g * tint.g / 255.0f, p.color.b * tint.b / 255.0f, p.color.a};
        list.addRect(m_texture, t, {-half, -half, 2 * half, 2 * half}, {0, 0, 1, 1}, toColor4B(c, opacity),
                     m_config.blend);
    }
}

} // namespace engine
