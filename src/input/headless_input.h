// Input for headless runs: a device that is always in the foreground and
// reports only the pointer it is given, and a driver that turns the
// runner's timed events into injected keys, pointer moves and text.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "input/cursor.h"
#include "input/input_device.h"
#include "input/text_input_queue.h"

namespace velmora {

class CInputBase;

class CHeadlessInputDevice : public IInputDevice, public ICursorControl {
 public:
  CHeadlessInputDevice(std::int32_t clientWidth, std::int32_t clientHeight);

  void Poll(TDeviceState& state) override;
  void ShowCursor(bool show) override { cursorShown_ = show; }
  void WarpCursor(const TClientPoint& client) override { cursor_ = client; }

  void SetClientSize(std::int32_t width, std::int32_t height);
  TClientPoint Cursor() const { return cursor_; }
  bool CursorShown() const { return cursorShown_; }

 private:
  std::int32_t width_;
  std::int32_t height_;
  TClientPoint cursor_{0, 0};
  bool cursorShown_ = true;
};

// Events take effect through the injection queues: an event handed over
// before frame F's input update shows as pressed in frame F and released
// in F+1 (key, click), or pressed in F and held until the key-up event.
// Positions are in stage (game) coordinates.
class CHeadlessInput {
 public:
  // All three must outlive the driver. Pointer moves warp `pointer` (the
  // headless device, or a window's real pointer).
  CHeadlessInput(CInputBase& input, ICursorControl& pointer, CTextInputQueue& text);

  void Move(float x, float y);
  void Click(float x, float y);
  void RightClick(float x, float y);
  // Codes 0-255; other codes are refused (false).
  bool Key(int code);
  bool KeyDown(int code);
  bool KeyUp(int code);
  // Positive notches up, negative down. Notches queue up in order and one
  // is delivered per Pump, since one frame can hold only one per direction.
  void Wheel(int notches);
  void Text(std::string utf8) { text_.Push(std::move(utf8)); }

  // Call once per frame before the input update.
  void Pump();
  long long PendingNotches() const;

 private:
  CInputBase& input_;
  ICursorControl& device_;
  CTextInputQueue& text_;
  std::deque<std::pair<int, int>> notches_;  // (delta, count) runs
};

}  // namespace velmora
