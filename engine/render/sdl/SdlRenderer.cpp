// The SDL backend: decoded pictures made textures, batching the render list for SDL or drawing
// it with pixman, presenting and reading pixels back.
#include "engine/render/sdl/SdlRenderer.h"

#include "engine/render/sdl/PngFile.h"

#include <algorithm>
#include <array>

#include <SDL.h>
#include <SDL_image.h>

#include "engine/base/AssetErrors.h"
#include "engine/render/QuadCrop.h"
#include "engine/render/RenderList.h"
#include "engine/render/Texture.h"
#include "engine/render/sdl/GlReadBack.h"
#include "engine/render/sdl/PictureLoader.h"
#include "engine/render/sdl/SoftwareRaster.h"

namespace engine {
// What a Texture's backend handle points at: the decoded texture of one renderer, or the
// knowledge that the picture does not decode (so it is reported and tried only once).
struct TextureHandle {
    SDL_Texture* texture = nullptr;
    // Drawing in software: the premultiplied pixels and pixman's image over them (the SDL
    // texture is then made only when someone asks for it).
    std::shared_ptr<DecodedPicture> pixels;
    pixman_image_t* picture = nullptr;
    bool failed = false; // did not decode: reported once, drawn as nothing
    bool opaque = false; // every pixel fully opaque: drawn without blending when the quad is too
    // The part of the picture that is not fully transparent (with a pixel of margin), in uv:
    // quads are drawn over that part only, so the rasteriser blends no empty border.
    float contentU0 = 0, contentV0 = 0, contentU1 = 1, contentV1 = 1;
    bool empty = false; // every pixel fully transparent
    // A GL window's texture holds only the content box above (its whole pixels: the box is
    // measured in them), the quads' texture coordinates mapped into it when drawn.
    bool trimmed = false;
    std::weak_ptr<char> owner;
    // While the picture is being decoded ahead: the loader's result, and what tells the loader
    // that the picture is still wanted (it goes with this handle).
    PictureLoader::Result pending;
    std::shared_ptr<const bool> wanted;
    // Alive as long as this handle: the renderer's list of pictures to upload ahead holds it weakly.
    std::shared_ptr<char> alive = std::make_shared<char>(0);
};

namespace {

// With a GL driver, how much of the pictures decoded ahead may wait to be uploaded (the largest
// of the game's pictures, 640 x 960, is 2.4 MB). While a fade still shows the scene it leaves,
// these wait beside that scene's textures, at the scene change's peak; a frame uploads a few
// pictures at most, so more than a picture or two ahead gains no time.
constexpr std::size_t kGlDecodedAheadBytes = std::size_t{4} << 20;

// The quad shrunk to the picture's content; false when it shows none of it.
bool cropToContent(const Quad& in, const TextureHandle& handle, Quad& out) {
    return engine::cropToContent(
        in, ContentBox{handle.contentU0, handle.contentV0, handle.contentU1, handle.contentV1, handle.empty}, out);
}

bool quadOpaque(const Quad& quad) {
    for (const Vertex& v : quad.corners)
        if (v.color.a != 255) return false;
    return quad.blend == BlendMode::Normal;
}

void destroyHandle(void* pointer) {
    auto* handle = static_cast<TextureHandle*>(pointer);
    if (handle->texture && !handle->owner.expired()) SDL_DestroyTexture(handle->texture);
    SoftwareRaster::releasePicture(handle->picture);
    delete handle;
}

// Draws every kind of geometry the frames use once (plain and textured, in each blend mode) and
// waits for it: a GL driver compiles its shaders on first use, which otherwise made the first
// fade (the first plain-colour quad) a late frame.
void warmUp(SDL_Renderer* renderer) {
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 1, 1);
    const Uint32 pixel = 0x80ffffffu;
    if (texture) SDL_UpdateTexture(texture, nullptr, &pixel, 4);
    const SDL_Vertex corners[3] = {{{0, 0}, {255, 255, 255, 128}, {0, 0}},
                                   {{1, 0}, {255, 255, 255, 128}, {1, 0}},
                                   {{0, 1}, {255, 255, 255, 128}, {0, 1}}};
    for (SDL_BlendMode blend : {SDL_BLENDMODE_BLEND, SDL_BLENDMODE_ADD, SDL_BLENDMODE_NONE}) {
        SDL_SetRenderDrawBlendMode(renderer, blend);
        SDL_RenderGeometry(renderer, nullptr, corners, 3, nullptr, 0);
        if (!texture) continue;
        SDL_SetTextureBlendMode(texture, blend);
        SDL_RenderGeometry(renderer, texture, corners, 3, nullptr, 0);
    }
    Uint32 readBack = 0;
    const SDL_Rect one{0, 0, 1, 1};
    SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ARGB8888, &readBack, 4);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (texture) SDL_DestroyTexture(texture);
}

SDL_BlendMode sdlBlend(BlendMode mode) { return mode == BlendMode::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND; }

bool fullyTransparent(const Quad& quad) {
    for (const Vertex& v : quad.corners)
        if (v.color.a != 0) return false;
    return true;
}
} // namespace

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, SDL_Surface* surface, bool pixman)
    : m_renderer(renderer), m_surface(surface), m_token(std::make_shared<char>(0)), m_format(SDL_PIXELFORMAT_ARGB8888) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(m_renderer, &info) == 0 && info.num_texture_formats > 0) m_format = info.texture_formats[0];
    // The off-screen surface is drawn by pixman (SoftwareRaster), in ARGB, from premultiplied pictures.
    if (m_surface && pixman) {
        m_software = true;
        m_format = SDL_PIXELFORMAT_ARGB8888;
        m_raster = std::make_unique<SoftwareRaster>();
    }
    // Every picture a scene's set-up names starts decoding on the loader's workers at once.
    TextureCache::instance().setOnCreated([this](Texture& texture) { decodeAhead(texture); });
    TextureCache::setDecodedProbe([this](const Texture& texture) { return isDecoded(texture); });
}

bool SdlRenderer::isDecoded(const Texture& texture) {
    // Off-screen (a headless run) the frame that draws a picture waits for its decoding, so the
    // same script makes the same frames on every machine: to the game it is always decoded.
    if (m_surface && !m_window) return true;
    auto* handle = static_cast<TextureHandle*>(texture.backendHandle());
    if (!handle || handle->owner.lock() != m_token) {
        decodeAhead(texture);
        handle = static_cast<TextureHandle*>(texture.backendHandle());
        // Another renderer's: the first draw decodes it anew, as a texture never decoded ahead.
        if (!handle || handle->owner.lock() != m_token) return true;
    }
    // Decoded and made a texture (by uploadAhead); a picture that did not decode is ready too:
    // its first draw reports it and draws nothing.
    if (!handle->pending) return true;
    return handle->pending->ready() && !handle->pending->take()->surface;
}

SdlRenderer::~SdlRenderer() {
    TextureCache::instance().setOnCreated({});
    TextureCache::setDecodedProbe({});
    m_token.reset();    // textures still holding handles of ours stop calling SDL
    m_readBack.reset(); // its buffers go while the renderer's context is still there
    if (!m_surface) PictureLoader::instance().setAheadLimit(0);
    if (m_renderer) SDL_DestroyRenderer(m_renderer);
    if (m_surface) SDL_FreeSurface(m_surface);
}

std::unique_ptr<SdlRenderer> SdlRenderer::createForWindow(SDL_Window* window, std::string& error) {
    // A frame buffer with an alpha channel, although the frame is always opaque: GL drivers that
    // draw on the processor read such a frame back (the camera) by plain copies, and one without
    // alpha through a conversion of every pixel, three to four times slower.
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) {
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    }
    if (renderer) {
        warmUp(renderer);
        std::unique_ptr<SdlRenderer> made(new SdlRenderer(renderer, nullptr, false));
        made->m_readBack = GlReadBack::create(renderer);
        // Uploads keep pace with a few pictures a frame; the decoding ahead need not run further.
        PictureLoader::instance().setAheadLimit(kGlDecodedAheadBytes);
        return made;
    }
    // No GPU: pixman draws into a surface of the window's size, shown through the window's own
    // surface at each present.
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    auto software = createOffscreen(std::max(1, width), std::max(1, height), error);
    if (!software) return nullptr;
    software->m_window = window;
    return software;
}

std::unique_ptr<SdlRenderer> SdlRenderer::createOffscreen(int width, int height, std::string& error,
                                                          SoftwareDrawing drawing) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) {
        error = SDL_GetError();
        return nullptr;
    }
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    if (!renderer) {
        error = SDL_GetError();
        SDL_FreeSurface(surface);
        return nullptr;
    }
    return std::unique_ptr<SdlRenderer>(new SdlRenderer(renderer, surface, drawing == SoftwareDrawing::Pixman));
}

void SdlRenderer::prepareTextures(const RenderList& list) {
    const Texture* last = nullptr;
    for (const Quad& quad : list.quads()) {
        if (!quad.texture || quad.texture == last) continue;
        last = quad.texture;
        ready(*quad.texture);
    }
}

void SdlRenderer::setTurnedBands(bool on) {
    if (m_raster) m_raster->setTurnedBands(on);
}

void SdlRenderer::setTintCache(bool on) {
    if (m_raster) m_raster->setTintCache(on);
}

void SdlRenderer::setOwnSampling(bool on) {
    if (m_raster) m_raster->setOwnSampling(on);
}

void SdlRenderer::decodeAhead(const Texture& texture) {
    if (texture.backendHandle()) return;
    auto* handle = new TextureHandle;
    handle->owner = m_token;
    handle->wanted = std::make_shared<const bool>(true);
    handle->pending = PictureLoader::instance().request(texture.path(), texture.width(), texture.height(), m_format,
                                                        m_software, handle->wanted);
    const_cast<Texture&>(texture).setBackendHandle(handle, destroyHandle);
    // Pictures that were drawn (or went) before an upload ahead took them leave the list here
    // too, when no frame uploads ahead (a headless run).
    if (m_ahead.size() >= 256)
        m_ahead.erase(std::remove_if(m_ahead.begin(), m_ahead.end(),
                                     [](const Ahead& a) { return a.alive.expired() || !a.handle->pending; }),
                      m_ahead.end());
    m_ahead.push_back({handle->alive, handle, &texture});
}

std::size_t SdlRenderer::uploadAhead(double budgetMs, bool makeTextures) {
    const std::uint64_t start = SDL_GetPerformanceCounter();
    const double toMs = 1000.0 / static_cast<double>(SDL_GetPerformanceFrequency());
    auto spent = [&] { return static_cast<double>(SDL_GetPerformanceCounter() - start) * toMs >= budgetMs; };
    PictureLoader::instance().decodeSome(budgetMs);
    std::size_t uploaded = 0;
    if (!makeTextures) return 0;
    for (auto it = m_ahead.begin(); it != m_ahead.end() && !spent();) {
        TextureHandle* handle = it->alive.expired() ? nullptr : it->handle;
        if (!handle || !handle->pending) {
            it = m_ahead.erase(it);
            continue;
        }
        if (!handle->pending->ready()) {
            ++it;
            continue;
        }
        std::shared_ptr<DecodedPicture> picture = handle->pending->take();
        // A picture that did not decode is left for its first draw, which reports it: when an
        // error shows must not depend on how fast the machine is.
        if (!picture->surface) {
            ++it;
            continue;
        }
        handle->pending = {};
        handle->wanted.reset();
        upload(*it->texture, std::move(picture), *handle);
        ++uploaded;
        it = m_ahead.erase(it);
    }
    return uploaded;
}

void SdlRenderer::releaseTextures(const std::vector<const Texture*>& textures) {
    if (m_surface) return;
    for (const Texture* texture : textures) {
        auto* handle = static_cast<TextureHandle*>(texture->backendHandle());
        // Only textures made (a picture still decoding has nothing in the driver yet).
        if (!handle || handle->owner.lock() != m_token || handle->pending || !handle->texture) continue;
        destroyHandle(handle);
        const_cast<Texture*>(texture)->setBackendHandle(nullptr, {});
    }
}

TextureHandle* SdlRenderer::ready(const Texture& texture) {
    auto* handle = static_cast<TextureHandle*>(texture.backendHandle());
    if (handle && handle->owner.lock() == m_token) {
        if (!handle->pending) return handle;
        // Decoded ahead: take the result (usually long ready; decoded here if nobody has
        // started it) and upload it here.
        std::shared_ptr<DecodedPicture> picture = handle->pending->take();
        handle->pending = {};
        handle->wanted.reset();
        if (!picture->surface && picture->error.empty())
            picture = decodePicture(texture.path(), texture.width(), texture.height(), m_format, m_software);
        upload(texture, picture, *handle);
        return handle;
    }

    // First draw with this renderer: decode the picture now. The texture record is the cache's;
    // its backend handle is this backend's to fill.
    auto* fresh = new TextureHandle;
    fresh->owner = m_token;
    upload(texture, decodePicture(texture.path(), texture.width(), texture.height(), m_format, m_software), *fresh);
    auto& record = const_cast<Texture&>(texture);
    if (handle) destroyHandle(handle);
    record.setBackendHandle(fresh, destroyHandle);
    return fresh;
}

SDL_Texture* SdlRenderer::sdlTexture(const Texture& texture) {
    TextureHandle* handle = ready(texture);
    if (handle->failed || handle->texture || !m_software) return handle->texture;
    // Drawing in software keeps premultiplied pixels; SDL's own drawing wants straight ones.
    auto straight = decodePicture(texture.path(), texture.width(), texture.height(), m_format, false);
    if (straight->surface) handle->texture = SDL_CreateTextureFromSurface(m_renderer, straight->surface);
    if (handle->texture) SDL_SetTextureBlendMode(handle->texture, SDL_BLENDMODE_BLEND);
    return handle->texture;
}

void SdlRenderer::upload(const Texture& texture, std::shared_ptr<DecodedPicture> picture, TextureHandle& handle) {
    if (!picture->surface) {
        handle.failed = true;
        reportPictureProblem(texture.name(), picture->error);
        return;
    }
    handle.opaque = picture->opaque;
    handle.empty = picture->empty;
    handle.contentU0 = picture->contentU0;
    handle.contentV0 = picture->contentV0;
    handle.contentU1 = picture->contentU1;
    handle.contentV1 = picture->contentV1;
    if (m_software) {
        SDL_Surface* surface = picture->surface;
        handle.picture = SoftwareRaster::makePicture(surface->pixels, surface->w, surface->h, surface->pitch,
                                                     picture->opaque);
        handle.pixels = std::move(picture);
        return;
    }
    SDL_Surface* surface = picture->surface;
    const bool trim = m_trim && !m_surface && !picture->opaque && !picture->empty && picture->contentWidth > 0 &&
                      picture->contentHeight > 0 &&
                      (picture->contentWidth < surface->w || picture->contentHeight < surface->h);
    // A picture with no pixel to show is never drawn (its quads are cropped away): one pixel of
    // it stands for it in the driver.
    const bool onePixel = m_trim && !m_surface && picture->empty;
    if (trim || onePixel) {
        // The content box alone, read in place from the decoded picture (the driver copies it).
        const int x = onePixel ? 0 : picture->contentX, y = onePixel ? 0 : picture->contentY;
        SDL_Surface* box = SDL_CreateRGBSurfaceWithFormatFrom(
            static_cast<Uint8*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch +
                static_cast<std::ptrdiff_t>(x) * surface->format->BytesPerPixel,
            onePixel ? 1 : picture->contentWidth, onePixel ? 1 : picture->contentHeight, surface->format->BitsPerPixel,
            surface->pitch, surface->format->format);
        if (box) {
            handle.texture = SDL_CreateTextureFromSurface(m_renderer, box);
            SDL_FreeSurface(box);
        }
        handle.trimmed = handle.texture && trim;
    }
    if (!handle.texture) handle.texture = SDL_CreateTextureFromSurface(m_renderer, surface);
    if (handle.texture) {
        SDL_SetTextureBlendMode(handle.texture, SDL_BLENDMODE_BLEND);
    } else {
        handle.failed = true;
        reportPictureProblem(texture.name(), std::string("picture cannot be made a texture: ") + SDL_GetError());
    }
}

void SdlRenderer::flush(SDL_Texture* texture, int blendMode) {
    const auto blend = static_cast<SDL_BlendMode>(blendMode);
    if (m_indices.empty()) return;
    if (texture) SDL_SetTextureBlendMode(texture, blend);
    else SDL_SetRenderDrawBlendMode(m_renderer, blend);
    SDL_RenderGeometry(m_renderer, texture, m_vertices.data(), static_cast<int>(m_vertices.size()), m_indices.data(),
                       static_cast<int>(m_indices.size()));
    ++m_batches;
    m_vertices.clear();
    m_indices.clear();
}

struct SdlRenderer::SoftwareQuad {
    std::array<SoftwareRaster::Corner, 4> corners;
    const TextureHandle* handle = nullptr;
    Color4B color;
    bool additive = false;
};

void SdlRenderer::placeSoftware(const RenderList& list, Size designSize, int width, int height,
                                const std::function<void(const SoftwareQuad&)>& out) {
    if (designSize.width <= 0 || designSize.height <= 0) return;
    const float sx = static_cast<float>(width) / designSize.width;
    const float sy = static_cast<float>(height) / designSize.height;
    for (const Quad& quad : list.quads()) {
        if (fullyTransparent(quad)) continue;
        Quad drawn = quad;
        SoftwareQuad placed;
        float texelsWide = 1, texelsHigh = 1;
        if (quad.texture) {
            if (stillDecoding(*quad.texture)) continue; // drawn from the frame its picture is ready
            const TextureHandle* handle = ready(*quad.texture);
            if (handle->failed || !handle->picture) continue; // reported once; draws as nothing
            if (!cropToContent(quad, *handle, drawn)) continue;
            placed.handle = handle;
            texelsWide = static_cast<float>(quad.texture->width());
            texelsHigh = static_cast<float>(quad.texture->height());
        }
        int r = 0, g = 0, b = 0, a = 0;
        for (int i = 0; i < 4; ++i) {
            const Vertex& v = drawn.corners[i];
            placed.corners[static_cast<std::size_t>(i)] = {v.position.x * sx, (designSize.height - v.position.y) * sy,
                                                           v.u * texelsWide, v.v * texelsHigh};
            r += v.color.r, g += v.color.g, b += v.color.b, a += v.color.a;
        }
        // One colour per quad (the corners of every quad the engine makes agree).
        placed.color = {static_cast<std::uint8_t>((r + 2) / 4), static_cast<std::uint8_t>((g + 2) / 4),
                        static_cast<std::uint8_t>((b + 2) / 4), static_cast<std::uint8_t>((a + 2) / 4)};
        placed.additive = quad.blend == BlendMode::Additive;
        out(placed);
    }
}

void SdlRenderer::drawSoftware(const RenderList& list, Size designSize, void* pixels, int width, int height,
                               int pitch) {
    SDL_RenderFlush(m_renderer); // nothing SDL still holds may land over what pixman draws
    m_raster->begin(pixels, width, height, pitch);
    m_batches = 0;
    placeSoftware(list, designSize, width, height, [this](const SoftwareQuad& quad) {
        m_raster->draw(quad.corners, quad.handle ? quad.handle->picture : nullptr, quad.color, quad.additive);
        ++m_batches;
    });
    m_raster->end();
}

std::function<bool(Image&)> SdlRenderer::softwareDrawing(const RenderList& list, Size designSize, int width,
                                                         int height) {
    if (!m_software || width <= 0 || height <= 0) return {};
    // What the drawing needs, owned: the quads placed, and each picture's decoded pixels, kept
    // alive even when the scene lets its textures go meanwhile.
    struct Placed {
        std::array<SoftwareRaster::Corner, 4> corners;
        std::shared_ptr<DecodedPicture> pixels;
        bool opaque = false;
        Color4B color;
        bool additive = false;
    };
    std::vector<Placed> placed;
    placeSoftware(list, designSize, width, height, [&placed](const SoftwareQuad& quad) {
        Placed item{quad.corners, nullptr, false, quad.color, quad.additive};
        if (quad.handle) {
            item.pixels = quad.handle->pixels;
            item.opaque = quad.handle->opaque;
            if (!item.pixels || !item.pixels->surface) return;
        }
        placed.push_back(std::move(item));
    });
    return [placed = std::move(placed), width, height](Image& image) {
        image.width = width;
        image.height = height;
        image.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
        // A raster of its own (pixman's images of the pictures too: their counts are not shared
        // between threads), drawing exactly what the frame's raster draws.
        SoftwareRaster raster;
        std::vector<std::pair<const DecodedPicture*, pixman_image_t*>> made;
        raster.begin(image.rgba.data(), width, height, width * 4);
        for (const Placed& item : placed) {
            pixman_image_t* picture = nullptr;
            if (item.pixels) {
                const DecodedPicture* key = item.pixels.get();
                auto found = std::find_if(made.begin(), made.end(), [key](const auto& m) { return m.first == key; });
                if (found == made.end()) {
                    SDL_Surface* surface = item.pixels->surface;
                    made.emplace_back(key, SoftwareRaster::makePicture(surface->pixels, surface->w, surface->h,
                                                                       surface->pitch, item.opaque));
                    found = made.end() - 1;
                }
                picture = found->second;
            }
            raster.draw(item.corners, picture, item.color, item.additive);
        }
        raster.end();
        for (const auto& m : made) SoftwareRaster::releasePicture(m.second);
        return true;
    };
}

void SdlRenderer::drawList(const RenderList& list, Size designSize, int width, int height) {
    SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_renderer);
    m_batches = 0;
    if (designSize.width <= 0 || designSize.height <= 0) return;
    // Exact fit: the design area (y up) covers the whole output (y down).
    const float sx = static_cast<float>(width) / designSize.width;
    const float sy = static_cast<float>(height) / designSize.height;

    SDL_Texture* batchTexture = nullptr;
    SDL_BlendMode batchBlend = SDL_BLENDMODE_BLEND;
    for (const Quad& quad : list.quads()) {
        SDL_Texture* texture = nullptr;
        if (quad.texture) {
            if (stillDecoding(*quad.texture)) continue; // drawn from the frame its picture is ready
            texture = sdlTexture(*quad.texture);
            if (!texture) continue; // reported once; draws as nothing
        }
        if (fullyTransparent(quad)) continue;
        SDL_BlendMode blend = sdlBlend(quad.blend);
        Quad drawn = quad;
        if (texture) {
            const auto& handle = *static_cast<const TextureHandle*>(quad.texture->backendHandle());
            // An opaque picture drawn opaque covers what is behind it: copying is enough.
            if (handle.opaque && quadOpaque(quad)) blend = SDL_BLENDMODE_NONE;
            else if (!cropToContent(quad, handle, drawn)) continue;
        }
        if (texture != batchTexture || blend != batchBlend) {
            flush(batchTexture, batchBlend);
            batchTexture = texture;
            batchBlend = blend;
        }
        const int base = static_cast<int>(m_vertices.size());
        const TextureHandle* trimmed = nullptr;
        if (texture) {
            const auto* handle = static_cast<const TextureHandle*>(quad.texture->backendHandle());
            if (handle->trimmed) trimmed = handle;
        }
        const float boxWide = trimmed ? trimmed->contentU1 - trimmed->contentU0 : 1;
        const float boxHigh = trimmed ? trimmed->contentV1 - trimmed->contentV0 : 1;
        for (const Vertex& v : drawn.corners) {
            SDL_Vertex out;
            out.position = {v.position.x * sx, (designSize.height - v.position.y) * sy};
            out.color = {v.color.r, v.color.g, v.color.b, v.color.a};
            out.tex_coord = {v.u, v.v};
            // A texture of the content box only: the same texels, found inside the box. The quad
            // is cropped to that box already, so the coordinates lie within it, but the division
            // may round a hair past 0 or 1, and SDL refuses a whole call (every quad of the
            // batch) with a texture coordinate outside [0, 1].
            if (trimmed)
                out.tex_coord = {std::clamp((v.u - trimmed->contentU0) / boxWide, 0.0f, 1.0f),
                                 std::clamp((v.v - trimmed->contentV0) / boxHigh, 0.0f, 1.0f)};
            m_vertices.push_back(out);
        }
        // corners: bottom-left, bottom-right, top-left, top-right
        for (int index : {0, 1, 2, 2, 1, 3}) m_indices.push_back(base + index);
    }
    flush(batchTexture, batchBlend);
}

void SdlRenderer::drawFrameWithoutWaiting(const RenderList& list, Size designSize) {
    m_leftOut = false;
    m_skipUndecoded = true;
    drawFrame(list, designSize);
    m_skipUndecoded = false;
}

std::pair<int, int> SdlRenderer::textureSize(const Texture& texture) const {
    const auto* handle = static_cast<const TextureHandle*>(texture.backendHandle());
    int width = 0, height = 0;
    if (handle && handle->texture && handle->owner.lock() == m_token)
        SDL_QueryTexture(handle->texture, nullptr, nullptr, &width, &height);
    return {width, height};
}

bool SdlRenderer::stillDecoding(const Texture& texture) {
    if (!m_skipUndecoded) return false;
    const auto* handle = static_cast<const TextureHandle*>(texture.backendHandle());
    const bool decoding = handle && handle->pending && !handle->pending->ready() && handle->owner.lock() == m_token;
    if (decoding) m_leftOut = true;
    return decoding;
}

void SdlRenderer::drawFrame(const RenderList& list, Size designSize) {
    if (!m_skipUndecoded) m_leftOut = false;
    if (m_software) {
        drawSoftware(list, designSize, m_surface->pixels, m_surface->w, m_surface->h, m_surface->pitch);
        return;
    }
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(m_renderer, &width, &height);
    drawList(list, designSize, width, height);
}

void SdlRenderer::present() {
    if (!m_surface) {
        SDL_RenderPresent(m_renderer);
        return;
    }
    if (!m_window) return;
    // A window without a GPU: what pixman drew goes to the window's surface (stretched when the
    // window has been resized since).
    if (SDL_Surface* shown = SDL_GetWindowSurface(m_window)) {
        SDL_SetSurfaceBlendMode(m_surface, SDL_BLENDMODE_NONE);
        if (shown->w == m_surface->w && shown->h == m_surface->h) SDL_BlitSurface(m_surface, nullptr, shown, nullptr);
        else SDL_BlitScaled(m_surface, nullptr, shown, nullptr);
        SDL_UpdateWindowSurface(m_window);
    }
}

Size SdlRenderer::outputSize() const {
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(m_renderer, &width, &height);
    return {static_cast<float>(width), static_cast<float>(height)};
}

std::optional<Image> SdlRenderer::readFrame() { return readOutput(SDL_PIXELFORMAT_RGBA32); }

std::optional<Image> SdlRenderer::readFrameBgra() { return readOutput(SDL_PIXELFORMAT_BGRA32); }

bool SdlRenderer::startFrameRead() {
    if (!m_readBack) return false;
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(m_renderer, &width, &height) != 0) return false;
    return m_readBack->start(width, height);
}

std::size_t SdlRenderer::framesReading() const { return m_readBack ? m_readBack->pending() : 0; }

std::optional<Image> SdlRenderer::finishFrameRead() {
    if (!m_readBack) return std::nullopt;
    return m_readBack->finishOldest();
}

std::optional<BorrowedPixels> SdlRenderer::mapFrameRead() {
    if (!m_readBack) return std::nullopt;
    return m_readBack->mapOldest();
}

std::optional<Image> SdlRenderer::drawToImage(const RenderList& list, Size designSize, int width, int height) {
    return drawToPixels(list, designSize, width, height, SDL_PIXELFORMAT_RGBA32);
}

std::optional<Image> SdlRenderer::drawToImageBgra(const RenderList& list, Size designSize, int width, int height) {
    return drawToPixels(list, designSize, width, height, SDL_PIXELFORMAT_BGRA32);
}

std::optional<Image> SdlRenderer::readOutput(std::uint32_t format) {
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(m_renderer, &width, &height) != 0 || width <= 0 || height <= 0) return std::nullopt;
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    if (SDL_RenderReadPixels(m_renderer, nullptr, format, image.rgba.data(), width * 4) != 0) return std::nullopt;
    return image;
}

std::optional<Image> SdlRenderer::drawToPixels(const RenderList& list, Size designSize, int width, int height,
                                               std::uint32_t format) {
    if (m_software && width > 0 && height > 0) {
        Image image;
        image.width = width;
        image.height = height;
        image.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
        // pixman draws 32-bit ARGB words, which are the BGRA bytes on this machine.
        drawSoftware(list, designSize, image.rgba.data(), width, height, width * 4);
        if (format == SDL_PIXELFORMAT_ARGB8888) return image;
        std::vector<std::uint8_t> converted(image.rgba.size());
        if (SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_ARGB8888, image.rgba.data(), width * 4, format,
                              converted.data(), width * 4) != 0)
            return std::nullopt;
        image.rgba.swap(converted);
        return image;
    }
    if (width <= 0 || height <= 0 || !SDL_RenderTargetSupported(m_renderer)) return std::nullopt;
    SDL_Texture* target = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width,
                                            height);
    if (!target) return std::nullopt;
    std::optional<Image> result;
    if (SDL_SetRenderTarget(m_renderer, target) == 0) {
        drawList(list, designSize, width, height);
        Image image;
        image.width = width;
        image.height = height;
        image.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
        if (SDL_RenderReadPixels(m_renderer, nullptr, format, image.rgba.data(), width * 4) == 0)
            result = std::move(image);
        SDL_SetRenderTarget(m_renderer, nullptr);
    }
    SDL_DestroyTexture(target);
    return result;
}

bool SdlRenderer::writeScreenshot(const RenderList& list, Size designSize, const std::filesystem::path& path,
                                  std::string& reason) {
    drawFrame(list, designSize);
    auto image = readFrame();
    present();
    if (!image) {
        reason = std::string("cannot read the frame back: ") + SDL_GetError();
        return false;
    }
    for (std::size_t i = 3; i < image->rgba.size(); i += 4) image->rgba[i] = 255;
    return writePngFile(*image, path, reason);
}

} // namespace engine
