// The pixel-buffer read-back of SDL's GL renderer.
#include "engine/render/sdl/GlReadBack.h"

#include <algorithm>
#include <cstring>

#include <SDL.h>
#include <SDL_opengl.h>

#include "engine/base/Log.h"

namespace engine {

// Reads frames back through GL pixel buffers in two steps, so that the copy can run while the
// program goes on. start queues a buffer with a read under way; later the oldest one is either
// copied out by finishOldest or lent as mapped memory by mapOldest, whose callback leads to
// release. A live buffer is listed in m_reads while pending or in m_mapped while lent, and whoever
// takes it off a list must delete it or list it again. The GL calls need the renderer's context
// current on the calling thread.
struct GlReadBack::Functions {
    PFNGLGENBUFFERSPROC genBuffers = nullptr;
    PFNGLDELETEBUFFERSPROC deleteBuffers = nullptr;
    PFNGLBINDBUFFERPROC bindBuffer = nullptr;
    PFNGLBUFFERDATAPROC bufferData = nullptr;
    PFNGLMAPBUFFERPROC mapBuffer = nullptr;
    PFNGLUNMAPBUFFERPROC unmapBuffer = nullptr;
    void(APIENTRY* readPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*) = nullptr;
    void(APIENTRY* pixelStorei)(GLenum, GLint) = nullptr;
    GLenum(APIENTRY* getError)() = nullptr;

    template <typename F>
    static bool find(F& function, const char* name) {
        function = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
        return function != nullptr;
    }
    // Stops at the first entry point not found; create then gives up, so a constructed object has
    // all its pointers set and the methods call them unchecked.
    bool findAll() {
        return find(genBuffers, "glGenBuffers") && find(deleteBuffers, "glDeleteBuffers") &&
               find(bindBuffer, "glBindBuffer") && find(bufferData, "glBufferData") && find(mapBuffer, "glMapBuffer") &&
               find(unmapBuffer, "glUnmapBuffer") && find(readPixels, "glReadPixels") &&
               find(pixelStorei, "glPixelStorei") && find(getError, "glGetError");
    }
    // GL can hold several error flags and returns one for each call. The bound of 16 ends the loop
    // even if the driver keeps reporting errors.
    void clearErrors() const {
        for (int i = 0; i < 16 && getError() != GL_NO_ERROR; ++i) {}
    }
};

std::unique_ptr<GlReadBack> GlReadBack::create(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (!renderer || SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::strcmp(info.name, "opengl") != 0)
        return nullptr;
    // The extension query and the entry point lookups below depend on a current context.
    if (!SDL_GL_GetCurrentContext()) return nullptr;
    // Pixel buffers came with OpenGL 2.1 (or the ARB extension before it).
    if (!SDL_GL_ExtensionSupported("GL_ARB_pixel_buffer_object")) {
        int major = 0, minor = 0;
        // Major and minor become one number: 2.1 gives 21 and passes, 1.5 gives 15 and is refused.
        if (SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major) != 0 ||
            SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &minor) != 0 || major * 10 + minor < 21)
            return nullptr;
    }
    auto gl = std::make_unique<Functions>();
    if (!gl->findAll()) return nullptr;
    return std::unique_ptr<GlReadBack>(new GlReadBack(renderer, std::move(gl)));
}

GlReadBack::GlReadBack(SDL_Renderer* renderer, std::unique_ptr<Functions> gl)
    : m_renderer(renderer), m_gl(std::move(gl)) {}

GlReadBack::~GlReadBack() {
    // The renderer (and its context) outlive this: the buffers go with it.
    for (const Read& read : m_reads) m_gl->deleteBuffers(1, &read.buffer);
    // Deleting a mapped buffer unmaps it.
    for (unsigned buffer : m_mapped) m_gl->deleteBuffers(1, &buffer);
}

bool GlReadBack::start(int width, int height) {
    // With a render target set, the read would take that texture's pixels instead of the window's.
    if (width <= 0 || height <= 0 || SDL_GetRenderTarget(m_renderer) != nullptr) return false;
    // SDL queues its drawing: everything of the frame must have reached GL first.
    SDL_RenderFlush(m_renderer);
    const Functions& gl = *m_gl;
    // Old errors are dropped here so that the check after the read speaks only for the calls in
    // between.
    gl.clearErrors();
    Read read;
    read.width = width;
    read.height = height;
    gl.genBuffers(1, &read.buffer);
    gl.bindBuffer(GL_PIXEL_PACK_BUFFER, read.buffer);
    // The null pointer allocates storage without filling it; 4 bytes a pixel makes 640 x 960 take
    // 2457600 bytes.
    gl.bufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(width) * height * 4, nullptr, GL_STREAM_READ);
    // Pack settings are context state that other code may have changed. These values make rows
    // follow each other without gaps, which the buffer's size and the readers count on.
    gl.pixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.pixelStorei(GL_PACK_ROW_LENGTH, 0);
    // BGRA bytes: the ARGB words SDL's textures hold, no conversion by the driver.
    gl.readPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    // While a pack buffer is bound, glReadPixels takes its pointer as an offset into that buffer,
    // so leaving it bound would break an ordinary read made later by SDL.
    gl.bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    if (gl.getError() != GL_NO_ERROR) {
        gl.deleteBuffers(1, &read.buffer);
        return false;
    }
    m_reads.push_back(read);
    return true;
}

std::optional<Image> GlReadBack::finishOldest() {
    if (m_reads.empty()) return std::nullopt;
    const Read read = m_reads.front();
    // The read leaves the queue before mapping is tried, so a failure drops this frame and the
    // next call moves on to the following one.
    m_reads.pop_front();
    const Functions& gl = *m_gl;
    gl.clearErrors();
    std::optional<Image> result;
    gl.bindBuffer(GL_PIXEL_PACK_BUFFER, read.buffer);
    if (const void* mapped = gl.mapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY)) {
        const auto* bytes = static_cast<const std::uint8_t*>(mapped);
        Image image;
        image.width = read.width;
        image.height = read.height;
        // One pass over the pixels: copied, not cleared first.
        image.rgba.assign(bytes, bytes + static_cast<std::size_t>(read.width) * read.height * 4);
        // Unmapping reports whether the contents stayed intact while mapped; if not, the copy is
        // discarded and the caller gets nullopt.
        if (gl.unmapBuffer(GL_PIXEL_PACK_BUFFER) == GL_TRUE) result = std::move(image);
    }
    gl.bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    gl.deleteBuffers(1, &read.buffer);
    return result;
}

std::optional<BorrowedPixels> GlReadBack::mapOldest() {
    if (m_reads.empty()) return std::nullopt;
    const Read read = m_reads.front();
    m_reads.pop_front();
    const Functions& gl = *m_gl;
    gl.clearErrors();
    gl.bindBuffer(GL_PIXEL_PACK_BUFFER, read.buffer);
    const void* data = gl.mapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY);
    // Unbinding does not unmap: the pointer stays valid until the buffer is unmapped or deleted.
    gl.bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    if (!data) {
        gl.deleteBuffers(1, &read.buffer);
        return std::nullopt;
    }
    // Listed from here on, so that the destructor can delete the buffer if its release never
    // comes.
    m_mapped.push_back(read.buffer);
    BorrowedPixels pixels;
    pixels.data = static_cast<const std::uint8_t*>(data);
    pixels.width = read.width;
    pixels.height = read.height;
    // The weak pointer expires with this object's m_alive, so a late call never touches the
    // dangling `this`. The check holds only if the call and the destructor run on the same thread.
    pixels.release = [this, alive = std::weak_ptr<char>(m_alive), buffer = read.buffer] {
        if (!alive.expired()) release(buffer);
    };
    return pixels;
}

void GlReadBack::release(unsigned buffer) {
    auto found = std::find(m_mapped.begin(), m_mapped.end(), buffer);
    // A buffer no longer listed was already released, so a second call does nothing.
    if (found == m_mapped.end()) return;
    m_mapped.erase(found);
    const Functions& gl = *m_gl;
    gl.bindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
    // The worker has read it already (the picture is being written); a driver that lost the
    // buffer's contents meanwhile (a display mode change) says so only now: the log tells.
    if (gl.unmapBuffer(GL_PIXEL_PACK_BUFFER) == GL_FALSE)
        logTagged(LogLevel::Warning, "capture",
                  "the frame read back was lost by the driver: the picture may be damaged");
    gl.bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    gl.deleteBuffers(1, &buffer);
}

} // namespace engine
