// CGpuLayer: the pending clear, the colour-key copy, surfaces from outside
// the renderer, and the hand-over of the layer's settings to the draw.
#include "platform/gl_layer.h"

#include <cstring>

#include "platform/gl_renderer.h"
#include "platform/gl_surface.h"

namespace velmora {

CGpuLayer::CGpuLayer(CGpuRenderer* owner) : CLayer(owner), gpu_(owner) {}

std::shared_ptr<IDisplayObject> CGpuLayer::Clone(bool copyProperties) const {
  if (!copyProperties) {
    auto fresh = std::make_shared<CGpuLayer>(gpu_);
    fresh->SetInputSource(input_);  // where the pointer comes from is no property
    return fresh;
  }
  auto copy = std::make_shared<CGpuLayer>(*this);
  // The copy makes its own derived surfaces rather than share them.
  copy->keyed_.reset();
  copy->surfaceShadow_.reset();
  copy->maskShadow_.reset();
  copy->MarkDirty(kDirtyAppearance | (layerMode_ == kLayerModeColorKey ? kDirtyColorKey : 0));
  return copy;
}

CGpuSurface* CGpuLayer::Resolve(ISurface* surface, std::shared_ptr<CGpuSurface>& shadow,
                                bool refresh) {
  if (auto* own = dynamic_cast<CGpuSurface*>(surface)) {
    shadow.reset();
    return own;
  }
  const int w = surface->GetWidth(), h = surface->GetHeight(), format = surface->GetFormat();
  if (w <= 0 || h <= 0) return nullptr;
  const bool sameShape = shadow && shadow->GetWidth() == w && shadow->GetHeight() == h &&
                         shadow->GetFormat() == format;
  if (sameShape && !refresh) return shadow.get();
  if (!sameShape) {
    shadow = std::make_shared<CGpuSurface>(gpu_->GetDevice());
    if (shadow->Create(w, h, format, 0)) {
      shadow.reset();
      return nullptr;
    }
  }
  if (surface->Lock()) return nullptr;
  shadow->Lock();
  const std::size_t rowBytes = static_cast<std::size_t>(w) * BytesPerPixel(format);
  for (int y = 0; y < h; ++y) std::memcpy(shadow->GetRow(y), surface->GetRow(y), rowBytes);
  shadow->Unlock();
  surface->Unlock();
  return shadow.get();
}

void CGpuLayer::RebuildKeyed() {
  keyed_.reset();
  const int w = surface_->GetWidth(), h = surface_->GetHeight(), format = surface_->GetFormat();
  if (w <= 0 || h <= 0 || surface_->Lock()) return;
  auto keyed = std::make_shared<CGpuSurface>(gpu_->GetDevice());
  if (!keyed->Create(w, h, kFormatAlpha, 0)) {
    // Key pixels get alpha 0, all others 255. The copy is the layer's own:
    // a cached image shared with other layers keeps its alpha.
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* in = surface_->GetRow(y);
      std::uint8_t* out = keyed->GetRow(y);
      for (int x = 0; x < w; ++x, out += 4) {
        if (format == kFormatGray8) {
          std::memset(out, 0, 3);  // a gray picture is black
        } else {
          std::memcpy(out, in + x * 4, 3);
        }
        const std::uint32_t rgb = static_cast<std::uint32_t>(out[0]) |
                                  static_cast<std::uint32_t>(out[1]) << 8 |
                                  static_cast<std::uint32_t>(out[2]) << 16;
        out[3] = rgb == colorKey_ ? 0 : 255;
      }
    }
    keyed->Unlock();
    keyed_ = std::move(keyed);
  }
  surface_->Unlock();
}

void CGpuLayer::OnRender(const CMatrix2D& worldMatrix, float alpha, std::uint32_t dirtyFlags) {
  const bool keyMode = layerMode_ == kLayerModeColorKey;
  if (!keyMode) keyed_.reset();
  if (!surface_) {
    if (dirtyFlags & kDirtyColorKey) AddHandled(kDirtyColorKey);
    return;
  }
  if (gpu_->GetPendingClear() == 1) {
    gpu_->Clear();
    gpu_->SetPendingClear(0);
  }
  const bool refresh = (dirtyFlags & kDirtyAppearance) != 0;
  // The keyed copy follows the picture: new key, new surface, or new pixels.
  if (keyMode && ((dirtyFlags & kDirtyColorKey) || refresh || !keyed_)) RebuildKeyed();
  if (dirtyFlags & kDirtyColorKey) AddHandled(kDirtyColorKey);

  GpuLayerDraw draw;
  draw.fore = keyMode && keyed_ ? keyed_.get() : Resolve(surface_.get(), surfaceShadow_, refresh);
  if (!draw.fore) return;
  if (mask_) {
    draw.mask = Resolve(mask_.get(), maskShadow_, refresh);
    if (!draw.mask) return;
  }
  draw.matrix = worldMatrix;
  draw.alpha = alpha;
  draw.clip = clip_;
  draw.layerMode = layerMode_;
  draw.maskWindow = maskWindow_;
  draw.negative = negative_;
  draw.grayscale = grayscale_;
  draw.colorMultiply = colorMultiply_;
  gpu_->DrawLayer(draw);
}

}  // namespace velmora
