// CGpuRenderer: the OpenGL 3.3 core renderer. It draws each frame into a
// framebuffer of the window's drawable size (captures read it), blits that to
// the window and swaps; layers draw through the 168 blend programs with the
// device blend factors, or against a back copy when the target has alpha.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "display/layer.h"
#include "display/renderer.h"

struct SDL_Window;

namespace velmora {

class CGlDevice;
class CGlPrograms;
class CGpuSurface;

// One layer's draw, as CGpuLayer hands it over.
struct GpuLayerDraw {
  CGpuSurface* fore = nullptr;
  CGpuSurface* mask = nullptr;
  CMatrix2D matrix{};
  float alpha = 1.0f;
  TRect<float> clip{};
  int layerMode = 0;
  MaskWindow maskWindow{};
  bool negative = false;
  bool grayscale = false;
  std::uint32_t colorMultiply = 0;
};

class CGpuRenderer : public IGraphicsRenderer {
 public:
  // `window` must have been created with SDL_WINDOW_OPENGL. Nothing happens
  // before Initialize.
  explicit CGpuRenderer(SDL_Window* window, bool vsync = true);
  ~CGpuRenderer() override;
  CGpuRenderer(const CGpuRenderer&) = delete;
  CGpuRenderer& operator=(const CGpuRenderer&) = delete;

  // Creates the context (made current on this thread, which becomes the
  // only thread that may draw), loads the entry points, checks for 3.3,
  // compiles the programs of every slot and makes the frame buffer of the
  // drawable size. The argument is not used. True on FAILURE (see
  // GetInitError); the renderer is then unusable.
  bool Initialize(CWindow* window) override;
  void BeginFrame() override;
  // Shows the frame in the window (blit and swap).
  void EndFrame() override;
  void Clear() override;
  int GetWidth() const override { return width_; }
  int GetHeight() const override { return height_; }
  std::shared_ptr<ISurface> GetRenderTarget() const override { return target_; }
  void SetRenderTarget(std::shared_ptr<ISurface> surface) override;
  void Capture(ISurface& surface) override;
  int GetPendingClear() const override { return pendingClear_; }
  void SetPendingClear(int pending) override { pendingClear_ = pending; }
  std::shared_ptr<ILayer> CreateLayer() override;
  std::shared_ptr<ISurface> CreateSurface() override;

  // A new drawable size (the window was resized): the frame buffer is made
  // again, cleared. True on FAILURE.
  bool Resize(int width, int height);
  const std::string& GetInitError() const { return error_; }
  // The programs (compiled on first use); null before Initialize.
  CGlPrograms* GetPrograms() { return programs_.get(); }
  const std::shared_ptr<CGlDevice>& GetDevice() const { return device_; }

  // CGpuLayer's draw into the current target.
  void DrawLayer(const GpuLayerDraw& draw);

 private:
  bool Fail(std::string message);
  void Shutdown();
  // The surface drawn into now: the target, else the frame buffer; null when
  // the target is not a surface of this renderer.
  CGpuSurface* CurrentTarget();

  SDL_Window* window_;
  bool vsync_;
  void* context_ = nullptr;
  std::shared_ptr<CGlDevice> device_;
  std::unique_ptr<CGlPrograms> programs_;
  std::shared_ptr<CGpuSurface> frame_;
  std::shared_ptr<ISurface> target_;
  CGpuSurface* targetGpu_ = nullptr;
  unsigned int vertexArray_ = 0, vertexBuffer_ = 0;
  int width_ = 0, height_ = 0;
  int pendingClear_ = 0;
  std::string error_;
};

// Makes and initialises a GPU renderer for `window`; null on any failure
// (no context, no OpenGL 3.3, a program that does not compile), with the
// reason in `error` when given: the caller then uses the software renderer.
std::shared_ptr<CGpuRenderer> CreateGpuRenderer(SDL_Window* window, bool vsync = true,
                                                std::string* error = nullptr);

}  // namespace velmora
