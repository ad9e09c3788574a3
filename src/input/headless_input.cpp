// The headless device and the timed-event driver.
#include "input/headless_input.h"

#include <climits>

#include "input/input_base.h"

namespace velmora {

CHeadlessInputDevice::CHeadlessInputDevice(std::int32_t clientWidth, std::int32_t clientHeight)
    : width_(clientWidth), height_(clientHeight) {}

void CHeadlessInputDevice::Poll(TDeviceState& state) {
  // The state is rebuilt on every poll, so no key ever reads down from this device; only the
  // foreground flag, the cursor and the client size are set.
  state = TDeviceState{};
  state.foreground = true;
  state.cursor = cursor_;
  state.clientWidth = width_;
  state.clientHeight = height_;
}

void CHeadlessInputDevice::SetClientSize(std::int32_t width, std::int32_t height) {
  width_ = width;
  height_ = height;
}

CHeadlessInput::CHeadlessInput(CInputBase& input, ICursorControl& device, CTextInputQueue& text)
    : input_(input), device_(device), text_(text) {}

void CHeadlessInput::Move(float x, float y) {
  // The device and the input get the same client point, so the refresh from the next poll keeps
  // the new position.
  const TClientPoint client = input_.ClientFromGame({x, y});
  device_.WarpCursor(client);
  input_.SetPointerFromClient(client);
}

void CHeadlessInput::Click(float x, float y) {
  Move(x, y);
  // The pointer is moved at once, while the click takes effect only at the next input update, so
  // the press frame sees the new position.
  input_.InjectClick(kKeyPrimaryButton);
}

void CHeadlessInput::RightClick(float x, float y) {
  Move(x, y);
  input_.InjectClick(kKeySecondaryButton);
}

bool CHeadlessInput::Key(int code) { return input_.InjectClick(code); }
bool CHeadlessInput::KeyDown(int code) { return input_.InjectHold(code, true); }
bool CHeadlessInput::KeyUp(int code) { return input_.InjectHold(code, false); }

void CHeadlessInput::Wheel(int notches) {
  if (notches == 0) return;
  const int delta = notches > 0 ? 120 : -120;
  // Negating INT_MIN would overflow, so that value is taken as INT_MAX notches.
  const int count = notches > 0 ? notches : (notches == INT_MIN ? INT_MAX : -notches);
  notches_.emplace_back(delta, count);
}

void CHeadlessInput::Pump() {
  if (notches_.empty()) return;
  // Each Pump delivers one notch of the front run: Wheel(3) then Wheel(-2) gives up, up, up, down,
  // down over five frames.
  auto& [delta, count] = notches_.front();
  input_.OnWheel(delta);
  if (--count == 0) notches_.pop_front();
}

long long CHeadlessInput::PendingNotches() const {
  long long total = 0;
  // Down runs count as negative, so the example above reads 3 - 2 = 1 before anything is pumped.
  for (const auto& [delta, count] : notches_) total += delta > 0 ? count : -static_cast<long long>(count);
  return total;
}

}  // namespace velmora
