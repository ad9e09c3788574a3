// Debug tags: the log mode and level, the debugger link and debug server,
// lines written by the script, and the reload of every loaded script.
#include "host/ini.h"
#include "engine/tags.h"
#include "engine/velmora.h"

namespace velmora {

namespace {

// Ports outside 1024 to 49151, both ends included, are ignored without a log line, so server=80
// starts nothing.
constexpr std::int32_t kLowestServerPort = 1024;
constexpr std::int32_t kHighestServerPort = 49151;

// A mode or level left out keeps the engine's current value, so a tag giving only level changes
// only the level. The link opens only when mode is given as 2 and no link is open yet.
void TagDebug(CVelmora& engine, CScriptBlock& block, bool) {
  std::int32_t mode = block.HasParam("mode") ? Atoi32(block.Param("mode")) : engine.DebugMode();
  std::int32_t level = block.HasParam("level") ? Atoi32(block.Param("level")) : engine.DebugLevel();
  engine.SetDebugMode(mode, level);
  IDebugControl& debug = *engine.GetServices().debugControl;
  if (block.HasParam("mode") && mode == 2 && !debug.LinkOpen()) debug.OpenLink();
  if (block.HasParam("server")) {
    std::int32_t port = Atoi32(block.Param("server"));
    if (port >= kLowestServerPort && port <= kHighestServerPort) {
      debug.StartServer(port, block.Param("server_root"));
    }
  }
}

void TagDebugPrint(CVelmora& engine, CScriptBlock& block, bool) {
  engine.Log(Atoi32(block.Param("level")), "%s(%d): %s", engine.Caret().file.c_str(), block.Line(),
             block.Param("data").c_str());
}

void TagDebugReload(CVelmora& engine, CScriptBlock& block, bool) {
  engine.ReloadScripts();
  if (NotZero(block, "dialog")) engine.GetServices().window->ShowMessage(kReloadCaption, kReloadMessage);
}

}  // namespace

void RegisterDebugTags(TagTable& tags) {
  tags["debug"] = TagDebug;
  tags["debugprint"] = TagDebugPrint;
  tags["debugreload"] = TagDebugReload;
}

}  // namespace velmora
