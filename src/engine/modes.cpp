// Mode switches shared by the frame operation, the exec tag and Lua: auto
// mode, command skip, control skip, avoid; and the debug reload.
#include "engine/velmora.h"

namespace velmora {

// Each switch turns one engine mode on or off and returns at once if the mode already stands so;
// otherwise it copies the new state into its s.status variable and, except for avoid, fires that
// mode's in or out event. Turning on auto mode or command skip from script needs the matching
// allow flag, but a user request or turning off always goes through. ReloadScripts empties the
// script cache, then reloads the file of every call-stack frame and of the caret.
void CVelmora::SetAutoMode(bool on, bool fromUser) {
  if (on == modes_.autoModeOn) return;
  if (on && !fromUser && !modes_.autoModeAllowed) return;
  modes_.autoModeOn = on;
  auto tie = modes_.autoModeTies.find(services_.messages->CurrentLayerName());
  // The layer tied to the current message layer's name is visible exactly while auto mode is on.
  if (tie != modes_.autoModeTies.end() && !tie->second.empty()) services_.stage->SetLayerVisible(tie->second, on);
  variables_.SetInt("s.status.automode", on ? 1 : 0);
  if (!on && !caret_.AnyWaitFlag()) caret_.deadline = 0;
  UpdateTouchHold();
  FireEvent(on ? events_.autoModeIn : events_.autoModeOut);
}

void CVelmora::SetCommandSkip(bool on, bool fromUser) {
  if (on == modes_.commandSkip) return;
  if (on && !fromUser && !modes_.skipAllowed) return;
  modes_.commandSkip = on;
  variables_.SetInt("s.status.commandskip", on ? 1 : 0);
  FireEvent(on ? events_.commandSkipIn : events_.commandSkipOut);
}

void CVelmora::SetControlSkip(bool on) {
  if (on == modes_.controlSkip) return;
  modes_.controlSkip = on;
  variables_.SetInt("s.status.controlskip", on ? 1 : 0);
  FireEvent(on ? events_.controlSkipIn : events_.controlSkipOut);
}

void CVelmora::SetAvoid(bool on) {
  if (on == modes_.avoidOn) return;
  if (on) {
    // With no avoid picture set, avoid cannot turn on and its status stays unchanged.
    if (modes_.avoidPicture.empty()) return;
    services_.stage->ShowCover(modes_.avoidPicture);
    services_.sound->SetMuted(true);
  } else {
    services_.stage->RemoveCover();
    services_.sound->SetMuted(false);
  }
  modes_.avoidOn = on;
  variables_.SetInt("s.status.avoid", on ? 1 : 0);
}

void CVelmora::ReloadScripts() {
  ClearScriptCache();
  for (CCaret& frame : callStack_) {
    // Frames with no file are skipped.
    if (!frame.file.empty()) LoadScript(frame.file);
  }
  if (!caret_.file.empty()) LoadScript(caret_.file);
}

}  // namespace velmora
