// A device whose snapshot the test sets by hand.
#pragma once

#include "input/input_device.h"

namespace velmora::test {

class FakeInputDevice : public IInputDevice {
 public:
  FakeInputDevice() {
    state.foreground = true;
    state.clientWidth = 640;
    state.clientHeight = 480;
    state.cursor = {10, 10};
  }
  void Poll(TDeviceState& out) override {
    ++polls;
    out = state;
  }
  bool SwapsMouseButtons() const override { return swap; }

  TDeviceState state;
  bool swap = false;
  int polls = 0;
};

}  // namespace velmora::test
