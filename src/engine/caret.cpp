#include "engine/caret.h"

namespace velmora {

void CCaret::ClearWait() {
  deadline = 0;
  waitTime = waitIn = waitOut = waitSound = false;
  waitVideo = false;
  tweenWait = 0;
}

void CCaret::Serialize(CSerializer& s) const {
  // A caret saved inside a wait reloads as running with the wait ahead of it;
  // transient states (hide, backlog, ...) reload as the state under them.
  std::int32_t first = AnyWaitFlag() ? kStatusRunning : (status > kStatusWaiting ? previousStatus : status);
  std::int32_t second = AnyWaitFlag() ? status : previousStatus;
  s.WriteInt(first);
  s.WriteInt(second);
  s.WriteString(file);
  s.WriteInt(index);
  s.WriteCount(insertQueue.size());
  for (const CScriptBlock& b : insertQueue) s.WriteObject(b);
  s.WriteObject(block);
  s.WriteInt(deadline);
}

void CCaret::Deserialize(CSerializer& s) {
  s.ReadInt(status);
  s.ReadInt(previousStatus);
  s.ReadString(file);
  s.ReadInt(index);
  insertQueue.clear();
  std::size_t n = s.ReadCount();
  for (std::size_t i = 0; i < n; ++i) {
    CScriptBlock b;
    s.ReadObject(b);
    insertQueue.push_back(std::move(b));
  }
  s.ReadObject(block);
  s.ReadInt(deadline);
}

}  // namespace velmora
