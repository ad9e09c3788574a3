// CCaret: a script position with the state of a pending wait, the queue of
// blocks inserted before the next one, and the run state. Calls save and
// restore the whole caret; jumps start a fresh one.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "engine/status.h"
#include "script/script_block.h"

namespace velmora {

class CCaret : public ISerializable {
 public:
  CCaret() = default;
  CCaret(std::string file, std::int32_t index) : file(std::move(file)), index(index) {}

  bool AnyWaitFlag() const { return waitTime || waitIn || waitOut || waitSound; }
  void ClearWait();

  // Two status values, file, index, insert queue, block, deadline.
  void Serialize(CSerializer& s) const override;
  void Deserialize(CSerializer& s) override;

  std::string file;
  std::int32_t index = 0;
  std::int32_t deadline = 0;  // ms; 0 = none
  bool waitTime = false;      // a timed wait (with the deadline)
  bool waitIn = false;        // appearance animations of the message layer
  bool waitOut = false;       // its page-clearing animations
  bool waitSound = false;     // a sound channel
  std::string channel;
  std::int32_t channelNumber = -1;  // not saved
  bool waitVideo = false;
  std::string videoLayer;
  // The token of the sync tween waited for (0 = none); not saved.
  std::uint32_t tweenWait = 0;
  std::deque<CScriptBlock> insertQueue;
  CScriptBlock block;
  std::int32_t status = kStatusRunning;
  std::int32_t previousStatus = kStatusRunning;
};

}  // namespace velmora
