// CInputBase: the per-frame key-state table of codes 0-255, the injection
// queues that let touch gestures and headless runs press keys, and the
// pointer in client and game coordinates.
#pragma once

#include <array>
#include <cstdint>
#include <deque>

#include "input/input_types.h"

namespace velmora {

class CInputBase {
 public:
  CInputBase();
  virtual ~CInputBase();
  CInputBase(const CInputBase&) = delete;
  CInputBase& operator=(const CInputBase&) = delete;

  // Once per frame: each code with queued injected states takes the next one.
  virtual void Update(std::uint32_t timeMs);
  // All states, press times and injected-hold flags back to 0.
  virtual void ResetKeys();

  // Queries; codes outside the table answer false. Not const: reading a
  // wheel notch consumes it (CInput).
  virtual bool IsPush(int code);      // pressed this frame or repeating
  virtual bool IsDown(int code);      // pressed, held or repeating
  virtual bool IsDownEdge(int code);  // pressed this frame
  virtual bool IsUpEdge(int code);    // released this frame
  virtual bool IsDecide(int code) = 0;
  // The game point lies in the rectangle, borders included.
  virtual bool IsPointInRect(const TGameRect& rect);
  virtual bool IsPointerInClient();
  virtual TGamePoint GamePoint();
  virtual TClientPoint ClientPoint();

  virtual std::int32_t GetRepeatDelay() const;
  virtual float GetScale() const;
  virtual float GetOriginX() const;
  virtual float GetOriginY() const;
  virtual void SetRepeatDelay(std::int32_t ms);
  // Pointer transform: game = (client - origin) * scale.
  virtual void SetScale(float scale);
  virtual void SetOrigin(float x, float y);

  // Injection, codes 0-255; any other code is refused (false).
  // Holds the key down (1, 2, then held) or lets it go (4, 0).
  virtual bool InjectHold(int code, bool down);
  // One click: pressed, released, up on three successive frames.
  virtual bool InjectClick(int code);
  // Drops what is queued and returns the key to up without a release edge.
  virtual bool ClearInjection(int code);
  virtual void SetPointerFromClient(const TClientPoint& point);

  // A wheel message: exactly +120 is one notch up (136), -120 one notch
  // down (137); other deltas are ignored.
  void OnWheel(std::int32_t delta);

  // The stored state of a code 0-255 (0 for other codes).
  std::int32_t KeyStateOf(int code) const;
  bool HasInjection(int code) const;
  // Some injected key still has states to go through (a click's release).
  bool HasAnyInjection() const;
  bool IsInjectedHold(int code) const;
  // Client point for a game point: floor(game / scale + origin).
  TClientPoint ClientFromGame(const TGamePoint& point) const;

 protected:
  // Moves a key one frame on: down turns 0/4 into 1, 1/2/3 into 2 or 3
  // after the repeat delay; up turns 1/2/3 into 4 and anything else into 0.
  void StepKey(std::int32_t& state, std::uint32_t& pressTime, bool down, std::uint32_t timeMs) const;
  // Codes 0-255 only; callers check the range.
  std::int32_t& StateRef(int code) { return states_[code]; }
  std::uint32_t& PressTimeRef(int code) { return pressTimes_[code]; }
  void SetPointer(const TClientPoint& client, const TGamePoint& game);

 private:
  // Removes queued 0 and 2 entries; returns the value the key is heading for.
  std::int32_t DropIdleEntries(int code);

  std::int32_t repeatDelay_ = 500;
  float scale_ = 1.0f;
  float originX_ = 0.0f;
  float originY_ = 0.0f;
  std::array<std::int32_t, kDeviceKeyCount> states_{};
  std::array<std::uint32_t, kDeviceKeyCount> pressTimes_{};
  std::array<std::deque<std::int32_t>, kDeviceKeyCount> queues_;
  std::array<bool, kDeviceKeyCount> injectedHold_{};
  TClientPoint clientPoint_{};
  TGamePoint gamePoint_{};
};

}  // namespace velmora
