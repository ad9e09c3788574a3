// IGraphicsRenderer: the drawing device that the layer tree talks to (frames,
// offscreen targets, captures, and the factories for layers and surfaces).
#pragma once

#include <memory>

#include "display/surface.h"

namespace velmora {

class CWindow;
class ILayer;

class IGraphicsRenderer {
 public:
  virtual ~IGraphicsRenderer() = default;
  // Prepares drawing into the window's client area. True on FAILURE.
  virtual bool Initialize(CWindow* window) = 0;
  virtual void BeginFrame() = 0;
  virtual void EndFrame() = 0;
  // Clears the current target to 0 (all four bytes).
  virtual void Clear() = 0;
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
  // The offscreen target, or null while drawing to the back buffer.
  virtual std::shared_ptr<ISurface> GetRenderTarget() const = 0;
  virtual void SetRenderTarget(std::shared_ptr<ISurface> surface) = 0;
  // Copies the back buffer into `surface` (format 1, back-buffer size).
  virtual void Capture(ISurface& surface) = 0;
  // 1: the current target must be cleared before the next draw into it.
  virtual int GetPendingClear() const = 0;
  virtual void SetPendingClear(int pending) = 0;
  // A new renderer layer / empty surface of this renderer's kind.
  virtual std::shared_ptr<ILayer> CreateLayer() = 0;
  virtual std::shared_ptr<ISurface> CreateSurface() = 0;
};

}  // namespace velmora
