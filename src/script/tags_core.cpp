// The interpreter's own tags: the parser's jumps and the [lua] blocks, whose
// script already ran when the file was loaded.
#include "host/ini.h"
#include "script/tags.h"
#include "script/display_bridge.h"
#include "script/velmora.h"

namespace velmora {

namespace {

void TagGoto(CVelmora& engine, CScriptBlock& block, bool) {
  engine.Caret().index = Atoi32(block.Param(kIndexParam));
}

void TagLua(CVelmora&, CScriptBlock&, bool) {}

}  // namespace

void RegisterCoreTags(CVelmora& engine) {
  engine.RegisterTag(kGotoTag, TagGoto);
  engine.RegisterTag("lua", TagLua);
}

void RegisterAllTags(CVelmora& engine) {
  RegisterCoreTags(engine);
  RegisterFlowTags(engine);
  RegisterWaitTags(engine);
  RegisterModeTags(engine);
  RegisterSystemTags(engine);
  RegisterDebugTags(engine);
  RegisterVarTags(engine);
  RegisterTweenTags(engine);
  RegisterInputTags(engine);
}

}  // namespace velmora
