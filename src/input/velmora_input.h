// CVelmoraInput: the engine's input, a CInput whose answers Lua can
// override key by key for one frame.
#pragma once

#include <array>
#include <cstdint>

#include "input/input.h"

namespace velmora {

class CVelmoraInput : public CInput {
 public:
  explicit CVelmoraInput(IInputDevice& device);

  // The device update, then every override is dropped: an override set
  // during a frame holds until the next update.
  void Update(std::uint32_t timeMs) override;

  // With an override on the code, the override's bit answers.
  bool IsPush(int code) override;
  bool IsDown(int code) override;
  bool IsDownEdge(int code) override;
  bool IsUpEdge(int code) override;
  bool IsDecide(int code) override;

  // Status -1 removes the override; any other keeps its low six bits, bit 0
  // marking the override active and bits 1-5 answering push, down, down
  // edge, up edge and decide. Codes outside 0-319 are refused (false).
  bool OverrideKey(int code, std::int32_t status);
  // The same status for all 320 codes.
  void OverrideAllKeys(std::int32_t status);
  std::uint32_t OverrideOf(int code) const { return IsKeyCode(code) ? overrides_[code] : 0; }

 private:
  // -1 when the code has no override, else the answer bit's value.
  int Overridden(int code, int bit) const;

  std::array<std::uint32_t, kKeyCodeCount> overrides_{};
};

}  // namespace velmora
