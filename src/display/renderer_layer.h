// CLayer: the renderer layer, a display object that shows one surface (with
// an optional mask) and keeps the layer's input state. The renderers derive
// their drawing from it; it keeps the inverse world matrix for hit tests.
#pragma once

#include <array>
#include <memory>

#include "display/layer.h"
#include "display/renderer.h"

namespace velmora {

// Where the pointer is, in stage pixels (the input layer implements it).
class IPointerSource {
 public:
  virtual ~IPointerSource() = default;
  virtual TPoint<float> GetPointerPosition() const = 0;
};

class CLayer : public CDisplayObject, public ILayer {
 public:
  explicit CLayer(IGraphicsRenderer* owner = nullptr) : owner_(owner) {}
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
  IGraphicsRenderer* GetOwner() const { return owner_; }
  void SetInputSource(const IPointerSource* input) { input_ = input; }
  bool IsDragging() const { return dragAnchor_.x != -1 || dragAnchor_.y != -1; }

 protected:
  IGraphicsRenderer* owner_;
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
};

}  // namespace velmora
