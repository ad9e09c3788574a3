// CGpuLayer: the renderer layer of the GPU renderer. It keeps every property
// and the input state of CLayer and replaces the software drawing with one
// textured quad through the blend program its settings select.
#pragma once

#include <memory>

#include "display/renderer_layer.h"

namespace velmora {

class CGpuRenderer;
class CGpuSurface;

class CGpuLayer : public CLayer {
 public:
  explicit CGpuLayer(CGpuRenderer* owner);
  CGpuLayer(const CGpuLayer&) = default;

  std::shared_ptr<IDisplayObject> Clone(bool copyProperties) const override;
  void OnRender(const CMatrix2D& worldMatrix, float alpha, std::uint32_t dirtyFlags) override;

  // The colour-keyed copy of the surface drawn in layer mode 3 (null when
  // none is made).
  const std::shared_ptr<CGpuSurface>& GetKeyedSurface() const { return keyed_; }

 private:
  // The surface as a texture surface of this renderer: itself, or a copy
  // when it was made elsewhere (a plain CSurface), refreshed when the
  // layer's picture changes.
  CGpuSurface* Resolve(ISurface* surface, std::shared_ptr<CGpuSurface>& shadow, bool refresh);
  void RebuildKeyed();

  CGpuRenderer* gpu_;
  std::shared_ptr<CGpuSurface> keyed_;
  std::shared_ptr<CGpuSurface> surfaceShadow_, maskShadow_;
};

}  // namespace velmora
