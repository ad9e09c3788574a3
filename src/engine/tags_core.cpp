// The interpreter's own tags: the parser's jumps and the [lua] blocks, whose
// script already ran when the file was loaded.
#include "host/ini.h"
#include "engine/tags.h"
#include "engine/display_bridge.h"
#include "engine/velmora.h"

namespace velmora {

namespace {

void TagGoto(CVelmora& engine, CScriptBlock& block, bool) {
  engine.Caret().index = Atoi32(block.Param(kIndexParam));
}

void TagLua(CVelmora&, CScriptBlock&, bool) {}

}  // namespace

void RegisterCoreTags(TagTable& tags) {
  tags[kGotoTag] = TagGoto;
  tags["lua"] = TagLua;
}

TagTable BuildTagTable() {
  TagTable tags;
  RegisterCoreTags(tags);
  RegisterFlowTags(tags);
  RegisterWaitTags(tags);
  RegisterModeTags(tags);
  RegisterSystemTags(tags);
  RegisterDebugTags(tags);
  RegisterVarTags(tags);
  RegisterTweenTags(tags);
  RegisterStageTags(tags);
  RegisterInputTags(tags);
  RegisterSoundTags(tags);
  RegisterMessageTags(tags);
  RegisterLayerTags(tags);
  RegisterEventTags(tags);
  RegisterSaveTags(tags);
  return tags;
}

}  // namespace velmora
