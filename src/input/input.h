// CInput: the key-state table fed by the physical devices (keyboard, mouse,
// one controller) through an IInputDevice, with touch taking over the
// primary button while fingers are down.
#pragma once

#include <array>
#include <cstdint>

#include "input/input_base.h"
#include "input/input_device.h"

namespace velmora {

class CMultiTouchBase;

class CInput : public CInputBase {
 public:
  // The device must outlive the input.
  explicit CInput(IInputDevice& device);
  ~CInput() override;

  void Update(std::uint32_t timeMs) override;
  void ResetKeys() override;

  // Codes 0-319. False unless the game window is in the foreground; codes 1
  // and 2 also need the pointer inside the client area. Reading 136 or 137
  // with IsPush, IsDown or IsDownEdge consumes the wheel notch.
  bool IsPush(int code) override;
  bool IsDown(int code) override;
  bool IsDownEdge(int code) override;
  bool IsUpEdge(int code) override;
  // The release frame of injected keys, the press frame of physical ones.
  bool IsDecide(int code) override;
  bool IsPointInRect(const TGameRect& rect) override;
  bool IsPointerInClient() override;
  TGamePoint GamePoint() override;
  TClientPoint ClientPoint() override;

  // The touch recogniser whose fingers stand for the primary button.
  void AttachTouch(const CMultiTouchBase* touch) { touch_ = touch; }
  bool PointerDriven() const { return pointerDriven_; }
  bool HasController() const { return device_.hasController; }

 private:
  std::int32_t* StatePtr(int code);
  bool Gate(int code);
  void ConsumeWheel(int code);
  bool PhysicalDown(int code) const;
  void RefreshPointer();

  IInputDevice& source_;
  bool swapButtons_ = false;
  TDeviceState device_;
  std::array<std::int32_t, kKeyCodeCount - kDeviceKeyCount> controllerStates_{};
  std::array<std::uint32_t, kKeyCodeCount - kDeviceKeyCount> controllerPressTimes_{};
  const CMultiTouchBase* touch_ = nullptr;
  bool pointerDriven_ = false;
};

}  // namespace velmora
