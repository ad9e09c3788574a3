// CGdiRenderer: back buffer, targets, captures and frames of the software
// renderer.
#include "display/gdi_renderer.h"

#include <cstring>

namespace velmora {

// The blend routines are chosen once here; the back buffer is not created until Initialize.
CGdiRenderer::CGdiRenderer(int width, int height, std::shared_ptr<IFramePresenter> presenter)
    : width_(width),
      height_(height),
      presenter_(std::move(presenter)),
      routines_(&GetBestBlendRoutines()) {}

bool CGdiRenderer::Initialize(CWindow*) { return Resize(width_, height_); }

bool CGdiRenderer::Resize(int width, int height) {
  // Create reports failure with true. On failure the stored size drops to 0 x 0, and on success
  // the new size is kept.
  if (backBuffer_.Create(width, height, kFormatOpaque, kSurfaceRenderTarget)) {
    width_ = height_ = 0;
    return true;
  }
  width_ = width;
  height_ = height;
  return false;
}

void CGdiRenderer::EndFrame() {
  if (presenter_ && backBuffer_.GetWidth() > 0) presenter_->Present(backBuffer_);
}

// A target set through SetRenderTarget takes precedence; otherwise the back buffer is used, or
// null before it exists, in which case Clear does nothing.
ISurface* CGdiRenderer::GetDrawTarget() {
  if (target_) return target_.get();
  return backBuffer_.GetWidth() > 0 ? &backBuffer_ : nullptr;
}

void CGdiRenderer::Clear() {
  if (ISurface* target = GetDrawTarget()) target->Clear();
}

void CGdiRenderer::Capture(ISurface& surface) {
  // The copy is skipped when there is no back buffer, or when Create or Lock of the destination
  // reports failure. Each row copies width_ times four bytes.
  if (backBuffer_.GetWidth() <= 0 || surface.Create(width_, height_, kFormatOpaque, 0) || surface.Lock()) return;
  for (int y = 0; y < height_; ++y) {
    std::memcpy(surface.GetRow(y), backBuffer_.GetRow(y), static_cast<std::size_t>(width_) * 4);
  }
  surface.Unlock();
}

std::shared_ptr<ILayer> CGdiRenderer::CreateLayer() { return std::make_shared<CLayer>(this); }

std::shared_ptr<ISurface> CGdiRenderer::CreateSurface() { return std::make_shared<CSurface>(); }

}  // namespace velmora
