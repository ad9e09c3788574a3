// Timed input for headless runs: one event per line, "FRAME kind args",
// frames counted from 1, "#" starting a comment.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

class CHeadlessInput;

struct InputEvent {
  enum Kind { kClick, kRightClick, kMove, kKey, kKeyDown, kKeyUp, kWheel, kText };
  std::int64_t frame = 0;
  Kind kind = kClick;
  float x = 0, y = 0;
  int value = 0;     // key code or wheel notches
  std::string text;  // UTF-8
  int line = 0;      // source line, for messages
};

// Parses a whole input file. False on the first bad line, with `error` as
// "LINE: message".
bool ParseInputScript(const std::string& text, std::vector<InputEvent>& events, std::string& error);

// Hands the events of one frame to the headless driver, in file order.
class CInputScript {
 public:
  explicit CInputScript(std::vector<InputEvent> events);
  void Deliver(std::int64_t frame, CHeadlessInput& driver);
  // True when no event is left for this frame or later.
  bool Exhausted(std::int64_t frame) const;

 private:
  std::vector<InputEvent> events_;  // sorted by frame, file order kept
  std::size_t next_ = 0;
};

}  // namespace velmora
