// The var tag: [var name=N data=D] stores D as text under N.
#include "engine/tags.h"
#include "engine/velmora.h"

namespace velmora {

namespace {

void TagVar(CVelmora& engine, CScriptBlock& block, bool) {
  const std::string& name = block.Param("name");
  if (name.empty()) return;
  if (block.HasParam("data")) {
    engine.Variables().SetText(name, block.Param("data"));
  } else if (block.HasParam("system")) {
    RunMessageVarFunction(engine, block);
  }
}

}  // namespace

void RegisterVarTags(TagTable& tags) { tags["var"] = TagVar; }

}  // namespace velmora
