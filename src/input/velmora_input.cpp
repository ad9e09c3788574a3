// The per-frame override table on top of the device input.
#include "input/velmora_input.h"

namespace velmora {
namespace {

// These are bit positions in an override entry. Bit 0 only marks that the entry is set.
constexpr int kBitPush = 1;
constexpr int kBitDown = 2;
constexpr int kBitDownEdge = 3;
constexpr int kBitUpEdge = 4;
constexpr int kBitDecide = 5;

// A status of -1 gives 0, meaning no override. Otherwise bits 1-5 are kept and bit 0 is set:
// status 4 gives 5, so IsDown answers true and the other queries false. Status 0 gives 1, so every
// query answers false.
std::uint32_t OverrideEntry(std::int32_t status) {
  if (status == -1) return 0;
  return (static_cast<std::uint32_t>(status) & 0x3Fu) | 1u;
}

}  // namespace

CVelmoraInput::CVelmoraInput(IInputDevice& device) : CInput(device) {}

void CVelmoraInput::Update(std::uint32_t timeMs) {
  CInput::Update(timeMs);
  // An override lasts from when it is set until the next Update clears it, after the device state
  // has been stepped.
  overrides_.fill(0);
}

int CVelmoraInput::Overridden(int code, int bit) const {
  // -1 means fall back to the device state; otherwise the result is the chosen bit, 0 or 1.
  if (!IsKeyCode(code) || overrides_[code] == 0) return -1;
  return static_cast<int>((overrides_[code] >> bit) & 1u);
}

bool CVelmoraInput::IsPush(int code) {
  const int o = Overridden(code, kBitPush);
  return o >= 0 ? o != 0 : CInput::IsPush(code);
}

bool CVelmoraInput::IsDown(int code) {
  const int o = Overridden(code, kBitDown);
  return o >= 0 ? o != 0 : CInput::IsDown(code);
}

bool CVelmoraInput::IsDownEdge(int code) {
  const int o = Overridden(code, kBitDownEdge);
  return o >= 0 ? o != 0 : CInput::IsDownEdge(code);
}

bool CVelmoraInput::IsUpEdge(int code) {
  const int o = Overridden(code, kBitUpEdge);
  return o >= 0 ? o != 0 : CInput::IsUpEdge(code);
}

bool CVelmoraInput::IsDecide(int code) {
  const int o = Overridden(code, kBitDecide);
  return o >= 0 ? o != 0 : CInput::IsDecide(code);
}

bool CVelmoraInput::OverrideKey(int code, std::int32_t status) {
  // Codes 0-319 are accepted, controller codes included.
  if (!IsKeyCode(code)) return false;
  overrides_[code] = OverrideEntry(status);
  return true;
}

void CVelmoraInput::OverrideAllKeys(std::int32_t status) { overrides_.fill(OverrideEntry(status)); }

}  // namespace velmora
