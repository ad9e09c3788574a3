// CGpuSurface: the surface of the GPU renderer. It keeps its pixels in a CPU
// copy and mirrors them into a texture lazily, on the context's thread, so
// the image cache's loader thread can decode into it without touching GL.
// A surface that is drawn into (a render target) gets a framebuffer; its CPU
// copy is then read back on Lock.
#pragma once

#include <memory>

#include "display/surface.h"
#include "platform/gl_api.h"

namespace velmora {

class CGpuSurface : public ISurface {
 public:
  explicit CGpuSurface(std::weak_ptr<CGlDevice> device) : device_(std::move(device)) {}
  ~CGpuSurface() override;
  CGpuSurface(const CGpuSurface&) = delete;
  CGpuSurface& operator=(const CGpuSurface&) = delete;

  // Any thread. A render target (flag bit 0) starts cleared and gets its CPU
  // copy only when locked.
  bool Create(int width, int height, int format, unsigned flags) override;
  int GetWidth() const override { return width_; }
  int GetHeight() const override { return height_; }
  int GetFormat() const override { return format_; }
  unsigned GetFlags() const override { return flags_; }
  int GetAllocWidth() const override { return width_; }
  int GetAllocHeight() const override { return height_; }
  int GetBytesPerPixel() const override { return BytesPerPixel(format_); }
  int GetPitch() const override { return width_ * BytesPerPixel(format_); }
  std::size_t GetSize() const override;
  // Brings the CPU copy up to date with what was drawn into the texture
  // (context thread only then). True on FAILURE.
  bool Lock() override;
  std::uint8_t* GetRow(int y) override { return cpu_.GetRow(y); }
  std::uint32_t GetPixel(TPoint<int> p) override { return cpu_.GetPixel(p); }
  void Fill(std::uint32_t value) override;
  void Clear() override;
  // The texture takes the CPU copy before its next use.
  void Unlock() override;

  // ---- Context thread only ----
  // The texture, made and filled from the CPU copy when that changed; 0 for
  // an empty surface or when GL refuses.
  GLuint GetTexture();
  // A framebuffer that draws into the texture; 0 on failure.
  GLuint GetFramebuffer();
  // A second texture of the same size (alpha targets blend against it).
  GLuint GetBackCopy();
  // After a draw into the framebuffer: the CPU copy is out of date.
  void MarkDrawn() {
    gpuNewer_ = true;
    cpuDirty_ = false;
  }

 private:
  void ReleaseObjects();
  bool EnsureCpuCopy();

  std::weak_ptr<CGlDevice> device_;
  CSurface cpu_;
  int width_ = 0, height_ = 0, format_ = 0;
  unsigned flags_ = 0;
  GLuint texture_ = 0, framebuffer_ = 0, backCopy_ = 0;
  bool cpuDirty_ = false;  // the texture must take the CPU copy
  bool gpuNewer_ = false;  // the texture was drawn into since the copy was read
};

}  // namespace velmora
