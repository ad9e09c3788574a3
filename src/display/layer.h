// ILayer: a display object that holds content (a surface, a mask) and the
// input state of a layer: event handlers, clickability and dragging.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "display/display_object.h"
#include "display/surface.h"

namespace velmora {

// Layer event types, in the order the tags number them.
enum LayerEventType : int {
  kEventClick = 0,
  kEventRollover = 1,
  kEventRollout = 2,
  kEventDragIn = 3,
  kEventDrag = 4,
  kEventDragOut = 5,
  kEventTypeCount = 6,
};

using LayerEventHandler = std::function<void()>;

// The two numbers of a rule mask: "vague" (< 0: a plain mask) and "step".
struct MaskWindow {
  int vague = -1;
  int step = 0;
  bool operator==(const MaskWindow&) const = default;
};

class ILayer : public virtual IDisplayObject {
 public:
  virtual std::shared_ptr<ISurface> GetSurface() const = 0;
  virtual std::shared_ptr<ISurface> GetMask() const = 0;
  virtual std::uint32_t GetColorKey() const = 0;
  virtual MaskWindow GetMaskWindow() const = 0;
  virtual int GetClickableThreshold() const = 0;
  virtual bool GetDraggable() const = 0;
  virtual TRect<float> GetDragArea() const = 0;
  virtual LayerEventHandler GetEventHandler(int type) const = 0;
  virtual bool IsEventEnabled(int type) const = 0;
  virtual void SetSurface(std::shared_ptr<ISurface> surface) = 0;
  virtual void SetMask(std::shared_ptr<ISurface> mask) = 0;
  virtual void SetColorKey(std::uint32_t rgb) = 0;
  virtual void SetMaskWindow(int vague, int step) = 0;
  virtual void SetClickableThreshold(int threshold) = 0;
  virtual void SetDraggable(bool draggable) = 0;
  virtual void SetDragArea(const TRect<float>& area) = 0;
  virtual void SetEventHandler(int type, LayerEventHandler handler) = 0;
  virtual void EnableEvent(int type, bool enabled) = 0;
  virtual void BeginDrag() = 0;
};

}  // namespace velmora
