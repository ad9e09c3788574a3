// The stage: the view onto the layer tree (scale, offset, bars), the frame
// drawing with power saving, transitions and screenshots.

#include "display/stage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "display/image_loader.h"

namespace velmora {

namespace {

// Fill writes this value low byte first, so each pixel gets bytes 0, 0, 0 and then 255 in the
// fourth byte.
constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;
// Upper bound for the rule's vague width; BeginRule clamps into 0 to this value, and the rule
// tween then runs from -vague to 255 + vague.
constexpr int kMaxVague = 255;

}  // namespace

CStage::CStage(StageSetup setup)
    : renderer_(std::move(setup.renderer)),
      softwareRenderer_(setup.softwareRenderer),
      loaders_(std::move(setup.loaders)),
      imageCache_(std::move(setup.imageCache)),
      input_(setup.input),
      pointer_(setup.pointer),
      tweens_(setup.tweens),
      videoPlaying_(std::move(setup.fullWindowVideoPlaying)),
      stageWidth_(setup.stageWidth),
      stageHeight_(setup.stageHeight),
      sideCut_(setup.sideCut),
      powerSaving_(setup.powerSaving) {
  // A setup size of 0 takes the renderer's current size, so by default the stage and window match
  // and UpdateView keeps scale 1.
  if (stageWidth_ == 0) stageWidth_ = renderer_->GetWidth();
  if (stageHeight_ == 0) stageHeight_ = renderer_->GetHeight();
  root_ = CVelmoraLayer::MakeContainer(renderer_, imageCache_);

  // The transition layer shows captureSurface_, which is stage-sized rather than window-sized:
  // DrawTransition renders the back page into it unscaled, and viewMatrix_ scales it when it is
  // drawn.
  transitionLayer_ = renderer_->CreateLayer();
  ruleSurface_ = renderer_->CreateSurface();
  captureSurface_ = renderer_->CreateSurface();
  if (captureSurface_ && transitionLayer_) {
    captureSurface_->Create(stageWidth_, stageHeight_, kFormatOpaque, kSurfaceRenderTarget);
    transitionLayer_->SetSurface(captureSurface_);
  }

  // Both bar layers share one surface. The first bar keeps its default position; UpdateView moves
  // only the second one to the far edge.
  sideSurface_ = renderer_->CreateSurface();
  for (auto& layer : sideLayers_) {
    layer = renderer_->CreateLayer();
    if (layer) layer->SetSurface(sideSurface_);
  }
  if (!setup.sidePicture.empty() && loaders_) {
    auto picture = std::make_unique<CSurface>();
    // A picture that does not load leaves the bars black, silently.
    if (!loaders_->LoadFile(*picture, setup.sidePicture)) sidePicture_ = std::move(picture);
  }
  // Computes scale, offsets, bars and input mapping before the first frame; Resize repeats this
  // when the client size changes.
  UpdateView();
}

// The rule tween's callback holds a raw this, so any registered transition tween is stopped before
// the stage goes away.
CStage::~CStage() { DropTransitionTween(); }

// ---------------------------------------------------------------- view

void CStage::UpdateView() {
  const float width = static_cast<float>(renderer_->GetWidth());
  const float height = static_cast<float>(renderer_->GetHeight());
  // Per-axis window-to-stage ratios. Example: a 1000x1000 window on an 800x600 stage gives sx 1.25
  // and sy about 1.667.
  const float sx = width / static_cast<float>(stageWidth_);
  const float sy = height / static_cast<float>(stageHeight_);
  viewMatrix_ = CMatrix2D();
  viewScale_ = 1.0f;
  viewOffsetX_ = viewOffsetY_ = 0;
  auto showBars = [this](bool visible) {
    for (auto& layer : sideLayers_) {
      if (layer) layer->SetVisible(visible);
    }
  };
  // With equal sizes the view stays identity with no offsets, and the bars are hidden in case an
  // earlier size showed them.
  if (sx == 1.0f && sy == 1.0f) {
    showBars(false);
    if (input_) {
      input_->SetScale(1.0f);
      input_->SetOrigin(0, 0);
    }
    return;
  }

  // Without sideCut the smaller ratio wins, so the whole stage fits and the leftover space becomes
  // bars. With sideCut the larger ratio wins, so the window is filled and the stage overhangs on
  // one axis.
  enum { kUniform, kFitWidth, kFitHeight } fit = kUniform;
  if (sideCut_) {
    if (sx > sy) fit = kFitWidth;
    if (sy > sx) fit = kFitHeight;
  } else {
    if (sy > sx) fit = kFitWidth;
    if (sx > sy) fit = kFitHeight;
  }

  // A bar that rounds to less than one pixel is not made.
  bool bars = false;
  // Called at most once per UpdateView. It does nothing when sideCut is set, because the stage
  // then covers the window and leaves no space for bars.
  auto makeBars = [&](int barWidth, int barHeight, float secondLeft, float secondTop) {
    if (sideCut_ || barWidth < 1 || barHeight < 1 || !sideSurface_) return;
    // A surface that cannot be locked (a lost GPU texture) gets no bars.
    if (sideSurface_->Create(barWidth, barHeight, kFormatOpaque, 0) || sideSurface_->Lock()) return;
    // Black is the base; TileSidePicture may later overwrite it with the picture.
    sideSurface_->Fill(kOpaqueBlack);
    sideSurface_->Unlock();
    for (auto& layer : sideLayers_) {
      if (layer) layer->SetSurface(sideSurface_);
    }
    // The second bar goes to the bottom (fit width) or the right (fit height). Its height or width
    // offset is window size minus the rounded bar size.
    if (sideLayers_[1]) {
      sideLayers_[1]->SetLeft(secondLeft);
      sideLayers_[1]->SetTop(secondTop);
    }
    bars = true;
  };

  // Used unchanged for the uniform case, when sx equals sy but is not 1: scale is sy, there are no
  // offsets, and input is scaled by 1/sy.
  float scale = sy;
  float inputScale = static_cast<float>(stageHeight_) / height;
  if (fit == kFitWidth) {
    scale = sx;
    // Example: 1000 minus 600 x 1.25 is 250, halved to viewOffsetY_ 125. The bars are 1000x125,
    // and the second one sits at top 875.
    viewOffsetY_ = (height - static_cast<float>(stageHeight_) * sx) * 0.5f;
    viewMatrix_.Translate(0, viewOffsetY_);
    const int barHeight = static_cast<int>(std::floor(viewOffsetY_ + 0.5f));
    makeBars(static_cast<int>(width), barHeight, 0, height - static_cast<float>(barHeight));
    inputScale = static_cast<float>(stageWidth_) / width;
  } else if (fit == kFitHeight) {
    // The stage is centred across the width at scale sy; the input scale stays stageHeight_ /
    // height, which equals 1/sy.
    viewOffsetX_ = (width - static_cast<float>(stageWidth_) * sy) * 0.5f;
    viewMatrix_.Translate(viewOffsetX_, 0);
    const int barWidth = static_cast<int>(std::floor(viewOffsetX_ + 0.5f));
    makeBars(barWidth, static_cast<int>(height), width - static_cast<float>(barWidth), 0);
  }
  // Input receives the inverse scale (stage pixels per window pixel) plus the offsets below, so
  // pointer positions map back into stage coordinates.
  if (input_) input_->SetScale(inputScale);

  viewScale_ = scale;
  // Only the linear part is scaled, so the translation set above stays in window pixels rather
  // than being scaled too.
  viewMatrix_.a *= scale;
  viewMatrix_.b *= scale;
  viewMatrix_.c *= scale;
  viewMatrix_.d *= scale;
  viewMatrix_.Snap();

  // The bars show only when makeBars succeeded and the ratios differ. Otherwise they are hidden,
  // including in the sideCut case.
  if (bars && sx != sy) {
    showBars(true);
    if (sidePicture_) TileSidePicture();
  } else {
    showBars(false);
  }
  if (input_) input_->SetOrigin(viewOffsetX_, viewOffsetY_);
}

// Fills the current bar surface with the side picture tiled from its top-left corner. It runs
// after makeBars has recreated and blackened the surface.
void CStage::TileSidePicture() {
  if (sidePicture_->GetBytesPerPixel() != sideSurface_->GetBytesPerPixel()) {
    // A grayscale picture on an opaque bar: widen it once.
    auto wide = std::make_unique<CSurface>();
    if (wide->Create(sidePicture_->GetWidth(), sidePicture_->GetHeight(), kFormatOpaque, 0)) return;
    for (int y = 0; y < wide->GetHeight(); ++y) {
      const std::uint8_t* in = sidePicture_->GetRow(y);
      std::uint8_t* out = wide->GetRow(y);
      for (int x = 0; x < wide->GetWidth(); ++x) {
        out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = in[x];
        out[4 * x + 3] = 255;
      }
    }
    sidePicture_ = std::move(wide);
  }
  // If the lock fails, the bars keep the black fill from makeBars.
  if (!sideSurface_->Lock()) {
    TileRows(*sidePicture_, *sideSurface_);
    sideSurface_->Unlock();
  }
  for (auto& layer : sideLayers_) {
    if (layer) layer->SetSurface(sideSurface_);
  }
}

// During a transition the back page is captured again on the next frame, rather than reusing the
// capture made before the resize.
void CStage::Resize() {
  if (TransitionRunning()) captureNeeded_ = true;
  UpdateView();
}

// ---------------------------------------------------------------- frame

void CStage::Update() {
  // While a transition runs, nothing above the tree is updated either, so they hold still until it
  // ends.
  if (TransitionRunning()) return;
  root_->Update(viewMatrix_, 1.0f);
  for (auto& [id, control] : controls_) control->Update(viewMatrix_, 1.0f);
  // Entries flagged true stand in the tree and are updated through root_, so the stage skips them
  // here and in Render.
  for (auto& [name, entry] : messageLayers_) {
    if (!entry.second) entry.first->Update(viewMatrix_, 1.0f);
  }
}

bool CStage::NeedsDrawing() const {
  // Any dirty or busy part of the tree, or a running transition, means a frame must be drawn;
  // otherwise the overlays above the tree are checked.
  if (root_->GetHolder()->GetDirtyFlags() != 0 || root_->IsBusy(false) || TransitionRunning()) return true;
  for (const auto& [id, control] : controls_) {
    if (control->GetDirtyFlags() != 0) return true;
  }
  for (const auto& [name, entry] : messageLayers_) {
    if (!entry.second && entry.first->GetDirtyFlags() != 0) return true;
  }
  return false;
}

void CStage::RequestRedraw() {
  // Mode 0 always draws, so it is left alone. Mode 1 becomes 2 so the next Render draws
  // unconditionally once.
  if (powerSaving_ != 0) powerSaving_ = 2;
}

void CStage::Render() {
  // No frame at all while a full-window video plays, not even the bars.
  if (videoPlaying_ && videoPlaying_()) return;
  // Mode 1 skips unchanged frames. Mode 2 draws this one frame and drops back to 1, so one
  // RequestRedraw yields exactly one forced frame.
  if (powerSaving_ == 1 && !NeedsDrawing()) return;
  if (powerSaving_ == 2) powerSaving_ = 1;

  renderer_->BeginFrame();
  // For the first two frames after construction or ResetRoot the buffer is cleared
  // unconditionally, whatever the renderer kind.
  if (clearCountdown_ != 0) {
    renderer_->Clear();
    --clearCountdown_;
  } else if (root_->GetForeChildren().empty() || !softwareRenderer_) {
    // GL swaps leave the back buffer undefined, so a GPU frame always starts
    // from a cleared buffer; the software back buffer keeps the last frame.
    renderer_->Clear();
  }
  // Draw order: tree, transition, controls in id order, free message layers in name order, cover,
  // bars. Later items paint over earlier ones.
  root_->Render(viewMatrix_, 1.0f);
  if (TransitionRunning()) {
    DrawTransition();
  } else {
    root_->ClearHandled();
  }
  for (auto& [id, control] : controls_) {
    control->Render(viewMatrix_, 1.0f);
    control->ClearHandled();
  }
  for (auto& [name, entry] : messageLayers_) {
    if (entry.second) continue;
    entry.first->Render(viewMatrix_, 1.0f);
    entry.first->ClearHandled();
  }
  if (cover_) cover_->Render(viewMatrix_, 1.0f);
  // The bars use windowMatrix_, not viewMatrix_, because they sit in window pixels outside the
  // scaled stage.
  for (auto& layer : sideLayers_) {
    if (layer) layer->Render(windowMatrix_, 1.0f);
  }
  renderer_->EndFrame();
}

void CStage::DrawTransition() {
  // The back page is re-rendered only when it may have changed: a capture is flagged, the tree is
  // dirty, or something is busy. Otherwise the last capture is reused.
  if (captureNeeded_ || root_->GetHolder()->GetDirtyFlags() != 0 || root_->IsBusy(true)) {
    captureNeeded_ = false;
    // The previous target is saved and restored so the frame's main drawing continues on the
    // window afterwards.
    std::shared_ptr<ISurface> previous = renderer_->GetRenderTarget();
    renderer_->SetRenderTarget(transitionLayer_->GetSurface());
    renderer_->SetPendingClear(1);
    // windowMatrix_ is the unscaled default matrix, so the back page lands in the stage-sized
    // capture pixel for pixel.
    root_->RenderBack(windowMatrix_, 1.0f);
    // An empty back page draws nothing, which would leave the last capture.
    if (renderer_->GetPendingClear() == 1) {
      renderer_->Clear();
      renderer_->SetPendingClear(0);
    }
    renderer_->SetRenderTarget(previous);
    transitionLayer_->MarkDirty(kDirtyAppearance);
  }
  root_->ClearHandled();
  // In rule mode the capture is masked by the tiled rule, with the window moving as step_
  // advances. In fade mode the tween drives the layer's alpha instead.
  if (transitionState_ == kTransitionRule) {
    transitionLayer_->SetMask(ruleSurface_);
    transitionLayer_->SetMaskWindow(vague_, step_);
  }
  transitionLayer_->Render(viewMatrix_, 1.0f);
  transitionLayer_->ClearHandled();
}

// ---------------------------------------------------------------- tree

std::shared_ptr<ILayer> CStage::CreateLayer() {
  std::shared_ptr<ILayer> layer = renderer_->CreateLayer();
  // Only renderer layers of type CLayer get the pointer source; any other layer is returned
  // without it.
  if (auto* renderLayer = dynamic_cast<CLayer*>(layer.get())) renderLayer->SetInputSource(pointer_);
  return layer;
}

void CStage::ResetRoot() {
  // The old tree may still be under a transition, so the transition is dropped before the tree is
  // replaced.
  AbortTransition();
  root_ = CVelmoraLayer::MakeContainer(renderer_, imageCache_);
  clearCountdown_ = 2;
}

void CStage::SetMessageLayer(const std::string& name, std::shared_ptr<IDisplayObject> layer, bool inTree) {
  // Replaces any entry with the same name. The flag is read as "in the tree", which excludes the
  // layer from the stage's own Update and Render.
  messageLayers_[name] = {std::move(layer), inTree};
}

void CStage::RemoveMessageLayer(const std::string& name) { messageLayers_.erase(name); }

void CStage::SetControl(const std::string& id, std::shared_ptr<IDisplayObject> control) {
  controls_[id] = std::move(control);
}

void CStage::RemoveControl(const std::string& id) { controls_.erase(id); }

// ---------------------------------------------------------------- transitions

void CStage::DropTransitionTween() {
  // Stops only the tween this stage registered, found by key. The key is cleared even when the
  // registry no longer holds the tween.
  if (transitionTween_ == 0 || !tweens_) return;
  if (ITween* tween = tweens_->FindTween(transitionTween_)) tween->Stop();
  transitionTween_ = 0;
}

void CStage::ClearTransitionMask() {
  // Applies only while the state is still rule, so AbortTransition must call this before it sets
  // kTransitionNone.
  if (transitionState_ == kTransitionRule && transitionLayer_) {
    transitionLayer_->SetMask(nullptr);
    transitionLayer_->SetMaskWindow(-1, 0);
  }
}

void CStage::Flip() {
  // The back page is captured again on the next transition frame, and the redraw makes
  // power-saving mode draw the flipped tree.
  AbortTransition();
  captureNeeded_ = true;
  root_->Flip();
  RequestRedraw();
}

void CStage::AbortTransition() {
  // The order matters: the tween stops, the mask is cleared while the state still says rule, and
  // only then does the state reset.
  DropTransitionTween();
  ClearTransitionMask();
  transitionState_ = kTransitionNone;
}

bool CStage::EndTransition() {
  if (!TransitionRunning()) return false;
  // The tween that completes is finished already; forget it before the flip
  // so the flip does not stop it again.
  transitionTween_ = 0;
  Flip();
  return true;
}

void CStage::FinishTransition() {
  if (!TransitionRunning() || transitionTween_ == 0 || !tweens_) return;
  if (ITween* tween = tweens_->FindTween(transitionTween_)) tween->Finish();
}

void CStage::BeginFade(std::uint32_t timeMs, std::function<void()> onEnd) {
  AbortTransition();
  transitionState_ = kTransitionFade;
  std::weak_ptr<ILayer> layer = transitionLayer_;
  // The callback holds a weak pointer, so the tween never keeps the layer alive; it drives alpha
  // from 0 to 1 over timeMs.
  auto tween = std::make_unique<TTween<float>>(
      [layer](float alpha) {
        if (auto l = layer.lock()) l->SetAlpha(alpha);
      },
      0.0f, 1.0f, timeMs, 0);
  tween->SetCompletion(std::move(onEnd));
  transitionLayer_->SetAlpha(0.0f);
  // Without a registry no tween runs, so the state stays fade until Flip, EndTransition or
  // AbortTransition.
  if (tweens_) transitionTween_ = tweens_->AddTween(std::move(tween));
}

bool CStage::BeginRule(ISurface& rule, int vague, std::uint32_t timeMs, std::function<void()> onEnd) {
  // The rule is checked and tiled before the running transition is aborted, so any failure here
  // leaves the current transition untouched.
  if (rule.GetFormat() != kFormatGray8) return false;
  if (!ruleSurface_) return false;
  // The rule is rebuilt at stage size whenever size or format differ. A true return from Create is
  // treated as failure.
  if (ruleSurface_->GetWidth() != stageWidth_ || ruleSurface_->GetHeight() != stageHeight_ ||
      ruleSurface_->GetFormat() != kFormatGray8) {
    if (ruleSurface_->Create(stageWidth_, stageHeight_, kFormatGray8, 0)) return false;
  }
  // If the rule cannot be locked, the already locked rule surface is unlocked before returning, so
  // both locks stay balanced.
  if (ruleSurface_->Lock()) return false;
  if (rule.Lock()) {
    ruleSurface_->Unlock();
    return false;
  }
  TileRows(rule, *ruleSurface_);
  rule.Unlock();
  ruleSurface_->Unlock();

  AbortTransition();
  transitionState_ = kTransitionRule;
  // Example: vague 32 starts step_ at -32, and the tween runs it to 287, so the mask window passes
  // fully through 0-255 at both ends.
  vague_ = std::clamp(vague, 0, kMaxVague);
  step_ = -vague_;
  transitionLayer_->SetAlpha(1.0f);
  auto tween = std::make_unique<TTween<int>>([this](int step) { step_ = step; }, static_cast<float>(-vague_),
                                             static_cast<float>(255 + vague_), timeMs, 0);
  tween->SetCompletion(std::move(onEnd));
  if (tweens_) transitionTween_ = tweens_->AddTween(std::move(tween));
  return true;
}

// ---------------------------------------------------------------- screenshots

void CStage::TakeScreenshot() {
  // The offsets are stored with the capture, so MakeScreenshot crops the bars of that moment even
  // if the view changes later.
  renderer_->Capture(screenshot_);
  shotOffsetX_ = viewOffsetX_;
  shotOffsetY_ = viewOffsetY_;
}

std::unique_ptr<CSurface> CStage::MakeScreenshot(int width, int height) {
  if (!HasScreenshot() || width < 1 || height < 1) return nullptr;
  auto out = std::make_unique<CSurface>();
  if (out->Create(width, height, kFormatOpaque, 0)) return nullptr;
  // The bars are assumed symmetric. Example: a 1000x1000 capture with offset Y 125 gives the
  // source rectangle (0,125) of size 1000x750.
  TRect<float> from = TRect<float>::FromSize(shotOffsetX_, shotOffsetY_,
                                             static_cast<float>(screenshot_.GetWidth()) - 2 * shotOffsetX_,
                                             static_cast<float>(screenshot_.GetHeight()) - 2 * shotOffsetY_);
  Resample(screenshot_, from, *out, TRect<int>::FromSize(0, 0, width, height));
  return out;
}

std::unique_ptr<CSurface> CStage::CaptureStage() {
  CSurface window;
  renderer_->Capture(window);
  // An empty capture, from a failed or unsupported read-back, yields null.
  if (window.GetWidth() < 1 || window.GetHeight() < 1) return nullptr;
  auto out = std::make_unique<CSurface>();
  if (out->Create(stageWidth_, stageHeight_, kFormatOpaque, 0)) return nullptr;
  // This path copies stageWidth_ x 4 bytes per row, so it relies on both the capture and the
  // output being 4 bytes per pixel.
  if (viewScale_ == 1.0f && viewOffsetX_ == 0 && viewOffsetY_ == 0 && window.GetWidth() >= stageWidth_ &&
      window.GetHeight() >= stageHeight_) {
    // One stage pixel per window pixel: an exact copy.
    for (int y = 0; y < stageHeight_; ++y) {
      std::memcpy(out->GetRow(y), window.GetRow(y), static_cast<std::size_t>(stageWidth_) * 4);
    }
    return out;
  }
  // Example: a stage of 800x600 at scale 1.25 with offset Y 125 resamples the window rectangle
  // (0,125) 1000x750 down to 800x600.
  const float width = static_cast<float>(stageWidth_) * viewScale_;
  const float height = static_cast<float>(stageHeight_) * viewScale_;
  Resample(window, TRect<float>::FromSize(viewOffsetX_, viewOffsetY_, width, height), *out,
           TRect<int>::FromSize(0, 0, stageWidth_, stageHeight_));
  return out;
}

// ---------------------------------------------------------------- helpers

void TileRows(ISurface& source, ISurface& target) {
  const int bpp = source.GetBytesPerPixel();
  // Mixed pixel sizes or an empty source leave the target unchanged.
  if (bpp != target.GetBytesPerPixel() || source.GetWidth() < 1 || source.GetHeight() < 1) return;
  const std::size_t rowBytes = static_cast<std::size_t>(target.GetWidth()) * static_cast<std::size_t>(bpp);
  const std::size_t pictureBytes = static_cast<std::size_t>(source.GetWidth()) * static_cast<std::size_t>(bpp);
  for (int y = 0; y < target.GetHeight(); ++y) {
    const std::uint8_t* in = source.GetRow(y % source.GetHeight());
    std::uint8_t* out = target.GetRow(y);
    if (!in || !out) continue;
    // Example: a 3-pixel source into an 8-pixel target at 4 bytes per pixel (rowBytes 32,
    // pictureBytes 12) copies 12 bytes at 0, 12 bytes at 12, and 8 bytes at 24.
    for (std::size_t at = 0; at < rowBytes; at += pictureBytes) {
      std::memcpy(out + at, in, std::min(pictureBytes, rowBytes - at));
    }
  }
}

namespace {

// One bilinear pass; the rectangles are known to have area.
void ResampleOnce(ISurface& source, const TRect<float>& from, ISurface& target, const TRect<int>& to) {
  const int bpp = source.GetBytesPerPixel();
  const int maxX = source.GetWidth() - 1;
  const int maxY = source.GetHeight() - 1;
  // Source distance per target pixel in 16.16 fixed point. Example: from.width 1000 and to.width
  // 800 give about 81919, roughly 1.25 pixels.
  const auto stepX = static_cast<std::int64_t>(from.width * 65535.0f / static_cast<float>(to.width));
  const auto stepY = static_cast<std::int64_t>(from.height * 65535.0f / static_cast<float>(to.height));
  const double baseX = static_cast<double>(from.left) * 65535.0;
  const double baseY = static_cast<double>(from.top) * 65535.0;
  for (int j = 0; j < to.height; ++j) {
    std::uint8_t* out = target.GetRow(to.top + j);
    if (!out) continue;
    // The integer part (>> 16) picks the row; bits 8-15 give v, the vertical weight from 0 to 255.
    const auto fy = static_cast<std::int64_t>(static_cast<double>(stepY * (to.top + j)) + baseY);
    const int sy = static_cast<int>(std::clamp<std::int64_t>(fy >> 16, 0, maxY));
    // At the last row the pair collapses onto itself, so clamped edges repeat the edge pixel
    // rather than reading past it.
    const int sy1 = std::min(sy + 1, maxY);
    const int v = static_cast<int>((fy >> 8) & 0xFF);
    const std::uint8_t* row0 = source.GetRow(sy);
    const std::uint8_t* row1 = source.GetRow(sy1);
    for (int i = 0; i < to.width; ++i) {
      const auto fx = static_cast<std::int64_t>(static_cast<double>(stepX * (to.left + i)) + baseX);
      const int sx = static_cast<int>(std::clamp<std::int64_t>(fx >> 16, 0, maxX));
      const int sx1 = std::min(sx + 1, maxX);
      const int u = static_cast<int>((fx >> 8) & 0xFF);
      std::uint8_t* pixel = out + static_cast<std::size_t>(to.left + i) * static_cast<std::size_t>(bpp);
      for (int c = 0; c < bpp; ++c) {
        const int p00 = row0[sx * bpp + c], p10 = row0[sx1 * bpp + c];
        const int p01 = row1[sx * bpp + c], p11 = row1[sx1 * bpp + c];
        // >> 8 rounds down for negative differences too.
        const int top = p00 + (((p10 - p00) * u) >> 8);
        // Example: u 128 with p00 20 and p10 10 gives 20 + (-1280 >> 8) = 15, the midpoint.
        const int bottom = p01 + (((p11 - p01) * u) >> 8);
        pixel[c] = static_cast<std::uint8_t>(top + (((bottom - top) * v) >> 8));
      }
    }
  }
}

}  // namespace

void Resample(ISurface& source, TRect<float> from, ISurface& target, TRect<int> to) {
  // Negated comparisons also reject NaN sizes; an empty target or source rectangle leaves the
  // target untouched.
  if (!(from.width > 0) || !(from.height > 0) || to.width <= 0 || to.height <= 0) return;
  if (source.GetWidth() < 1 || source.GetHeight() < 1) return;
  // Bilinear sampling reads only 2x2 neighbours, so a reduction below one half would skip source
  // pixels. Instead, the image is halved first. Example: 1000 to 300 goes 1000 to 500 in one pass,
  // then 500 to 300, a ratio of 0.6.
  if (static_cast<float>(to.width) / from.width < 0.5f || static_cast<float>(to.height) / from.height < 0.5f) {
    CSurface half;
    const int halfWidth = static_cast<int>(std::ceil(from.width * 0.5f));
    const int halfHeight = static_cast<int>(std::ceil(from.height * 0.5f));
    if (half.Create(halfWidth, halfHeight, source.GetFormat(), 0)) return;
    // The first pass has a ratio of at least 0.5, so it goes straight to ResampleOnce. Only the
    // second pass may recurse again.
    Resample(source, from, half, TRect<int>::FromSize(0, 0, halfWidth, halfHeight));
    Resample(half, TRect<float>::FromSize(0, 0, static_cast<float>(halfWidth), static_cast<float>(halfHeight)),
             target, to);
    return;
  }
  ResampleOnce(source, from, target, to);
}

}  // namespace velmora
