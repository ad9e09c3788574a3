// Reading controller key codes out of a controller snapshot.
#include "input/input_device.h"

namespace velmora {
namespace {

// One kAxisCodes entry: the index into TControllerState::axes and whether the code fires on the
// positive side.
struct AxisDirection {
  int axis;
  bool plus;
};

// Codes 288-303 in order.
constexpr AxisDirection kAxisCodes[16] = {
    {kAxisX, false},       {kAxisY, false},       {kAxisX, true},        {kAxisY, true},
    {kAxisZ, false},       {kAxisZ, true},        {kAxisRx, false},      {kAxisRy, false},
    {kAxisRx, true},       {kAxisRy, true},       {kAxisRz, false},      {kAxisRz, true},
    {kAxisSlider0, false}, {kAxisSlider0, true},  {kAxisSlider1, false}, {kAxisSlider1, true},
};

// The sectors are 90 degrees wide in hundredths, so each reading falls in exactly one direction; a
// diagonal such as 4500 counts as right only. Centred is checked first, because 0xFFFFFFFF would
// otherwise land in the up sector.
bool HatInDirection(std::uint32_t hat, int direction) {
  if ((hat & 0xFFFFu) == 0xFFFFu) return false;
  switch (direction) {
    case 0: return hat >= 22500 && hat <= 31499;           // left
    case 1: return hat > 31499 || hat < 4500;              // up
    case 2: return hat >= 4500 && hat <= 13499;            // right
    default: return hat >= 13500 && hat <= 22499;          // down
  }
}

}  // namespace

// Codes 256-287 index the buttons and 288-303 look up kAxisCodes. Codes 304-319 pick hat index/4
// and direction index%4 (0 left, 1 up, 2 right, 3 down), so 309 is hat 1, up.
bool ControllerCodeDown(const TControllerState& state, int code) {
  if (code >= kKeyControllerFirst && code < kKeyControllerAxisFirst) {
    return state.buttons[code - kKeyControllerFirst];
  }
  if (code >= kKeyControllerAxisFirst && code < kKeyControllerHatFirst) {
    const AxisDirection& d = kAxisCodes[code - kKeyControllerAxisFirst];
    const std::int32_t value = state.axes[d.axis];
    // An axis direction counts only from 500 (or -500) outwards.
    return d.plus ? value > 499 : value < -499;
  }
  if (code >= kKeyControllerHatFirst && code < kKeyCodeCount) {
    const int index = code - kKeyControllerHatFirst;
    return HatInDirection(state.hats[index / 4], index % 4);
  }
  return false;
}

}  // namespace velmora
