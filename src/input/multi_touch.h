// Touch gestures. CMultiTouchBase recognises finger counts, long presses
// and flicks from raw touch points; CMultiTouch takes the touch points the
// platform delivers; CVelmoraTouch turns the gestures into injected keys.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "input/input_types.h"
#include "platform/clock.h"

namespace velmora {

class CInputBase;

class CMultiTouchBase {
 public:
  struct TTouch {
    TClientPoint point;
    std::uint32_t startTime = 0;
    TClientPoint start;
    std::vector<TClientPoint> trail;  // every moved-to point, in order
  };

  // `clock` gives the time of CancelAll and Tick; it must outlive this.
  explicit CMultiTouchBase(IClock& clock = EngineClock());
  virtual ~CMultiTouchBase();

  void TouchDown(std::int64_t id, std::int32_t x, std::int32_t y, std::uint32_t timeMs);
  void TouchMove(std::int64_t id, std::int32_t x, std::int32_t y, std::uint32_t timeMs);
  void TouchUp(std::int64_t id, std::int32_t x, std::int32_t y, std::uint32_t timeMs);
  // Once per frame: long-press recognition.
  void Tick();
  // Lifts every touch at (-1, -1). A cancel never counts as a flick.
  void CancelAll();

  int TouchCount() const { return static_cast<int>(touches_.size()); }
  // Current point of every touch, by touch id, in client pixels.
  std::map<std::int64_t, TClientPoint> TouchPoints() const;
  // -1: no limit.
  void SetMaxTouches(int count) { maxTouches_ = count; }
  void SetTouchHold(bool on) { touchHold_ = on; }
  // Pixels a flick must travel; negative disables flicks.
  void SetFlickSensitivity(int pixels) { flickSensitivity_ = pixels; }

  int MaxTouches() const { return maxTouches_; }
  bool TouchHold() const { return touchHold_; }
  int FlickSensitivity() const { return flickSensitivity_; }
  int FingerCount() const { return fingers_; }
  TClientPoint PrimaryPoint() const { return primary_; }
  bool Consumed() const { return consumed_; }

 protected:
  virtual void OnGestureDown(int /*fingers*/) {}
  virtual void OnLongPress() {}
  virtual void OnPrimaryMove() {}
  virtual void OnGestureUp(int /*fingers*/) {}
  // 0 up, 1 right, 2 down, 3 left.
  virtual void OnFlick(int /*direction*/) {}

  IClock& clock_;

 private:
  void Lift(std::int64_t id, std::int32_t x, std::int32_t y, std::uint32_t timeMs, bool mayFlick);

  std::map<std::int64_t, TTouch> touches_;
  TClientPoint primary_{-1, -1};
  int fingers_ = 0;
  std::uint32_t lastDownTime_ = 0;
  int maxTouches_ = -1;
  bool touchHold_ = false;
  int flickSensitivity_ = 40;
  bool consumed_ = false;
};

// Touch points as the platform delivers them (client pixels), stamped with
// the engine clock.
class CMultiTouch : public CMultiTouchBase {
 public:
  enum Phase { kDown, kMove, kUp };

  explicit CMultiTouch(IClock& clock = EngineClock()) : CMultiTouchBase(clock) {}

  void OnTouch(Phase phase, std::int64_t id, std::int32_t x, std::int32_t y);
  // The platform found a touch screen (s.windowstouch).
  void SetAvailable(bool available) { available_ = available; }
  bool IsAvailable() const { return available_; }

 private:
  bool available_ = false;
};

// One finger holds the primary button (released on lift, so the click
// decides on release), two and three fingers hold 139 and 140, a long
// press clicks 143 and flicks click 151-154.
class CVelmoraTouch : public CMultiTouch {
 public:
  // The input must outlive this.
  explicit CVelmoraTouch(CInputBase& input, IClock& clock = EngineClock());

  void SetDisabled(bool disabled) { disabled_ = disabled; }
  bool IsDisabled() const { return disabled_; }

 protected:
  void OnGestureDown(int fingers) override;
  void OnLongPress() override;
  void OnPrimaryMove() override;
  void OnGestureUp(int fingers) override;
  void OnFlick(int direction) override;

 private:
  CInputBase& input_;
  bool disabled_ = false;
};

}  // namespace velmora
