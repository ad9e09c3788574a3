// The save tags: save (a slot and the global files), load (optionally shown
// through a transition) and autosave (the mode of the automatic saves).
#include "engine/tags.h"
#include "engine/velmora.h"

namespace velmora {

namespace {

void TagSave(CVelmora& engine, CScriptBlock& block, bool) {
  engine.GetServices().save->Save(true, true, block.Param("file"));
}

void TagLoad(CVelmora& engine, CScriptBlock& block, bool quiet) {
  if (!block.HasParam("file") || block.Param("file").empty()) {
    engine.LogTagError(1, block, kMissingParameter);
    return;
  }
  ISaveManager& saves = *engine.GetServices().save;
  const bool transition = block.HasParam("type");
  // The restored screen waits on the back page for the transition.
  saves.KeepRestoredOnBackPage(transition);
  const bool failed = saves.Load(true, block.Param("file"));
  saves.KeepRestoredOnBackPage(false);
  if (failed || !transition) return;
  auto trans = engine.Tags().find("trans");
  if (trans == engine.Tags().end()) return;
  CScriptBlock shown("trans", block.Params(), block.Line());
  trans->second(engine, shown, quiet);
}

void TagAutoSave(CVelmora& engine, CScriptBlock& block, bool) {
  const std::string& allow = block.Param("allow");
  if (allow == "0" || allow == "1" || allow == "2") engine.Modes().autoSaveMode = allow[0] - '0';
}

}  // namespace

void RegisterSaveTags(TagTable& tags) {
  tags["save"] = TagSave;
  tags["load"] = TagLoad;
  tags["autosave"] = TagAutoSave;
}

}  // namespace velmora
