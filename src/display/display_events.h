// IDisplayEvents: what the display sends back to the interpreter (tween
// completion actions that resume or run script, layer deletions). The script
// side implements it; the display never includes script headers.
#pragma once

#include <map>
#include <string>

namespace velmora {

class IDisplayEvents {
 public:
  virtual ~IDisplayEvents() = default;
  // A tween started with `sync` has completed: leave the tween wait.
  virtual void OnTweenSyncFinished() = 0;
  // A tween started with `delete` has completed: delete the layer `id`
  // exactly as the lydel tag does (records included).
  virtual void OnTweenDeleteLayer(const std::string& id) = 0;
  // Runs a handler block: `file`/`label` (with `call`) or `handler`, as a
  // bound layer handler runs it.
  virtual void RunTagHandler(const std::map<std::string, std::string>& handler) = 0;
};

}  // namespace velmora
