// CGdiRenderer: the software renderer. It composites the layer tree into a
// 32-bit back buffer with the blend routines of blend.h and hands every
// finished frame to a presenter (the program's window; none when headless).
#pragma once

#include <memory>

#include "display/blend.h"
#include "display/renderer.h"
#include "display/renderer_layer.h"
#include "display/surface.h"

namespace velmora {

// Shows finished frames; the program implements it over its window.
class IFramePresenter {
 public:
  virtual ~IFramePresenter() = default;
  // The back buffer stays the renderer's; copy what is needed before returning.
  virtual void Present(ISurface& backBuffer) = 0;
};

class CGdiRenderer : public IGraphicsRenderer, public ISoftwareCanvas {
 public:
  // The back buffer's size: the window's client size, or the stage size in
  // headless runs.
  CGdiRenderer(int width, int height, std::shared_ptr<IFramePresenter> presenter = nullptr);

  // Creates the back buffer (format 1). The window itself is not used: the
  // presenter shows the frames. True on FAILURE (no size, no memory).
  bool Initialize(CWindow* window) override;
  void BeginFrame() override {}
  // Hands the back buffer to the presenter.
  void EndFrame() override;
  void Clear() override;
  int GetWidth() const override { return width_; }
  int GetHeight() const override { return height_; }
  std::shared_ptr<ISurface> GetRenderTarget() const override { return target_; }
  void SetRenderTarget(std::shared_ptr<ISurface> surface) override { target_ = std::move(surface); }
  void Capture(ISurface& surface) override;
  int GetPendingClear() const override { return pendingClear_; }
  void SetPendingClear(int pending) override { pendingClear_ = pending; }
  std::shared_ptr<ILayer> CreateLayer() override;
  std::shared_ptr<ISurface> CreateSurface() override;

  ISurface* GetDrawTarget() override;
  const BlendRoutines& GetBlendRoutines() const override { return *routines_; }

  // A new client size: the back buffer is made again (cleared). True on FAILURE.
  bool Resize(int width, int height);
  void SetPresenter(std::shared_ptr<IFramePresenter> presenter) {
    presenter_ = std::move(presenter);
  }
  // Tests and benchmarks pick a variant; the default is the fastest one.
  void SetBlendRoutines(const BlendRoutines& routines) { routines_ = &routines; }
  CSurface& GetBackBuffer() { return backBuffer_; }

 private:
  int width_, height_;
  std::shared_ptr<IFramePresenter> presenter_;
  CSurface backBuffer_;
  std::shared_ptr<ISurface> target_;
  int pendingClear_ = 0;
  const BlendRoutines* routines_;
};

}  // namespace velmora
