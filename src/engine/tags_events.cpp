// The set-on/del-on tags of the interpreter's own events: key pushes, window
// buttons and the state changes (auto mode, skips, hiding, backlog, screen
// direction). They only fill and clear the slots; the frame operation and
// the mode switches fire them.
#include "engine/tags.h"
#include "engine/velmora.h"
#include "host/ini.h"

namespace velmora {

// Copies the tag. When it names a label but no file, the current caret file is filled in, so a
// handler fired later from another script still goes to the label of the script that set it.
CScriptBlock HandlerRecord(const CVelmora& engine, const CScriptBlock& block) {
  CScriptBlock record = block;
  if (record.HasParam("label") && !record.HasParam("file"))
    record.SetParam("file", engine.Caret().file);
  return record;
}

namespace {

void TagSetOnPush(CVelmora& engine, CScriptBlock& block, bool) {
  EventRecords& events = engine.Events();
  const std::int32_t key = Atoi32(block.Param("key"));
  // Present and not "0" selects the repeat map. Each map keeps its own slot per key, so setting
  // one leaves any handler in the other in place.
  const bool repeat = block.HasParam("keyrepeat") && block.Param("keyrepeat") != "0";
  (repeat ? events.pushKeysRepeat : events.pushKeys)[key] = HandlerRecord(engine, block);
}

// Clears the key from both maps, whichever one the handler was set in.
void TagDelOnPush(CVelmora& engine, CScriptBlock& block, bool) {
  const std::int32_t key = Atoi32(block.Param("key"));
  engine.Events().pushKeys.erase(key);
  engine.Events().pushKeysRepeat.erase(key);
}

void TagSetOnWindowButton(CVelmora& engine, CScriptBlock& block, bool) {
  EventRecords& events = engine.Events();
  // Without a button number, the record fills the single slot used for any button.
  if (block.HasParam("button")) {
    events.windowButtons[Atoi32(block.Param("button"))] = HandlerRecord(engine, block);
  } else {
    events.anyWindowButton = HandlerRecord(engine, block);
  }
}

// A default CScriptBlock stands for the empty slot, as in TagDelOnState.
void TagDelOnWindowButton(CVelmora& engine, CScriptBlock& block, bool) {
  EventRecords& events = engine.Events();
  if (block.HasParam("button")) {
    events.windowButtons.erase(Atoi32(block.Param("button")));
  } else {
    events.anyWindowButton = CScriptBlock();
  }
}

// Instantiated once per EventRecords member, so each state slot gets its own tag function with no
// lookup by name.
template <CScriptBlock EventRecords::*Slot>
void TagSetOnState(CVelmora& engine, CScriptBlock& block, bool) {
  engine.Events().*Slot = HandlerRecord(engine, block);
}

template <CScriptBlock EventRecords::*Slot>
void TagDelOnState(CVelmora& engine, CScriptBlock&, bool) {
  engine.Events().*Slot = CScriptBlock();
}

// Registers a seton/delon pair on one slot: the name hidein gives setonhidein and delonhidein over
// hideIn.
template <CScriptBlock EventRecords::*Slot>
void RegisterState(TagTable& tags, const std::string& name) {
  tags["seton" + name] = TagSetOnState<Slot>;
  tags["delon" + name] = TagDelOnState<Slot>;
}

}  // namespace

void RegisterEventTags(TagTable& tags) {
  tags["setonpush"] = TagSetOnPush;
  tags["delonpush"] = TagDelOnPush;
  tags["setonwindowbutton"] = TagSetOnWindowButton;
  tags["delonwindowbutton"] = TagDelOnWindowButton;
  RegisterState<&EventRecords::autoModeIn>(tags, "automodein");
  RegisterState<&EventRecords::autoModeOut>(tags, "automodeout");
  RegisterState<&EventRecords::commandSkipIn>(tags, "commandskipin");
  RegisterState<&EventRecords::commandSkipOut>(tags, "commandskipout");
  RegisterState<&EventRecords::controlSkipIn>(tags, "controlskipin");
  RegisterState<&EventRecords::controlSkipOut>(tags, "controlskipout");
  RegisterState<&EventRecords::hideIn>(tags, "hidein");
  RegisterState<&EventRecords::hideOut>(tags, "hideout");
  RegisterState<&EventRecords::backlogIn>(tags, "backlogin");
  RegisterState<&EventRecords::backlogOut>(tags, "backlogout");
  RegisterState<&EventRecords::dirChange>(tags, "dirchg");
}

}  // namespace velmora
