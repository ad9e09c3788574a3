// Saved key configurations and keyconfig tag parameters from arbitrary
// bytes: the table must only ever hold codes 0-319, and role queries over
// it must stay inside the key-state table.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "input/input_device.h"
#include "input/input_tags.h"
#include "input/key_config.h"
#include "input/velmora_input.h"

namespace {

class CIdleDevice : public velmora::IInputDevice {
 public:
  // Reports the window as foreground with every key down, so each role query sees all of its keys
  // pressed.
  void Poll(velmora::TDeviceState& state) override {
    state.foreground = true;
    state.keys.set();
  }
};

void Check(velmora::CVelmoraKeyConfig& config) {
  CIdleDevice device;
  velmora::CVelmoraInput input(device);
  input.Update(1);
  for (const auto& [role, entry] : config.Roles()) {
    for (std::int32_t code : entry.keys) {
      // Every stored code must pass IsKeyCode and must not be 136 or 137; the role queries below
      // then look those codes up in the key state.
      if (!velmora::IsKeyCode(code) || code == 136 || code == 137) std::abort();
    }
    config.RoleTriggered(role, input);
    config.RoleHeld(role, input);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (bool compact : {false, true}) {
    velmora::CVelmoraKeyConfig config;
    velmora::CSerializer reader;
    reader.SetCompact(compact);
    reader.Attach(velmora::CSerializer::kTrailingDirectory, bytes);
    config.Deserialize(reader);
    Check(config);
  }
  velmora::CVelmoraKeyConfig config;
  // The first byte chooses the split: with size 5 and a first byte of 13, 13 % 6 = 1, so role gets
  // the first byte itself and keys the other four. cut ranges from 0 to size.
  const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  velmora::RunKeyConfigTag({{"role", bytes.substr(0, cut)}, {"keys", bytes.substr(cut)}}, config,
                           [](int, const std::string&) {});
  Check(config);
  return 0;
}
