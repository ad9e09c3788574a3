// IDisplayEvents: what the display sends back to the interpreter (tween
// completion actions that resume or run script, layer deletions). The script
// side implements it; the display never includes script headers.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace velmora {

// Names one sync wait: the tween tags hand it out when a wait begins and the
// completion carries it back, so that it ends that wait and no other.
using SyncToken = std::uint32_t;  // 0 = none

class IDisplayEvents {
 public:
  virtual ~IDisplayEvents() = default;
  // The tween (or tween set) started with `sync` and `token` has completed:
  // leave the wait that began with that token, if it is still there.
  virtual void OnTweenSyncFinished(SyncToken token) = 0;
  // A tween started with `delete` has completed: delete the layer `id`
  // exactly as the lydel tag does (records included).
  virtual void OnTweenDeleteLayer(const std::string& id) = 0;
  // Runs a handler block: `file`/`label` (with `call`) or `handler`, as a
  // bound layer handler runs it.
  virtual void RunTagHandler(const std::map<std::string, std::string>& handler) = 0;
};

}  // namespace velmora
