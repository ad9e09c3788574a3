// Mode tags: what auto mode, skipping, read tracking, hiding, the right-click
// script and the avoid cover may do, and exec, which acts as a key press.
#include "host/ini.h"
#include "engine/tags.h"
#include "engine/velmora.h"

namespace velmora {

namespace {

// The tie is keyed by the message layer that is current when the tag runs; a tag without layer
// removes the tie of that layer only and leaves the ties of other layers alone.
void TagAutoMode(CVelmora& engine, CScriptBlock& block, bool) {
  EngineModes& modes = engine.Modes();
  std::string messageLayer = engine.GetServices().messages->CurrentLayerName();
  if (block.HasParam("layer")) {
    modes.autoModeTies[messageLayer] = block.Param("layer");
  } else {
    modes.autoModeTies.erase(messageLayer);
  }
  // Each of these three settings keeps its earlier value when its parameter is absent, while allow
  // is read on every call.
  if (block.HasParam("stopbyclick")) modes.stopByClick = NotZero(block, "stopbyclick");
  if (block.HasParam("stopbystop")) modes.stopByStop = NotZero(block, "stopbystop");
  // The syncse list replaces the whole channel list; it is not added to the old one.
  if (block.HasParam("syncse")) modes.autoModeChannels = SplitList(block.Param("syncse"));
  // When auto mode is disallowed, it is first switched off through SetAutoMode and only then
  // marked as not allowed.
  if (NotZero(block, "allow")) {
    modes.autoModeAllowed = true;
  } else {
    engine.SetAutoMode(false, true);
    modes.autoModeAllowed = false;
  }
}

void TagSkip(CVelmora& engine, CScriptBlock& block, bool) {
  EngineModes& modes = engine.Modes();
  // allow is read on every call; disallowing skip switches off both command skip and control skip,
  // while unread changes only when it is given.
  modes.skipAllowed = NotZero(block, "allow");
  if (!modes.skipAllowed) {
    engine.SetCommandSkip(false, true);
    engine.SetControlSkip(false);
  }
  if (block.HasParam("unread")) modes.skipUnread = NotZero(block, "unread");
}

// Every call sets read tracking from mode, so a tag without mode also overwrites it.
void TagAlreadyRead(CVelmora& engine, CScriptBlock& block, bool) { engine.ReadTracking() = NotZero(block, "mode"); }

void TagHide(CVelmora& engine, CScriptBlock& block, bool) {
  EngineModes& modes = engine.Modes();
  modes.hideAllowed = NotZero(block, "allow");
  if (block.HasParam("window")) {
    std::vector<std::string> layers = SplitList(block.Param("window"));
    // The given list replaces the hidden layers as a set, so a name listed twice is kept once.
    modes.hideLayers = std::set<std::string>(layers.begin(), layers.end());
  }
}

void TagRClick(CVelmora& engine, CScriptBlock& block, bool) {
  RightClickState& rightClick = engine.RightClick();
  rightClick.allowed = NotZero(block, "allow");
  // Without file, the right-click script set earlier stays in place and only the allow flag
  // changes.
  if (block.HasParam("file")) rightClick.script = block.Param("file");
}

void TagAvoid(CVelmora& engine, CScriptBlock& block, bool) {
  EngineModes& modes = engine.Modes();
  // Both fields are overwritten on every call, even when file or windowbutton is absent.
  modes.avoidPicture = block.Param("file");
  modes.avoidWindowButton = Atoi32(block.Param("windowbutton"));
}

// rclick, hide and backlog only set request flags for the frame operation; automode without mode
// switches on, and skip without mode toggles the current command skip.
void TagExec(CVelmora& engine, CScriptBlock& block, bool) {
  const std::string& command = block.Param("command");
  const bool hasMode = block.HasParam("mode");
  const bool mode = NotZero(block, "mode");
  RightClickState& requests = engine.RightClick();
  IWindowHost& window = *engine.GetServices().window;
  if (command == "rclick") {
    requests.requestRightClick = true;
  } else if (command == "automode") {
    engine.SetAutoMode(hasMode ? mode : true, true);
  } else if (command == "skip") {
    // For example, with commandSkip true and no mode, skip is set to false.
    engine.SetCommandSkip(hasMode ? mode : !engine.Modes().commandSkip, true);
  } else if (command == "hide") {
    requests.requestHide = true;
  } else if (command == "backlog") {
    requests.requestBacklog = true;
  } else if (command == "fullscreen") {
    window.ToggleFullScreen();
  } else if (command == "minimize") {
    window.MinimizeOrRestore();
  } else {
    // An unknown command is logged and returns before the yield, so the script does not wait.
    engine.LogTagError(1, block, kBadParameter);
    return;
  }
  // Yield for one frame so that the frame operation handles the request.
  if (engine.GetStatus() == kStatusLocked) return;
  engine.SetStatus(kStatusWaiting);
  CCaret& caret = engine.Caret();
  // The deadline is the current time, so the wait is already due at the next check; a clock of 0
  // is stored as 1, so the deadline is never 0.
  caret.deadline = static_cast<std::int32_t>(engine.Now() == 0 ? 1 : engine.Now());
  // Flagged like a timed wait, so that auto mode going off meanwhile does
  // not take the deadline away and leave the wait without an end.
  caret.waitTime = true;
}

}  // namespace

// Each handler is stored under its tag name; registering the same name again replaces the handler.
void RegisterModeTags(TagTable& tags) {
  tags["automode"] = TagAutoMode;
  tags["skip"] = TagSkip;
  tags["alreadyread"] = TagAlreadyRead;
  tags["hide"] = TagHide;
  tags["rclick"] = TagRClick;
  tags["avoid"] = TagAvoid;
  tags["exec"] = TagExec;
}

}  // namespace velmora
