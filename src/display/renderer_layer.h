// CLayer: the renderer layer, a display object that shows one surface (with
// an optional mask) and keeps the layer's input state. It draws itself in
// software (resample into a prepared copy, then blend); a GPU layer derives
// from it and replaces OnRender. It keeps the inverse world matrix for hit
// tests.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "display/blend.h"
#include "display/layer.h"
#include "display/renderer.h"

namespace velmora {

// What a renderer offers its layers for software drawing (CGdiRenderer).
class ISoftwareCanvas {
 public:
  virtual ~ISoftwareCanvas() = default;
  // The current target: the offscreen surface, else the back buffer; null
  // before the renderer is initialised.
  virtual ISurface* GetDrawTarget() = 0;
  virtual const BlendRoutines& GetBlendRoutines() const = 0;
};

// The pointer as layers see it (the engine adapts its input to it).
class IPointerSource {
 public:
  virtual ~IPointerSource() = default;
  // Stage pixels: what drags move layers by.
  virtual TPoint<float> GetPointerPosition() const = 0;
  // The same point in the space the tree's world matrices map into (the
  // window, when the stage is scaled): what hit tests invert.
  virtual TPoint<float> GetPointerViewPosition() const { return GetPointerPosition(); }
  // The primary button completed a click (was released) this frame.
  virtual bool PrimaryClicked() const = 0;
  // The primary button went down this frame.
  virtual bool PrimaryPressed() const = 0;
  virtual bool PrimaryHeld() const = 0;
};

class CLayer : public CDisplayObject, public ILayer {
 public:
  // Draws in software when `owner` is also an ISoftwareCanvas; otherwise
  // OnRender draws nothing (a derived layer draws instead).
  explicit CLayer(IGraphicsRenderer* owner = nullptr);
  CLayer(const CLayer&) = default;

  std::shared_ptr<IDisplayObject> Clone(bool copyProperties) const override;

  // Content extent: the surface, limited by a clip that has an area.
  float GetWidth() const override;
  float GetHeight() const override;
  float GetRight() const override;
  float GetBottom() const override;

  std::shared_ptr<ISurface> GetSurface() const override { return surface_; }
  std::shared_ptr<ISurface> GetMask() const override { return mask_; }
  std::uint32_t GetColorKey() const override { return colorKey_; }
  MaskWindow GetMaskWindow() const override { return maskWindow_; }
  int GetClickableThreshold() const override { return clickableThreshold_; }
  bool GetDraggable() const override { return draggable_; }
  TRect<float> GetDragArea() const override { return dragArea_; }
  LayerEventHandler GetEventHandler(int type) const override;
  bool IsEventEnabled(int type) const override;
  void SetSurface(std::shared_ptr<ISurface> surface) override;
  void SetMask(std::shared_ptr<ISurface> mask) override;
  void SetColorKey(std::uint32_t rgb) override;
  void SetMaskWindow(int vague, int step) override;
  void SetClickableThreshold(int threshold) override { clickableThreshold_ = threshold; }
  void SetDraggable(bool draggable) override { draggable_ = draggable; }
  void SetDragArea(const TRect<float>& area) override { dragArea_ = area; }
  void SetEventHandler(int type, LayerEventHandler handler) override;
  void EnableEvent(int type, bool enabled) override;
  void BeginDrag() override;

  void UpdateWorldMatrix() override;
  const CMatrix2D& GetInverseWorldMatrix() const { return inverseWorld_; }
  // The pointer (pixel centre) lies on the layer: inside its content
  // rectangle and, with a clickable threshold, on a pixel at least that
  // opaque.
  bool HitTest() const;
  // The per-frame input work: clicks, rollovers and drags.
  void OnUpdate(const CMatrix2D& worldMatrix, float alpha, std::uint32_t dirtyFlags) override;
  IGraphicsRenderer* GetOwner() const { return owner_; }
  void SetInputSource(const IPointerSource* input) { input_ = input; }
  const IPointerSource* GetInputSource() const { return input_; }
  bool IsDragging() const { return dragAnchor_.x != -1 || dragAnchor_.y != -1; }
  bool IsHovered() const { return hovered_; }

  // ---- Software drawing ----
  // BuildRuleMask, PrepareSoftware, then blends the prepared pixels into the
  // canvas's current target (or copies them when a clear is pending).
  void OnRender(const CMatrix2D& worldMatrix, float alpha, std::uint32_t dirtyFlags) override;
  // Resamples the surface through `m` into the prepared copy and rectangle
  // (or uses the surface itself when nothing needs resampling). Redone only
  // when the picture or the matrix changed, or a cut left the copy partial.
  void PrepareSoftware(const CMatrix2D& m, std::uint32_t dirtyFlags, bool bilinear = true);
  // Turns the mask into the 8-bit alpha used while preparing: the rule
  // window when vague >= 0, else the plain mask (its alpha when 32-bit).
  void BuildRuleMask(std::uint32_t dirtyFlags);
  // The prepared copy (the surface itself when not resampled), its place on
  // the target and, per row, the columns that lie on the picture.
  const std::shared_ptr<ISurface>& GetPreparedSurface() const { return prepared_; }
  const TRect<int>& GetPreparedRect() const { return preparedRect_; }
  const std::vector<SampleSpan>& GetPreparedSpans() const { return spans_; }
  bool IsPassThrough() const { return passThrough_; }
  bool IsRedoPending() const { return redo_; }
  const std::shared_ptr<ISurface>& GetRuleMask() const { return maskAlpha_; }

 protected:
  IGraphicsRenderer* owner_;
  ISoftwareCanvas* canvas_ = nullptr;  // the owner, when it draws in software
  const IPointerSource* input_ = nullptr;
  std::shared_ptr<ISurface> surface_;
  std::shared_ptr<ISurface> mask_;
  std::uint32_t colorKey_ = 0;
  MaskWindow maskWindow_{};
  int clickableThreshold_ = 0;
  bool draggable_ = false;
  TRect<float> dragArea_{};
  std::array<LayerEventHandler, kEventTypeCount> handlers_{};
  std::array<bool, kEventTypeCount> enabled_{true, true, true, true, true, true};
  bool hovered_ = false;
  TPoint<float> dragAnchor_{-1, -1};
  TPoint<float> dragStart_{};
  CMatrix2D inverseWorld_{};

  // Software drawing state.
  std::shared_ptr<ISurface> prepared_;
  TRect<int> preparedRect_{};
  TPoint<int> passOffset_{};       // source pixel under the rectangle's top-left (pass-through)
  std::vector<SampleSpan> spans_;  // per prepared row; empty: whole rows
  bool passThrough_ = false;
  bool redo_ = false;
  std::shared_ptr<ISurface> maskAlpha_;

 private:
  bool Armed(int type) const { return handlers_[type] && enabled_[type]; }
  // Runs a copy: the handler may replace itself.
  void Fire(int type) const;
  void Resample(const CMatrix2D& inverse, int clipX, int clipY, int width, int height,
                bool bilinear);
  void DrawPrepared(ISurface& target, float alpha);
};

}  // namespace velmora
