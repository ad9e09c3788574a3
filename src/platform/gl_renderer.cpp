// CGpuRenderer: context and frame buffer, targets, captures, and the draw of
// one layer (its rectangle, quad, program and blend state).
#include "platform/gl_renderer.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gl_api.h"
#include "platform/gl_layer.h"
#include "platform/gl_shaders.h"
#include "platform/gl_surface.h"

namespace velmora {

namespace {

// Program bases of the slots (see kGlBlendOfSlot).
constexpr int kBaseBlended = 0, kBaseScreen = 24, kBaseMultiply = 48;
constexpr int kBaseAlphaNormal = 72, kBaseAlphaAdd = 96, kBaseAlphaScreen = 120,
              kBaseAlphaMultiply = 144;

// Float to int truncated toward zero, without overflow on far-off values
// (the software renderer's rule for its rectangles).
int TruncToInt(float v) {
  if (!(v > -1e9f)) return -1000000000;
  if (!(v < 1e9f)) return 1000000000;
  return static_cast<int>(v);
}

// 16.16 fixed point of a coordinate or step (the software sampler's rule).
std::int64_t Fixed(double v) {
  if (std::isnan(v)) return 0;
  return std::llround(std::clamp(v, -1e12, 1e12) * 65536.0);
}

// A 16.16 value as its whole part (rounded down, kept within int) and its
// 16-bit fraction, which the shaders add up separately in 32-bit ints.
struct FixedSplit {
  GLint whole, fraction;
};
FixedSplit Split(std::int64_t v) {
  const std::int64_t whole = std::clamp<std::int64_t>(v >> 16, -(1 << 30), 1 << 30);
  return {static_cast<GLint>(whole), static_cast<GLint>(v & 0xFFFF)};
}

}  // namespace

CGpuRenderer::CGpuRenderer(SDL_Window* window, bool vsync) : window_(window), vsync_(vsync) {}

CGpuRenderer::~CGpuRenderer() {
  Shutdown();
}

bool CGpuRenderer::Fail(std::string message) {
  error_ = std::move(message);
  Shutdown();
  return true;
}

void CGpuRenderer::Shutdown() {
  target_.reset();
  targetGpu_ = nullptr;
  if (context_) {
    SDL_GL_MakeCurrent(window_, context_);
    frame_.reset();
    programs_.reset();
    if (device_ && device_->gl.DeleteVertexArrays) {
      if (vertexBuffer_ != 0) device_->gl.DeleteBuffers(1, &vertexBuffer_);
      if (vertexArray_ != 0) device_->gl.DeleteVertexArrays(1, &vertexArray_);
      device_->FlushReleases();
    }
    SDL_GL_DeleteContext(context_);
    context_ = nullptr;
  }
  frame_.reset();
  programs_.reset();
  device_.reset();  // surfaces still alive see it gone and leave GL alone
  vertexArray_ = vertexBuffer_ = 0;
  width_ = height_ = 0;
}

bool CGpuRenderer::Initialize(CWindow*) {
  Shutdown();
  error_.clear();
  if (!window_) return Fail("no window");
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  context_ = SDL_GL_CreateContext(window_);
  if (!context_) return Fail(std::string("no OpenGL 3.3 core context: ") + SDL_GetError());
  if (SDL_GL_MakeCurrent(window_, context_) != 0) {
    return Fail(std::string("cannot make the context current: ") + SDL_GetError());
  }
  device_ = std::make_shared<CGlDevice>();
  GlFunctions& gl = device_->gl;
  if (gl.Load()) return Fail("OpenGL entry points missing");
  GLint major = 0, minor = 0;
  gl.GetIntegerv(GL_MAJOR_VERSION, &major);
  gl.GetIntegerv(GL_MINOR_VERSION, &minor);
  if (major < 3 || (major == 3 && minor < 3)) {
    return Fail("OpenGL " + std::to_string(major) + "." + std::to_string(minor) + " is below 3.3");
  }
  SDL_GL_SetSwapInterval(vsync_ ? 1 : 0);  // not every driver can; frames are paced anyway

  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(window_, &width, &height);
  if ((width <= 0 || height <= 0) && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED)) {
    SDL_RestoreWindow(window_);
    SDL_GL_GetDrawableSize(window_, &width, &height);
  }
  if (width <= 0 || height <= 0) return Fail("the window has no drawable area");

  // Every slot with every feature compiles now, so a driver that rejects the
  // source is found before the first frame; the rest compile on first use.
  programs_ = std::make_unique<CGlPrograms>(gl);
  for (int slot = 0; slot < 7; ++slot) {
    for (int kind : {1, 2}) {
      if (!programs_->Get(ProgramIndex(slot * 24, kind, true, true, true))) {
        return Fail("a blend program does not compile: " + programs_->GetLastLog());
      }
    }
  }

  gl.GenVertexArrays(1, &vertexArray_);
  gl.BindVertexArray(vertexArray_);
  gl.GenBuffers(1, &vertexBuffer_);
  gl.BindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  gl.BufferData(GL_ARRAY_BUFFER, sizeof(float) * 8, nullptr, GL_STREAM_DRAW);
  gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(float) * 2, nullptr);
  gl.EnableVertexAttribArray(0);
  gl.Disable(GL_DEPTH_TEST);
  gl.Disable(GL_CULL_FACE);

  if (Resize(width, height)) return Fail("cannot make the frame buffer");
  if (gl.GetError() != GL_NO_ERROR) return Fail("OpenGL reported an error while starting");
  return false;
}

bool CGpuRenderer::Resize(int width, int height) {
  if (!device_) return true;
  if (!frame_) frame_ = std::make_shared<CGpuSurface>(device_);
  if (frame_->Create(width, height, kFormatOpaque, kSurfaceRenderTarget) ||
      frame_->GetFramebuffer() == 0) {
    width_ = height_ = 0;
    return true;
  }
  width_ = width;
  height_ = height;
  return false;
}

CGpuSurface* CGpuRenderer::CurrentTarget() {
  if (target_) return targetGpu_;
  return width_ > 0 ? frame_.get() : nullptr;
}

void CGpuRenderer::SetRenderTarget(std::shared_ptr<ISurface> surface) {
  target_ = std::move(surface);
  targetGpu_ = dynamic_cast<CGpuSurface*>(target_.get());
}

void CGpuRenderer::BeginFrame() {
  if (device_) device_->FlushReleases();
}

void CGpuRenderer::EndFrame() {
  if (!device_ || width_ == 0) return;
  const GlFunctions& gl = device_->gl;
  gl.Disable(GL_SCISSOR_TEST);
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, frame_->GetFramebuffer());
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // Our rows run top down; the window's run bottom up.
  gl.BlitFramebuffer(0, 0, width_, height_, 0, height_, width_, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  SDL_GL_SwapWindow(window_);
  device_->FlushReleases();
}

void CGpuRenderer::Clear() {
  if (!device_) return;
  if (target_ && !targetGpu_) {
    target_->Clear();  // a plain surface as target: cleared in memory
    return;
  }
  CGpuSurface* target = CurrentTarget();
  if (!target) return;
  const GLuint framebuffer = target->GetFramebuffer();
  if (framebuffer == 0) return;
  const GlFunctions& gl = device_->gl;
  gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  gl.Disable(GL_SCISSOR_TEST);
  gl.ClearColor(0, 0, 0, 0);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  target->MarkDrawn();
}

void CGpuRenderer::Capture(ISurface& surface) {
  if (!device_ || width_ == 0 || frame_->Lock()) return;
  if (surface.Create(width_, height_, kFormatOpaque, 0) || surface.Lock()) return;
  for (int y = 0; y < height_; ++y) {
    std::uint8_t* out = surface.GetRow(y);
    std::memcpy(out, frame_->GetRow(y), static_cast<std::size_t>(width_) * 4);
    for (int x = 0; x < width_; ++x) out[x * 4 + 3] = 255;  // the frame has no alpha of its own
  }
  surface.Unlock();
}

std::shared_ptr<ILayer> CGpuRenderer::CreateLayer() {
  return std::make_shared<CGpuLayer>(this);
}

std::shared_ptr<ISurface> CGpuRenderer::CreateSurface() {
  return std::make_shared<CGpuSurface>(device_);
}

void CGpuRenderer::DrawLayer(const GpuLayerDraw& d) {
  CGpuSurface* target = CurrentTarget();
  if (!device_ || !target || !d.fore) return;
  const int targetFormat = target->GetFormat();
  if (targetFormat != kFormatOpaque && targetFormat != kFormatAlpha) return;
  const int tw = target->GetWidth(), th = target->GetHeight();
  const CMatrix2D& m = d.matrix;
  if (static_cast<double>(m.a) * m.d - static_cast<double>(m.b) * m.c == 0) return;

  // The source area: the surface, or the part of it the clip shows.
  const int sw = d.fore->GetWidth(), sh = d.fore->GetHeight();
  int w = sw, h = sh, clipX = 0, clipY = 0;
  if (d.clip.width > 0 && d.clip.height > 0) {
    w = std::min(sw, TruncToInt(d.clip.width));
    h = std::min(sh, TruncToInt(d.clip.height));
    clipX = TruncToInt(d.clip.left);
    clipY = TruncToInt(d.clip.top);
    if (w <= 0 || h <= 0) return;
  }
  const int x0 = std::max(clipX, 0), y0 = std::max(clipY, 0);
  const int x1 = std::min(clipX + w, sw), y1 = std::min(clipY + h, sh);
  if (x1 <= x0 || y1 <= y0) return;

  // The rectangle the software renderer fills: the transformed pixel
  // centres, truncated, cut to the target. It is drawn whole; pixels whose
  // source position falls outside the area are discarded.
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  const TPoint<float> centres[4] = {m.Apply(0.5f, 0.5f), m.Apply(fw - 0.5f, 0.5f),
                                    m.Apply(0.5f, fh - 0.5f), m.Apply(fw - 0.5f, fh - 0.5f)};
  float minX = centres[0].x, maxX = minX, minY = centres[0].y, maxY = minY;
  for (const auto& c : centres) {
    minX = std::min(minX, c.x), maxX = std::max(maxX, c.x);
    minY = std::min(minY, c.y), maxY = std::max(maxY, c.y);
  }
  const int left = std::max(TruncToInt(minX), 0), top = std::max(TruncToInt(minY), 0);
  const int right = std::min(TruncToInt(maxX), tw - 1), bottom = std::min(TruncToInt(maxY), th - 1);
  if (right < left || bottom < top) return;

  // Source positions in 16.16 fixed point, from the same float inverse and
  // the same double sums as the software sampler.
  CMatrix2D inverse = m;
  inverse.Invert();
  const FixedSplit du = Split(Fixed(inverse.a)), dv = Split(Fixed(inverse.c));
  const FixedSplit duRow = Split(Fixed(inverse.b)), dvRow = Split(Fixed(inverse.d));
  const FixedSplit u0 = Split(Fixed(inverse.a * static_cast<double>(left) +
                                    inverse.b * static_cast<double>(top) + inverse.tx + clipX));
  const FixedSplit v0 = Split(Fixed(inverse.c * static_cast<double>(left) +
                                    inverse.d * static_cast<double>(top) + inverse.ty + clipY));

  // Program and blend state.
  const bool alphaTarget = targetFormat == kFormatAlpha;
  int base = alphaTarget ? kBaseAlphaNormal : kBaseBlended;
  GLenum sourceFactor = GL_SRC_ALPHA, destFactor = GL_ONE_MINUS_SRC_ALPHA;
  switch (d.layerMode) {
    case kLayerModeAdd:
      base = alphaTarget ? kBaseAlphaAdd : kBaseBlended;
      sourceFactor = GL_SRC_ALPHA, destFactor = GL_ONE;
      break;
    case kLayerModeMultiply:
      base = alphaTarget ? kBaseAlphaMultiply : kBaseMultiply;
      sourceFactor = GL_ZERO, destFactor = GL_SRC_COLOR;
      break;
    case kLayerModeScreen:
      base = alphaTarget ? kBaseAlphaScreen : kBaseScreen;
      sourceFactor = GL_ONE_MINUS_DST_COLOR, destFactor = GL_ONE;
      break;
    default:
      break;  // normal, colour key (keyed alpha) and unknown modes
  }
  const int maskKind = d.mask ? (d.maskWindow.vague < 0 ? 1 : 2) : 0;
  const GlProgram* program =
      programs_->Get(ProgramIndex(base, maskKind, d.negative, d.grayscale, d.colorMultiply != 0));
  if (!program) return;

  const GLuint foreTexture = d.fore->GetTexture();
  const GLuint maskTexture = d.mask ? d.mask->GetTexture() : 0;
  const GLuint framebuffer = target->GetFramebuffer();
  if (foreTexture == 0 || framebuffer == 0 || (d.mask && maskTexture == 0)) return;
  const GlFunctions& gl = device_->gl;
  gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  gl.Disable(GL_SCISSOR_TEST);
  const int rw = right - left + 1, rh = bottom - top + 1;
  if (alphaTarget) {
    const GLuint back = target->GetBackCopy();
    if (back == 0) return;
    // Only the rectangle is read back, so only it is copied.
    gl.ActiveTexture(GL_TEXTURE2);
    gl.BindTexture(GL_TEXTURE_2D, back);
    gl.CopyTexSubImage2D(GL_TEXTURE_2D, 0, left, top, left, top, rw, rh);
    gl.Disable(GL_BLEND);
  } else {
    gl.Enable(GL_BLEND);
    gl.BlendEquation(GL_FUNC_ADD);
    // The fourth byte of an opaque target stays as it is.
    gl.BlendFuncSeparate(sourceFactor, destFactor, GL_ZERO, GL_ONE);
  }
  gl.ActiveTexture(GL_TEXTURE0);
  gl.BindTexture(GL_TEXTURE_2D, foreTexture);
  if (maskTexture != 0) {
    gl.ActiveTexture(GL_TEXTURE1);
    gl.BindTexture(GL_TEXTURE_2D, maskTexture);
  }
  gl.Viewport(0, 0, tw, th);

  gl.UseProgram(program->id);
  gl.Uniform2f(program->targetSize, static_cast<float>(tw), static_cast<float>(th));
  gl.Uniform4i(program->origin, u0.whole, u0.fraction, v0.whole, v0.fraction);
  gl.Uniform4i(program->columnStep, du.whole, du.fraction, dv.whole, dv.fraction);
  gl.Uniform4i(program->rowStep, duRow.whole, duRow.fraction, dvRow.whole, dvRow.fraction);
  gl.Uniform2i(program->rectOrigin, left, top);
  gl.Uniform4i(program->sourceArea, x0, y0, x1, y1);
  if (d.mask) {
    // The mask is read at the picture's positions, within its own size.
    gl.Uniform4i(program->maskArea, x0, y0, std::min(x1, d.mask->GetWidth()),
                 std::min(y1, d.mask->GetHeight()));
    const int vague = std::min(d.maskWindow.vague, 255);
    gl.Uniform1f(program->vague, static_cast<float>(vague) / 255.0f);
    gl.Uniform1f(program->step, static_cast<float>(d.maskWindow.step) / 255.0f);
  }
  gl.Uniform1i(program->nearest, m.IsIdentityLinear() ? 1 : 0);
  gl.Uniform1i(program->foreOpaque, d.fore->GetFormat() == kFormatOpaque ? 1 : 0);
  gl.Uniform1f(program->alpha, d.alpha);
  gl.Uniform3f(program->colorMultiply, static_cast<float>(d.colorMultiply >> 16 & 0xFF) / 255.0f,
               static_cast<float>(d.colorMultiply >> 8 & 0xFF) / 255.0f,
               static_cast<float>(d.colorMultiply & 0xFF) / 255.0f);

  const float l = static_cast<float>(left), t = static_cast<float>(top);
  const float r = static_cast<float>(right + 1), b = static_cast<float>(bottom + 1);
  const float vertices[4][2] = {{l, t}, {r, t}, {r, b}, {l, b}};
  gl.BindVertexArray(vertexArray_);
  gl.BindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  gl.BufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STREAM_DRAW);
  gl.DrawArrays(GL_TRIANGLE_FAN, 0, 4);
  target->MarkDrawn();
}

std::shared_ptr<CGpuRenderer> CreateGpuRenderer(SDL_Window* window, bool vsync,
                                                std::string* error) {
  auto renderer = std::make_shared<CGpuRenderer>(window, vsync);
  if (renderer->Initialize(nullptr)) {
    if (error) *error = renderer->GetInitError();
    return nullptr;
  }
  return renderer;
}

}  // namespace velmora
