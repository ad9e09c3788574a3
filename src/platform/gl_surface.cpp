// CGpuSurface: the CPU copy, its texture and framebuffer, and the read-back
// of render targets. Rows are stored top row first in both, so textures,
// framebuffers and CPU copies never flip.
#include "platform/gl_surface.h"

#include <vector>

namespace velmora {

namespace {

// Gray surfaces are a single 8-bit channel; all other formats are four bytes per pixel.
GLint InternalFormat(int format) {
  return format == kFormatGray8 ? GL_R8 : GL_RGBA8;
}
// Uploads and read-backs use GL_BGRA with unsigned bytes, so the CPU copy holds each pixel as B,
// G, R, A in memory.
GLenum PixelLayout(int format) {
  return format == kFormatGray8 ? GL_RED : GL_BGRA;
}

}  // namespace

// Destruction releases the GL objects through the same path as Create.
CGpuSurface::~CGpuSurface() {
  ReleaseObjects();
}

// The ids are handed to the device, which the renderer flushes in BeginFrame and EndFrame. The
// fields are zeroed either way, so the next GetTexture, GetFramebuffer or GetBackCopy builds new
// objects.
void CGpuSurface::ReleaseObjects() {
  if (texture_ == 0 && framebuffer_ == 0 && backCopy_ == 0) return;
  // Without the device the context is gone, and its objects with it.
  if (std::shared_ptr<CGlDevice> device = device_.lock()) {
    device->Release(texture_, framebuffer_);
    device->Release(backCopy_, 0);
  }
  texture_ = framebuffer_ = backCopy_ = 0;
}

// Everything is reset before the checks, so a failed Create (true) leaves an empty surface with
// width 0. Render targets get no CPU copy here; EnsureCpuCopy makes one only when pixels are first
// needed on the CPU.
bool CGpuSurface::Create(int width, int height, int format, unsigned flags) {
  ReleaseObjects();
  cpu_.Release();
  width_ = height_ = format_ = 0;
  flags_ = 0;
  cpuDirty_ = gpuNewer_ = false;
  const int bpp = BytesPerPixel(format);
  if (bpp == 0 || width <= 0 || height <= 0) return true;
  // The product is formed in 64 bits. For example, 70000 x 70000 x 4 is about 1.96e10 bytes, which
  // would wrap in 32 bits and slip past the limit.
  const std::uint64_t bytes = static_cast<std::uint64_t>(width) *
                              static_cast<std::uint64_t>(height) * static_cast<std::uint64_t>(bpp);
  if (bytes > kMaxSurfaceBytes) return true;
  if (!(flags & kSurfaceRenderTarget)) {
    if (cpu_.Create(width, height, format, flags)) return true;
    // Marking the copy dirty makes the first GetTexture upload these pixels instead of zeros.
    cpuDirty_ = true;
  }
  width_ = width;
  height_ = height;
  format_ = format;
  flags_ = flags;
  return false;
}

std::size_t CGpuSurface::GetSize() const {
  return static_cast<std::size_t>(BytesPerPixel(format_)) * static_cast<std::size_t>(width_) *
         static_cast<std::size_t>(height_);
}

// Returns false when the surface is empty or the CPU copy cannot be made. For render targets the
// copy is created here on first use.
bool CGpuSurface::EnsureCpuCopy() {
  if (width_ == 0) return false;
  if (cpu_.GetWidth() == 0 && cpu_.Create(width_, height_, format_, flags_)) return false;
  return true;
}

// Returns true on failure. A read-back happens only while gpuNewer_ says the GPU side is newer,
// and only on the context thread. The read-framebuffer binding is saved and restored, so a draw in
// progress keeps its own bindings.
bool CGpuSurface::Lock() {
  if (!EnsureCpuCopy()) return true;
  if (!gpuNewer_) return false;
  std::shared_ptr<CGlDevice> device = device_.lock();
  if (!device || !device->OnContextThread() || framebuffer_ == 0) return true;
  const GlFunctions& gl = device->gl;
  GLint previous = 0;
  gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  // Rows are packed tightly: a 3-pixel gray row is 3 bytes, not padded to 4.
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.ReadPixels(0, 0, width_, height_, PixelLayout(format_), GL_UNSIGNED_BYTE, cpu_.GetRow(0));
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
  gpuNewer_ = false;
  return false;
}

// Every pixel is replaced, so no read-back is needed first. The CPU copy becomes the newer side
// and is uploaded by the next GetTexture.
void CGpuSurface::Fill(std::uint32_t value) {
  if (!EnsureCpuCopy()) return;
  cpu_.Fill(value);
  cpuDirty_ = true;
  gpuNewer_ = false;
}

void CGpuSurface::Clear() {
  if (!EnsureCpuCopy()) return;
  cpu_.Clear();
  cpuDirty_ = true;
  gpuNewer_ = false;
}

// Any Unlock, even one after a read-only Lock, marks the CPU copy for upload on the next
// GetTexture.
void CGpuSurface::Unlock() {
  if (cpu_.GetWidth() == 0) return;
  cpu_.Unlock();
  cpuDirty_ = true;
}

// Returns 0 for an empty surface, after the device is gone, or off the context thread. Otherwise
// it creates the texture on the first call and uploads a dirty CPU copy.
GLuint CGpuSurface::GetTexture() {
  if (width_ == 0) return 0;
  std::shared_ptr<CGlDevice> device = device_.lock();
  if (!device || !device->OnContextThread()) return 0;
  const GlFunctions& gl = device->gl;
  // A new texture is allocated with TexImage2D. An existing one keeps its size, because Create
  // releases it whenever the size changes, so it is updated in place.
  const bool fresh = texture_ == 0;
  if (fresh) {
    gl.GenTextures(1, &texture_);
    if (texture_ == 0) return 0;
    gl.BindTexture(GL_TEXTURE_2D, texture_);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Only level 0 exists, so the texture is complete without mipmaps.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    if (format_ == kFormatGray8) {
      // A gray image is black with its value as alpha; as a mask its value
      // is read from the alpha too.
      gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ZERO);
      gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ZERO);
      gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ZERO);
      gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
    } else if (format_ == kFormatOpaque) {
      // An opaque surface reads alpha as 1, whatever its fourth byte holds.
      gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    }
  } else {
    gl.BindTexture(GL_TEXTURE_2D, texture_);
  }
  // Uploads use the same tight packing as read-backs.
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (cpuDirty_ && cpu_.GetWidth() > 0) {
    if (fresh) {
      gl.TexImage2D(GL_TEXTURE_2D, 0, InternalFormat(format_), width_, height_, 0,
                    PixelLayout(format_), GL_UNSIGNED_BYTE, cpu_.GetRow(0));
    } else {
      gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width_, height_, PixelLayout(format_),
                       GL_UNSIGNED_BYTE, cpu_.GetRow(0));
    }
    cpuDirty_ = false;
  } else if (fresh) {
    // A render target starts cleared, like a software surface.
    std::vector<std::uint8_t> zeros(GetSize());
    gl.TexImage2D(GL_TEXTURE_2D, 0, InternalFormat(format_), width_, height_, 0,
                  PixelLayout(format_), GL_UNSIGNED_BYTE, zeros.data());
  }
  return texture_;
}

// Created on first use around this surface's texture, with the draw binding saved and restored. An
// incomplete framebuffer is deleted and 0 is returned, so the next call tries again.
GLuint CGpuSurface::GetFramebuffer() {
  if (framebuffer_ != 0) return framebuffer_;
  const GLuint texture = GetTexture();
  std::shared_ptr<CGlDevice> device = device_.lock();
  if (texture == 0 || !device) return 0;
  const GlFunctions& gl = device->gl;
  GLint previous = 0;
  gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
  gl.GenFramebuffers(1, &framebuffer_);
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
  gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  const bool complete = gl.CheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
  if (!complete) {
    gl.DeleteFramebuffers(1, &framebuffer_);
    framebuffer_ = 0;
  }
  return framebuffer_;
}

// Storage is always RGBA8 and left uninitialised, whatever the surface's format. DrawLayer copies
// the layer's rectangle into it before each draw onto a target that has alpha, and the shader
// reads it with texelFetch.
GLuint CGpuSurface::GetBackCopy() {
  if (backCopy_ != 0 || width_ == 0) return backCopy_;
  std::shared_ptr<CGlDevice> device = device_.lock();
  if (!device || !device->OnContextThread()) return 0;
  const GlFunctions& gl = device->gl;
  gl.GenTextures(1, &backCopy_);
  gl.BindTexture(GL_TEXTURE_2D, backCopy_);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width_, height_, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  return backCopy_;
}

}  // namespace velmora
