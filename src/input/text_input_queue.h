// Committed text from the keyboard's text input (SDL text events, or the
// headless runner's "text" events), waiting for the text entry controls.
#pragma once

#include <deque>
#include <string>

namespace velmora {

class CTextInputQueue {
 public:
  // UTF-8 text; empty texts are not queued.
  void Push(std::string utf8) {
    if (!utf8.empty()) texts_.push_back(std::move(utf8));
  }
  // False when nothing is waiting.
  bool Pop(std::string& utf8) {
    if (texts_.empty()) return false;
    utf8 = std::move(texts_.front());
    texts_.pop_front();
    return true;
  }
  bool Empty() const { return texts_.empty(); }
  void Clear() { texts_.clear(); }

 private:
  std::deque<std::string> texts_;
};

}  // namespace velmora
