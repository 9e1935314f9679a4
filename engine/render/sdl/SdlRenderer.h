// The SDL drawing backend. In a window with a GPU it consumes the render list with
// SDL_RenderGeometry, one call per run of quads that share a texture and blend mode; off-screen
// (headless runs, screenshots, captures) and in a window without a GPU it draws with pixman
// (SoftwareRaster), much faster than SDL's software renderer. Pictures start decoding on worker
// threads when the texture cache makes their textures (PictureLoader) and are uploaded the
// first time they are drawn, kept in the texture's backend handle; a picture that does not
// decode is reported as a damaged asset and drawn as nothing.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/CaptureWriter.h"
#include "engine/render/Renderer.h"

// SDL's types are only named here: what includes this header does not take in SDL's.
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Vertex;
struct SDL_Window;

namespace engine {

class GlReadBack;
class SoftwareRaster;
class Texture;
struct DecodedPicture;
struct TextureHandle;

class SdlRenderer : public Renderer {
public:
    // A renderer for the window: SDL's accelerated one when the machine has it, else pixman
    // drawing into a surface that each present shows in the window. nullptr
    // (and the reason in `error`) when neither can be made.
    static std::unique_ptr<SdlRenderer> createForWindow(SDL_Window* window, std::string& error);
    // How an off-screen renderer draws: with pixman (the program's way) or with SDL's own
    // software renderer (what a window without a GPU gets; kept to compare against).
    enum class SoftwareDrawing { Pixman, Sdl };
    // A software renderer drawing into a width x height surface; needs no display.
    static std::unique_ptr<SdlRenderer> createOffscreen(int width, int height, std::string& error,
                                                        SoftwareDrawing drawing = SoftwareDrawing::Pixman);
    ~SdlRenderer() override;
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    void drawFrame(const RenderList& list, Size designSize) override;
    // A window's frame: the same, except that a picture still decoding on a worker is left out
    // of this frame (it shows from the frame its decoding is done) instead of waited for. With
    // the fades waiting for their pictures this only touches pictures made in the middle of a
    // scene (the camera's flying copy).
    void drawFrameWithoutWaiting(const RenderList& list, Size designSize);
    // The last frame drawn left a picture out (so it is no picture of the whole list).
    bool lastFrameLeftOut() const { return m_leftOut; }
    void present() override;
    Size outputSize() const override;
    std::optional<Image> readFrame() override;
    // A screenshot: draws the frame, reads it back, shows it, and writes it opaque as a PNG file.
    bool writeScreenshot(const RenderList& list, Size designSize, const std::filesystem::path& path,
                         std::string& reason);
    std::optional<Image> drawToImage(const RenderList& list, Size designSize, int width, int height) override;
    // The same two with the pixels in BGRA byte order, as the backend holds them: no conversion
    // of any pixel on the calling thread (the camera converts them on its worker).
    std::optional<Image> readFrameBgra();
    std::optional<Image> drawToImageBgra(const RenderList& list, Size designSize, int width, int height);
    // Drawing in software: the picture drawToImageBgra gives, made ready here (every picture
    // decoded, the quads placed) and drawn by the function returned, on any thread, later (the
    // camera's worker). Empty where this renderer does not draw with pixman.
    std::function<bool(Image&)> softwareDrawing(const RenderList& list, Size designSize, int width, int height);
    // A window with SDL's GL renderer: starts reading the frame just drawn (not presented yet)
    // back into a buffer of the driver's, without waiting for the drawing; false where this
    // renderer cannot (readFrameBgra then). Each read started is collected by finishFrameRead,
    // best a frame later, when the driver is long done with it.
    bool startFrameRead();
    std::size_t framesReading() const;
    // The oldest read started: BGRA, the rows bottom-up (as GL holds them); nullopt when the
    // driver lost it.
    std::optional<Image> finishFrameRead();
    // The same pixels without copying them: the oldest read's buffer mapped, for the camera's
    // worker to read; its release (main thread) unmaps it. nullopt when the driver lost it.
    std::optional<BorrowedPixels> mapFrameRead();

    SDL_Renderer* sdlRenderer() const { return m_renderer; }
    // How many SDL_RenderGeometry calls (pixman: composited quads) the last drawn list took.
    std::size_t lastBatchCount() const { return m_batches; }
    // The texture's decoded SDL copy, decoding it now if need be; nullptr when it does not decode.
    SDL_Texture* sdlTexture(const Texture& texture);
    // Decodes every picture the list draws without drawing it: a headless frame nobody looks at
    // still finds a damaged picture the moment the scene shows it.
    void prepareTextures(const RenderList& list);
    // Drawing in software: turned quads composited band by band (on, the default) or as their
    // whole bounding box (the same pixels; for the benchmark's comparison).
    void setTurnedBands(bool on);
    // Drawing in software: tinted pictures kept tinted and drawn in one composite (on, the
    // default) or drawn in two (the same pixels; for the benchmark's comparison).
    void setTintCache(bool on);
    // Drawing in software: turned, enlarged, faded and tinted pictures sampled by the raster
    // itself (on, the default) or all through pixman's composites (the same pixels; for the
    // benchmark's comparison).
    void setOwnSampling(bool on);
    // A window with a GPU: each picture's texture holds only the box of its pixels that are not
    // fully transparent (on, the default; many layers are full-screen and mostly empty, and a
    // driver drawing on the processor keeps every texture in the process's memory), drawn where
    // the whole picture would put it: the same pixels, the picture's size unchanged. Off: every
    // texture the whole picture (for the comparison). Applies to textures made after the call.
    void setTrimmedTextures(bool on) { m_trim = on; }
    // The size of the texture made for the picture (0 x 0 when none is made yet or it did not
    // decode); with trimming, its content box's.
    std::pair<int, int> textureSize(const Texture& texture) const;
    // Between frames: makes the pictures decoded ahead (on the main thread too, where the loader
    // has no workers) this renderer's textures, oldest first, until `budgetMs` has passed, so
    // that the frame that first draws them has nothing left to wait for. How many it uploaded.
    // With `makeTextures` false only the decoding goes on (the pictures wait, decoded, within the
    // loader's limit).
    std::size_t uploadAhead(double budgetMs, bool makeTextures = true);
    // A window with a GPU: lets the driver's copies of these pictures go (a scene left behind,
    // hidden for good); a picture drawn again after all is decoded anew. Off-screen nothing goes.
    void releaseTextures(const std::vector<const Texture*>& textures);
    // A window with a GPU (SDL's GPU renderer), not pixman's or SDL's drawing into a surface.
    bool drawsWithGpu() const { return m_surface == nullptr; }
    // Whether a frame drawing the texture now would wait for its picture's decoding (the
    // texture cache's probe; off-screen always yes, the frame waits there).
    bool isDecoded(const Texture& texture);

private:
    SdlRenderer(SDL_Renderer* renderer, SDL_Surface* surface, bool pixman);
    void drawList(const RenderList& list, Size designSize, int width, int height);
    // `blendMode` is an SDL_BlendMode.
    void flush(SDL_Texture* texture, int blendMode);
    // Starts decoding a picture the cache has just made on the loader's workers.
    void decodeAhead(const Texture& texture);
    // Makes the decoded picture this renderer's (an asset error when it did not decode).
    void upload(const Texture& texture, std::shared_ptr<DecodedPicture> picture, TextureHandle& handle);
    // The texture's handle of this renderer, its picture decoded (or known not to decode).
    TextureHandle* ready(const Texture& texture);
    // A quad placed for pixman: corners in output pixels and texels, its picture's handle
    // (nullptr: a plain colour), colour and blend.
    struct SoftwareQuad;
    // Places the list's quads for pixman at width x height (every picture decoded; the ones that
    // show nothing left out), one call of `out` a quad, in the list's order.
    void placeSoftware(const RenderList& list, Size designSize, int width, int height,
                       const std::function<void(const SoftwareQuad&)>& out);
    // Draws the list with pixman into 32-bit ARGB pixels.
    void drawSoftware(const RenderList& list, Size designSize, void* pixels, int width, int height, int pitch);
    // `format`: the SDL pixel format the pixels come back in.
    std::optional<Image> readOutput(std::uint32_t format);
    std::optional<Image> drawToPixels(const RenderList& list, Size designSize, int width, int height,
                                      std::uint32_t format);

    SDL_Renderer* m_renderer = nullptr;
    SDL_Surface* m_surface = nullptr; // the off-screen target, owned; nullptr for a window with a GPU
    SDL_Window* m_window = nullptr;   // a window without a GPU, shown from m_surface
    // Texture handles hold a weak reference to this: once it is gone they no longer touch SDL.
    std::shared_ptr<char> m_token;
    std::vector<SDL_Vertex> m_vertices;
    std::vector<int> m_indices;
    std::size_t m_batches = 0;
    std::uint32_t m_format = 0; // the SDL pixel format pictures are decoded into
    bool m_software = false;    // off-screen: drawn by m_raster, not by SDL
    std::unique_ptr<SoftwareRaster> m_raster;
    std::unique_ptr<GlReadBack> m_readBack; // a window with SDL's GL renderer
    // Pictures decoding ahead, oldest first, until uploadAhead() has made them textures.
    struct Ahead {
        std::weak_ptr<char> alive; // the handle's: expired once the texture is gone
        TextureHandle* handle;
        const Texture* texture;
    };
    std::deque<Ahead> m_ahead;
    bool m_skipUndecoded = false; // drawFrameWithoutWaiting is drawing
    bool m_leftOut = false;
    bool m_trim = true;
    bool stillDecoding(const Texture& texture);
};

} // namespace engine
