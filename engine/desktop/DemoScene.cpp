// The demo scene and its generated pictures.
#include "engine/desktop/DemoScene.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <vector>

#include "engine/base/AppIdentity.h"
#include "engine/actions/Actions.h"
#include "engine/audio/AudioEngine.h"
#include "engine/actions/Ease.h"
#include "engine/base/Log.h"
#include "engine/input/EventListener.h"
#include "engine/io/FileUtils.h"
#include "engine/io/UserDefault.h"
#include "engine/runtime/Director.h"
#include "engine/platform/View.h"
#include "engine/input/EventDispatcher.h"
#include "engine/render/sdl/PngFile.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

namespace engine::desktop {
namespace {
// Builds a small interactive scene whose pictures and sound are computed in code, so it needs no
// asset files of its own. On launch a view is made ready, missing pictures and the sound are
// written below the writable folder, which joins the search path, and only then is the scene
// created, since its sprites load those files by name. In the scene a touch either drags the comb
// or counts as a tap, which stores a new total, throws sparks and plays the pop.
constexpr const char* kTapsKey = "demoTaps";
constexpr const char* kPopSound = "demo/pop.wav";
constexpr float kPi = 3.14159265358979f;

// Colour is not multiplied by alpha. Shades may go slightly above 1, because paint() clamps when
// it writes bytes.
struct Rgba {
    float r, g, b, a;
};

// Draws a picture by asking `shade` for every pixel, with 4 x 4 samples a pixel for smooth edges.
Image paint(int width, int height, const std::function<Rgba(float x, float y)>& shade) {
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    // Samples sit at the centres of a 4 by 4 grid: offsets 0.125, 0.375, 0.625 and
                    // 0.875 within the pixel.
                    Rgba c = shade(static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / 4,
                                   static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / 4);
                    // Weighting by alpha keeps the black of fully transparent samples out of the
                    // average; without it, edges would get a dark rim.
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            }
            std::uint8_t* out = image.rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                                     static_cast<std::size_t>(x)) *
                                                        4;
            auto channel = [](float v) {
                return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
            };
            // Colour is divided by the summed alpha, but alpha by the sample count. With 8 of 16
            // samples inside an opaque shape, the colour stays at full strength and alpha is 0.5,
            // stored as 128. The test avoids dividing by zero where nothing was hit.
            out[0] = channel(a > 0 ? r / a : 0);
            out[1] = channel(a > 0 ? g / a : 0);
            out[2] = channel(a > 0 ? b / a : 0);
            out[3] = channel(a / 16);
        }
    }
    return image;
}

Image backdropPicture() {
    return paint(320, 480, [](float x, float y) {
        float t = y / 480;
        Rgba c{1.0f - 0.25f * t, 0.80f - 0.15f * t, 0.90f + 0.05f * t, 1};
        // polka dots, every other row shifted by half a step
        float cx = std::fmod(x + static_cast<float>(static_cast<int>(y / 60) % 2) * 30, 60.0f) - 30;
        float cy = std::fmod(y, 60.0f) - 30;
        // Dots have radius 8 and sit in the middle of 60-pixel cells: centres at x = 30, 90 and so
        // on in the first row, at 0, 60 and so on in the second.
        if (cx * cx + cy * cy < 64) c = {1, 1, 1, 1};
        return c;
    });
}

Image ballPicture() {
    return paint(96, 96, [](float x, float y) {
        float dx = x - 48, dy = y - 48;
        if (dx * dx + dy * dy > 46 * 46) return Rgba{0, 0, 0, 0};
        // The highlight lies up and left of the centre. Light is full within 12 pixels of it (1.2
        // - 12/60 = 1) and falls to the floor of 0.35 at 51 pixels.
        float light = std::clamp(1.2f - std::hypot(x - 34, y - 32) / 60, 0.35f, 1.0f);
        return Rgba{0.98f * light + 0.1f, 0.42f * light, 0.45f * light, 1};
    });
}

Image starPicture() {
    // five points: ten corners alternating between the outer and the inner radius
    Vec2 corners[10];
    // Rows count downwards, so subtracting the cosine puts corner 0 at the top, (32, 3). Corner 5,
    // an inner one, lands at the bottom, (32, 45.5).
    for (int i = 0; i < 10; ++i) {
        float radius = i % 2 == 0 ? 30.0f : 12.5f;
        float angle = static_cast<float>(i) * kPi / 5;
        corners[i] = {32 + radius * std::sin(angle), 33 - radius * std::cos(angle)};
    }
    return paint(64, 64, [corners](float x, float y) {
        bool inside = false; // even-odd rule
        // j trails i by one and starts at 9, which includes the edge that closes the outline.
        for (int i = 0, j = 9; i < 10; j = i++) {
            const Vec2 &a = corners[i], &b = corners[j];
            // The first test passes only if the edge's ends lie on different sides of the row, so
            // the division never meets a horizontal edge with zero height.
            if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
        }
        if (!inside) return Rgba{0, 0, 0, 0};
        float glow = 1 - std::hypot(x - 32, y - 33) / 30;
        return Rgba{1, 0.78f + 0.2f * glow, 0.15f + 0.5f * glow, 1};
    });
}

Image combPicture() {
    return paint(200, 64, [](float x, float y) {
        bool spine = y < 24 && x > 4 && x < 196;
        // A tooth is 7 wide and repeats every 12: from 10 to 17, from 22 to 29, and so on, 15
        // teeth in the 180 pixels.
        bool tooth = y >= 24 && y < 60 && x > 10 && x < 190 && std::fmod(x - 10, 12.0f) < 7;
        if (!spine && !tooth) return Rgba{0, 0, 0, 0};
        return Rgba{0.55f, 0.35f, 0.85f, 1};
    });
}

Image sparkPicture() {
    return paint(16, 16, [](float x, float y) {
        float r = std::hypot(x - 8, y - 8) / 8;
        return Rgba{1, 1, 1, std::clamp(1 - r, 0.0f, 1.0f)};
    });
}
// A short rising "pop": a sine sweep under a fast decay, 16-bit mono PCM.
bool writePopSound(const std::filesystem::path& path, std::string& reason) {
    constexpr int kRate = 22050;
    // An eighth of a second: 22050 / 8 gives 2756 samples.
    constexpr int kSamples = kRate / 8;
    std::vector<std::int16_t> samples(kSamples);
    double phase = 0;
    for (int i = 0; i < kSamples; ++i) {
        double t = static_cast<double>(i) / kRate;
        // The phase is summed step by step because the pitch changes, from 420 Hz to about 745 Hz;
        // this keeps the wave continuous.
        phase += 2 * 3.14159265358979 * (420 + 2600 * t) / kRate;
        // The second factor ramps up over the first 2.5 ms, so the sound does not start with a
        // click. The decay is down to about 3 percent at the end.
        double envelope = std::exp(-t * 28) * std::min(1.0, t * 400);
        samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::sin(phase) * envelope * 20000);
    }
    // Bytes are put out lowest first by shifting, so the file is the same whatever the machine's
    // byte order.
    auto le32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto le16 = [](std::uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    // The header takes 44 bytes, and the first size leaves out the 8 bytes up to and including
    // itself, hence 36 plus the data: 5548 for 5512 bytes of samples.
    std::string header = "RIFF" + le32(36 + dataBytes) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(kRate) +
                         le32(kRate * 2) + le16(2) + le16(16) + "data" + le32(dataBytes);
    std::error_code ec;
    // An error here is not reported at once; if the folder is missing, the stream fails to open
    // and the check after the writes returns the reason.
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    for (std::int16_t sample : samples) out.write(le16(static_cast<std::uint16_t>(sample)).data(), 2);
    if (!out) {
        reason = "cannot write " + path.string();
        return false;
    }
    return true;
}
} // namespace

// Only files that do not resolve are generated, so pictures in the asset root take precedence. The
// first failure is logged and stops the work; files written before it stay.
bool prepareDemoAssets() {
    struct Picture {
        const char* name;
        Image (*draw)();
    };
    const Picture pictures[] = {{"demo/backdrop.png", backdropPicture},
                                {"demo/ball.png", ballPicture},
                                {"demo/star.png", starPicture},
                                {"demo/comb.png", combPicture},
                                {"demo/spark.png", sparkPicture}};
    FileUtils& files = FileUtils::instance();
    const std::filesystem::path folder = files.writableFolder() / "demo-pictures";
    bool added = false;
    for (const Picture& picture : pictures) {
        if (files.resolve(picture.name)) continue; // the asset root has it
        std::string reason;
        if (!writePngFile(picture.draw(), folder / picture.name, reason)) {
            logTagged(LogLevel::Error, "demo", "cannot draw %s: %s", picture.name, reason.c_str());
            return false;
        }
        // The folder is registered once, however many pictures were missing.
        if (!added) {
            files.addSearchPath(folder.string());
            added = true;
        }
    }
    if (!files.resolve(kPopSound)) {
        std::string reason;
        if (!writePopSound(folder / kPopSound, reason)) {
            logTagged(LogLevel::Error, "demo", "cannot make %s: %s", kPopSound, reason.c_str());
            return false;
        }
        // Needed when every picture was found and the sound alone had to be written.
        if (!added) files.addSearchPath(folder.string());
    }
    return true;
}

DemoLayer* DemoLayer::create() { return createAutoreleased<DemoLayer>(); }

bool DemoLayer::init() {
    if (!Layer::init()) return false;
    Size size = contentSize();

    auto* backdrop = Sprite::create("demo/backdrop.png");
    backdrop->setName("backdrop");
    backdrop->setPosition(size.width / 2, size.height / 2);
    // Guards the division when the picture has no width. For a 320 by 480 picture on a 640 by 960
    // layer, both factors are 2.
    if (backdrop->contentSize().width > 0)
        backdrop->setScale(size.width / backdrop->contentSize().width, size.height / backdrop->contentSize().height);
    addChild(backdrop, -1);

    auto* ball = Sprite::create("demo/ball.png");
    ball->setName("ball");
    ball->setPosition(140, 760);
    addChild(ball);
    // The steps end at the position and scale they started from, (140, 760) and 1, so the loop
    // repeats without a jump.
    ball->runAction(RepeatForever::create(Sequence::create({
        EaseAction::create(MoveTo::create(1.2f, {500, 760}), EaseKind::CubicInOut),
        EaseAction::create(ScaleTo::create(0.4f, 1.3f), EaseKind::BackInOut),
        EaseAction::create(ScaleTo::create(0.4f, 1.0f), EaseKind::BackInOut),
        EaseAction::create(MoveTo::create(1.2f, {140, 760}), EaseKind::BounceInOut),
        Wait::create(0.3f),
    })));

    auto* star = Sprite::create("demo/star.png");
    star->setName("star");
    star->setPosition(size.width / 2, size.height / 2);
    star->setScale(2.0f);
    addChild(star);
    star->runAction(RepeatForever::create(RotateBy::create(4.0f, 360)));
    // Runs beside the rotation as a separate loop, so the two-second fade and the four-second turn
    // keep their own time.
    star->runAction(RepeatForever::create(Sequence::create({FadeTo::create(1.0f, 120), FadeTo::create(1.0f, 255)})));

    m_comb = Sprite::create("demo/comb.png");
    m_comb->setName("comb");
    m_comb->setPosition(size.width / 2, 200);
    addChild(m_comb, 1);

    // The handlers capture this layer by plain pointer, so they must not be called after it is
    // gone.
    auto* touches = TouchListener::create();
    touches->setSwallowTouches(true);
    touches->onTouchBegan = [this](Touch* touch, Event*) { return touchBegan(touch->location()); };
    touches->onTouchMoved = [this](Touch* touch, Event*) { touchMoved(touch->location()); };
    touches->onTouchEnded = [this](Touch* touch, Event*) { touchEnded(touch->location()); };
    Director::instance().eventDispatcher().addListenerWithSceneGraphPriority(touches, this);

    auto* keys = KeyboardListener::create();
    keys->onKeyReleased = [](KeyCode key, Event*) {
        if (key != KeyCode::Back) return;
        log("demo: back key, ending");
        Director::instance().end();
    };
    Director::instance().eventDispatcher().addListenerWithFixedPriority(keys, 1);
    return true;
}

// A touch on the comb starts a drag and is not counted as a tap. Both paths return true. The pop's
// pan takes 320 as the middle: x = 480 gives 0.5, and the clamp covers points beyond the edges.
bool DemoLayer::touchBegan(Vec2 point) {
    if (m_comb->boundingBox().containsPoint(point)) {
        m_draggingComb = true;
        // Remembers where the comb was gripped so it does not jump to the finger. With the comb at
        // (320, 200) and a touch at (300, 190), the offset is (20, 10), and a move to (400, 300)
        // puts it at (420, 310).
        m_grabOffset = m_comb->position() - point;
        m_comb->runAction(ScaleTo::create(0.1f, 1.15f));
        log("demo: comb picked up at (%.0f, %.0f)", static_cast<double>(point.x), static_cast<double>(point.y));
        return true;
    }
    int taps = UserDefault::instance().getInt(kTapsKey, 0) + 1;
    UserDefault::instance().setInt(kTapsKey, taps);
    log("demo: tap %d at (%.0f, %.0f)", taps, static_cast<double>(point.x), static_cast<double>(point.y));
    burstAt(point);
    // a pop, panned towards the side that was touched
    AudioEngine::instance().playEffect(kPopSound, false, 1.0f, std::clamp(point.x / 320 - 1, -1.0f, 1.0f), 0.8f);
    return true;
}

void DemoLayer::touchMoved(Vec2 point) {
    if (m_draggingComb) m_comb->setPosition(point + m_grabOffset);
}

void DemoLayer::touchEnded(Vec2 point) {
    // Taps end here too, and they have nothing to put down.
    if (!m_draggingComb) return;
    m_draggingComb = false;
    m_comb->runAction(ScaleTo::create(0.1f, 1.0f));
    log("demo: comb put down at (%.0f, %.0f)", static_cast<double>(point.x), static_cast<double>(point.y));
}

void DemoLayer::burstAt(Vec2 point) {
    ParticleConfig sparks;
    sparks.texture = "demo/spark.png";
    sparks.duration = 0.15f;
    // Matches the emission: 400 a second for 0.15 seconds is 60 particles. Raising the rate or the
    // duration calls for a higher limit.
    sparks.maxParticles = 60;
    sparks.emissionRate = 400;
    sparks.life = 0.7f;
    sparks.lifeVariance = 0.2f;
    sparks.speed = 260;
    sparks.speedVariance = 80;
    sparks.angle = 90;
    // A spread of 180 to either side of 90 covers the full circle.
    sparks.angleVariance = 180;
    sparks.gravity = {0, -400};
    sparks.startSize = 26;
    sparks.startSizeVariance = 8;
    sparks.endSize = 6;
    sparks.startColor = {1, 0.9f, 0.4f, 1};
    sparks.startColorVariance = {0, 0.1f, 0.3f, 0};
    sparks.endColor = {1, 0.4f, 0.8f, 0};
    sparks.blend = BlendMode::Additive;
    auto* burst = ParticleSystem::createWithConfig(sparks, "demo-sparks");
    burst->setName("sparks");
    burst->setPosition(point);
    // Every tap adds another system to the layer, so finished ones have to go or they would pile
    // up.
    burst->setAutoRemoveOnFinish(true);
    addChild(burst, 2);
    burst->resetSystem();
}

Scene* createDemoScene() {
    auto* scene = Scene::create();
    scene->addChild(DemoLayer::create());
    return scene;
}

// A view that is already set is kept and only given the design resolution. If the assets cannot be
// prepared, this returns false before a scene is created.
bool DemoApplication::onLaunch() {
    Director& director = Director::instance();
    if (!director.view()) director.setView(View::create(appIdentity().name + " demo"));
    director.view()->setDesignResolution({640, 960}, FitPolicy::ExactFit);
    director.setFrameInterval(1.0 / 30.0);
    if (!prepareDemoAssets()) return false;
    director.runWithScene(createDemoScene());
    return true;
}

void DemoApplication::onEnterBackground() { Director::instance().stopFrameLoop(); }
void DemoApplication::onEnterForeground() { Director::instance().startFrameLoop(); }

} // namespace engine::desktop
