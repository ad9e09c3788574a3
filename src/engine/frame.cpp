// The frame operation: per-frame updates in order, the mode keys, and the
// run loop with the handler of every run state.
#include "platform/clock.h"
#include "engine/velmora.h"

namespace velmora {

namespace {

// A debug skip runs without yielding; it gives the frame back after this
// much real time, or as soon as nothing can move, and goes on next frame.
constexpr std::uint32_t kDebugSkipSliceMs = 200;

constexpr int kRoleProceed = 0;
constexpr int kRoleRightClickOpen = 1;
constexpr int kRoleRightClickLeave = 2;
constexpr int kRoleHide = 3;
constexpr int kRoleShow = 4;
constexpr int kRoleBacklogOpen = 5;
constexpr int kRoleBacklogClose = 6;
constexpr int kRoleBacklogUp = 7;
constexpr int kRoleBacklogDown = 8;
constexpr int kRoleAutoModeOn = 9;
constexpr int kRoleAutoModeOffByClick = 10;
constexpr int kRoleAutoModeOff = 11;
constexpr int kRoleCommandSkipOn = 12;
constexpr int kRoleCommandSkipOff = 13;
constexpr int kRoleControlSkip = 14;
constexpr int kRoleAvoidOn = 15;
constexpr int kRoleAvoidOff = 16;
constexpr int kKeyF5 = 116;

}  // namespace

// Each frame runs in this order: tweens step, input is read, the stage updates, sound streams
// refill, the debugger is served, posted actions and the onEnterFrame hook run, and volumes are
// applied. Then the mode keys are checked and the run loop runs. While a dialog is open
// (kStatusDialog), touch and input are not updated.
void CVelmora::Frame(std::uint32_t now) {
  now_ = now;
  CInputSystem& input = *services_.input;
  services_.stage->StepTweens(now);
  if (caret_.status != kStatusDialog) {
    input.Touch().Tick();
    input.Input().Update(now);
  }
  services_.stage->Update();
  // These flags are cleared after the stage update and before any script runs, so each frame's run
  // loop starts with both false.
  clickRaisedThisFrame_ = false;
  rolloverRaisedThisFrame_ = false;
  services_.sound->UpdateStreams();
  if (debugMode_ == 2) {
    std::string text = TakeDebuggerText();
    if (!text.empty()) services_.debugLink->SendLog(text);
  }
  services_.debugLink->Poll();
  // The queue is swapped out before running. An action that posts another adds it to the fresh
  // posted_, so it runs next frame, and the loop never walks a vector that is growing.
  std::vector<std::function<void()>> posted;
  posted.swap(posted_);
  for (auto& action : posted) action();
  CallHook(hookNames_.onEnterFrame, "[Lua] onEnterFrame %s: %s");
  // Volumes are read from s.bgmvol, s.sevol and s.videovol every frame, so a script's change is
  // heard from the next frame on.
  services_.sound->ApplyVolumes(variables_.GetInt("s.bgmvol"), variables_.GetInt("s.sevol"),
                                variables_.GetInt("s.videovol"));
  input.Cursor().Tick(now);
  // When a mode key is handled, the script does not run this frame.
  if (FrameModes()) return;
  RunLoop();
}

// Returns true to end the frame before the run loop. Auto mode off takes precedence, then command
// skip off. Control skip follows the hold of role 14 on every frame and never ends the frame; it
// only turns on when skipping is allowed.
bool CVelmora::FrameModes() {
  CInputSystem& input = *services_.input;
  // When modes_.stopByClick is set, auto mode is ended by role 10; otherwise it is ended by role
  // 11.
  if (modes_.autoModeOn && input.RoleTriggered(modes_.stopByClick ? kRoleAutoModeOffByClick : kRoleAutoModeOff)) {
    SetAutoMode(false, true);
    return true;
  }
  if (modes_.commandSkip && input.RoleTriggered(kRoleCommandSkipOff)) {
    SetCommandSkip(false, true);
    return true;
  }
  bool held = input.RoleHeld(kRoleControlSkip);
  if (!held && modes_.controlSkip) {
    SetControlSkip(false);
  } else if (held && modes_.skipAllowed && !modes_.controlSkip) {
    SetControlSkip(true);
  }
  // Avoid handling applies only when an avoid picture is set. Turning the cover off also ends that
  // frame, so the script resumes on the next one.
  if (!modes_.avoidPicture.empty()) {
    if (!modes_.avoidOn) {
      if (input.RoleTriggered(kRoleAvoidOn)) {
        SetAvoid(true);
        return true;
      }
    } else {
      // The script does not run while the cover is shown.
      if (input.RoleTriggered(kRoleAvoidOff)) SetAvoid(false);
      return true;
    }
  }
  return false;
}

// Each pass runs the handler of the current status. A handler answers false to run another step at
// once (the status changed, or a block ran without reaching a wait) and true to yield. The step
// counter resets on every yield; with a budget of 1000, the 1000th step in a row without a yield
// sets the flag and ends the frame.
void CVelmora::RunLoop() {
  CMonotonicClock wall;
  std::int64_t stepsWithoutWait = 0;
  for (;;) {
    std::int32_t status = caret_.status;
    std::int32_t index = caret_.index;
    // The file is captured only during a debug skip, because only the moved test below reads it.
    std::string file = modes_.debugSkipTarget != 0 ? caret_.file : std::string();
    bool yield;
    switch (status) {
      case kStatusRunning:
        yield = StepRunning();
        break;
      case kStatusClickWait:
      case kStatusStopped:
      case kStatusWaiting:
        yield = StepWaiting();
        break;
      case kStatusTransition:
        yield = StepTransition();
        break;
      case kStatusHidden:
        yield = StepHidden();
        break;
      case kStatusBacklog:
        yield = StepBacklog();
        break;
      case kStatusVideo:
        yield = StepVideo();
        break;
      case kStatusHttp:
        yield = StepHttp();
        break;
      // Any other status yields at once, so the frame ends without running script.
      default:
        yield = true;
        break;
    }
    if (!yield) {
      if (blockBudget_ > 0 && ++stepsWithoutWait >= blockBudget_) {
        blockBudgetExceeded_ = true;
        LogTagError(1, caret_.block,
                    "ウェイトに達しないまま %lld ブロックを実行したため、中断しました。",
                    static_cast<long long>(blockBudget_));
        return;
      }
      continue;
    }
    stepsWithoutWait = 0;
    // Outside a debug skip, the first yield ends the frame.
    if (caret_.status == kStatusHalted || modes_.debugSkipTarget == 0) return;
    // Debug skip: go on while the script moves, within the time slice.
    bool moved = caret_.status != status || caret_.index != index || caret_.file != file;
    if (!moved || wall.NowMs() > kDebugSkipSliceMs) return;
  }
}

// Blocks in the insert queue run first, one per step, and leave caret_.index where it was.
bool CVelmora::StepRunning() {
  if (!caret_.insertQueue.empty()) {
    caret_.block = std::move(caret_.insertQueue.front());
    caret_.insertQueue.pop_front();
    ExecuteBlock(caret_.block, false);
    return caret_.status != kStatusRunning;
  }
  const LoadedScript* script = CurrentScript();
  if (!script || caret_.index < 0 || static_cast<std::size_t>(caret_.index) >= script->blocks.size()) {
    // When Return answers true, the next step runs at once; otherwise the script halts and the
    // loop yields.
    if (Return()) return false;
    Halt();
    return true;
  }
  std::int32_t index = caret_.index;
  const CScriptBlock& block = script->blocks[static_cast<std::size_t>(index)];
  // Read tracking ignores alreadyread blocks themselves. Reaching an unread block ends command
  // skip unless skipUnread is set.
  if (readTracking_ && block.Name() != "alreadyread") {
    if (!readMarks_.IsMarked(caret_.file, index)) {
      if (modes_.commandSkip && !modes_.skipUnread) {
        std::string file = caret_.file;
        modes_.commandSkip = false;
        variables_.SetInt("s.status.commandskip", 0);
        FireEvent(events_.commandSkipOut);
        // The event moved the position: carry on from there.
        if (caret_.file != file || caret_.index != index) return false;
      }
      readMarks_.Mark(caret_.file, index);
      // lastAlreadyRead_ holds the value last written to s.status.alreadyread, so the variable is
      // written only when it changes.
      if (lastAlreadyRead_ == 1) {
        variables_.SetInt("s.status.alreadyread", 0);
        lastAlreadyRead_ = 0;
      }
    } else if (lastAlreadyRead_ == 0) {
      variables_.SetInt("s.status.alreadyread", 1);
      lastAlreadyRead_ = 1;
    }
  }
  // The index advances before the block runs, so a jump or call inside the block sets its own
  // place without being overwritten.
  caret_.index = index + 1;
  caret_.block = block;
  ExecuteBlock(block, false);
  return caret_.status != kStatusRunning;
}

// A locked status stays as it is. The save has an empty file name, so only the global and system
// files are written.
void CVelmora::Halt() {
  if (caret_.status == kStatusLocked) return;
  caret_.previousStatus = caret_.status;
  caret_.status = kStatusHalted;
  SetTouchHold(false);
  services_.save->Save(false, true, "");
}

// Click waits, stops and status-4 waits come here. The checks run in a fixed order: debug skip,
// key records, screen direction, right click, hide, backlog, mode keys, F5, the click wait, then
// the ends that need no input.
bool CVelmora::StepWaiting() {
  CInputSystem& input = *services_.input;
  const std::int32_t status = caret_.status;

  // A debug skip ends at its target index or at a stop, and passes status-4 waits by resuming.
  if (modes_.debugSkipTarget != 0) {
    if (caret_.index >= modes_.debugSkipTarget || status == kStatusStopped) {
      EndDebugSkip();
      return true;
    }
    if (status == kStatusWaiting) {
      SetStatus(kStatusRunning);
      return false;
    }
  }

  // Key records are checked on click waits and stops, but not on status-4 waits. Pass 0 tests
  // pushKeys with IsDecide, and pass 1 tests pushKeysRepeat with IsPush.
  if (status != kStatusWaiting) {
    // Key records, read in place. Firing one may change the tables (through
    // the event filter), so only the fired record is copied and the walk
    // goes on from the next key that is there afterwards.
    for (int pass = 0; pass < 2; ++pass) {
      const std::map<std::int32_t, CScriptBlock>& records =
          pass == 0 ? events_.pushKeys : events_.pushKeysRepeat;
      for (auto it = records.begin(); it != records.end();) {
        const std::int32_t code = it->first;
        bool pressed = pass == 0 ? input.Input().IsDecide(code) : input.Input().IsPush(code);
        if (!pressed) {
          ++it;
          continue;
        }
        CScriptBlock record = it->second;
        if (!FireEvent(record)) return true;
        // The walk resumes above the fired code in whatever table exists now. For example, with
        // keys 10, 20 and 30, firing 20 goes on from the first key above 20.
        it = records.upper_bound(code);
      }
    }
  }

  if (screenDirection_ != reportedScreenDirection_) {
    variables_.SetInt("s.status.screendirection", screenDirection_);
    // The previous direction is stored before the cached copy updates, so the event sees both
    // values.
    variables_.SetInt("s.status.screendirectionprevious", reportedScreenDirection_);
    reportedScreenDirection_ = screenDirection_;
    if (!FireEvent(events_.dirChange)) return false;
  }

  // A failed enter or leave has been logged; it ends the frame, which
  // consumes the press (the role would still answer within this frame).
  if (rightClick_.mode) {
    if (input.RoleTriggered(kRoleRightClickLeave) || rightClick_.requestRightClick) {
      rightClick_.requestRightClick = false;
      return LeaveRightClick();
    }
  } else if ((rightClick_.allowed && input.RoleTriggered(kRoleRightClickOpen)) || rightClick_.requestRightClick) {
    rightClick_.requestRightClick = false;
    // Nothing is entered when the caret is already in the right-click script. Success answers
    // false, so that script's first block runs at once.
    if (caret_.file != rightClick_.script) return EnterRightClick();
  }

  if (!rightClick_.mode) {
    if ((modes_.hideAllowed && input.RoleTriggered(kRoleHide)) || rightClick_.requestHide) {
      rightClick_.requestHide = false;
      HideMessageWindow();
      return true;
    }
    if ((modes_.backlogAllowed && input.RoleTriggered(kRoleBacklogOpen)) || rightClick_.requestBacklog) {
      rightClick_.requestBacklog = false;
      // When the backlog has nothing to show, the wait goes on with its other checks.
      if (OpenBacklog()) return true;
    }
  }

  if (input.RoleTriggered(kRoleAutoModeOn)) {
    SetAutoMode(true, false);
    return true;
  }
  if (input.RoleTriggered(kRoleCommandSkipOn)) {
    SetCommandSkip(true, false);
    return true;
  }

  if (debugMode_ != 0 && input.Input().IsDecide(kKeyF5)) {
    ReloadScripts();
    services_.window->ShowMessage(kReloadCaption, kReloadMessage);
  }

  IMessageLayerHost& messages = *services_.messages;
  if (status == kStatusClickWait) {
    if (input.RoleTriggered(kRoleProceed) || IsSkipping()) {
      if (messages.InTweensDone()) {
        if (caret_.AnyWaitFlag()) variables_.SetInt("s.clickskip", 1);
        SetStatus(kStatusRunning);
        return false;
      }
      // The first click completes the text; the next one ends the wait.
      messages.StopInTweens();
      variables_.SetInt("s.clickskip", 1);
    }
    // The indication and the auto-mode deadline wait until the text animation is done and no wait
    // flag is set.
    if (!caret_.AnyWaitFlag() && messages.InTweensDone()) {
      messages.ShowClickWaitIndication();
      if (modes_.autoModeOn && caret_.deadline == 0) {
        // The deadline is now plus s.automodewait, cut to 32 bits; for example, 5000 + 2000 gives
        // 7000. Since 0 means no deadline, a sum that wraps to 0 becomes 1.
        caret_.deadline = static_cast<std::int32_t>(now_ + static_cast<std::uint32_t>(variables_.GetInt("s.automodewait")));
        if (caret_.deadline == 0) caret_.deadline = 1;
      }
    }
  }

  // What follows ends a wait without input; WaitsForInputOnly tells the
  // headless runner the same through this one test.
  if (!WaitEndsWithoutInput()) return true;

  // The difference is taken as signed, so the test survives clock wrap. With a deadline of 7000,
  // now 7001 gives 1 and passes, while now 6999 gives -1.
  if (caret_.deadline != 0 && static_cast<std::int32_t>(now_ - static_cast<std::uint32_t>(caret_.deadline)) > 0) {
    bool channelHolds = false;
    // In auto mode, a listed effect channel that is playing once (state 1) holds the wait past its
    // deadline; a looping channel (state 2) does not.
    if (modes_.autoModeOn) {
      for (const std::string& channel : modes_.autoModeChannels) {
        if (services_.sound->EffectState(channel) == 1) channelHolds = true;
      }
    }
    if (!channelHolds) {
      SetStatus(kStatusRunning);
      return false;
    }
  }

  bool ended = false;
  // Only the first set flag counts, in the order in, out, sound, video. A sound wait also ends
  // when its channel is absent (state -1).
  if (caret_.waitIn) {
    ended = messages.InTweensDone();
  } else if (caret_.waitOut) {
    ended = messages.OutTweensDone();
  } else if (caret_.waitSound) {
    ended = services_.sound->EffectState(caret_.channel) <= 0;
  } else if (caret_.waitVideo) {
    ended = !services_.video->LayerPlaying(caret_.videoLayer);
  }
  if (ended) {
    SetStatus(kStatusRunning);
    return false;
  }
  return true;
}

// This must stay in step with the checks in StepWaiting that end a wait without input.
bool CVelmora::WaitEndsWithoutInput() const {
  // A debug skip ends at its target or a stop and passes every wait.
  if (modes_.debugSkipTarget != 0) return true;
  // Status 4 ends by time, conditions, a tween or the tag that set it.
  if (caret_.status == kStatusWaiting) return true;
  if (caret_.deadline != 0 || caret_.AnyWaitFlag() || caret_.waitVideo) return true;
  // Auto mode and skipping pass click waits, never a stop.
  return caret_.status == kStatusClickWait && (modes_.autoModeOn || IsSkipping());
}

// Proceeding or skipping finishes the transition now. Its completion resumes the interrupted
// status, and this step still yields.
bool CVelmora::StepTransition() {
  if (services_.input->RoleTriggered(kRoleProceed) || IsSkipping()) {
    services_.stage->FinishTransition();
    variables_.SetInt("s.clickskip", 1);
  }
  return true;
}

bool CVelmora::StepHidden() {
  if (services_.input->RoleTriggered(kRoleShow)) ShowMessageWindow();
  return true;
}

bool CVelmora::StepBacklog() {
  CInputSystem& input = *services_.input;
  // Scroll is called only when the close role was not triggered; the view closes when either the
  // close role fires or Scroll answers false.
  if (!input.RoleTriggered(kRoleBacklogClose) &&
      services_.backlog->Scroll(input.RoleTriggered(kRoleBacklogUp), input.RoleTriggered(kRoleBacklogDown))) {
    return true;
  }
  CloseBacklog();
  return true;
}

// Skip mode 1 stops the video on role 0 or while skipping, and mode 2 stops it on role 1.
bool CVelmora::StepVideo() {
  IVideoHost& video = *services_.video;
  if (video.FullWindowFinished()) {
    ResumeStatus();
    return false;
  }
  int mode = video.FullWindowSkipMode();
  CInputSystem& input = *services_.input;
  if ((mode == 1 && (input.RoleTriggered(kRoleProceed) || IsSkipping())) ||
      (mode == 2 && input.RoleTriggered(kRoleRightClickOpen))) {
    video.StopFullWindow();
    ResumeStatus();
    variables_.SetInt("s.clickskip", 1);
    return false;
  }
  return true;
}

bool CVelmora::StepHttp() {
  // Cancel is tested before polling, so a set s.http.cancel wins even over a finished request; it
  // is not reset here.
  if (variables_.GetInt("s.http.cancel") != 0) {
    services_.http->Cancel();
    ResumeStatus();
    return false;
  }
  if (services_.http->Poll()) {
    ResumeStatus();
    return false;
  }
  return true;
}

void CVelmora::EndDebugSkip() {
  // The target is cleared before the in-memory save and restore and the hook run.
  modes_.debugSkipTarget = 0;
  services_.save->RoundTripInMemory();
  CallHook(hookNames_.onDebugSkipOut, "[Lua] luaOnDebugSkipOut %s: %s");
}

bool CVelmora::EnterRightClick() {
  // Call answers true on failure. The right-click mode is then not entered, and the loop yields.
  if (Call(rightClick_.script, "")) {
    Log(1, "右クリックスクリプトを呼び出せません。(%s)", rightClick_.script.c_str());
    return true;
  }
  rightClick_.mode = true;
  rightClick_.depth = 0;
  return false;
}

bool CVelmora::LeaveRightClick() {
  // Checked first, so that a missing label leaves the nested calls alone.
  std::string name;
  std::int32_t index = 0;
  if (ResolvePlace(rightClick_.script, "leave", name, index)) {
    Log(1, "右クリックスクリプトに leave ラベルがありません。(%s)", rightClick_.script.c_str());
    return true;
  }
  while (rightClick_.depth > 0 && !callStack_.empty()) Return();
  return Jump(rightClick_.script, "leave");
}

// Hiding pauses the stage, fades out the hide layers, and then hides the window and the click-wait
// mark. ShowMessageWindow resumes the status first and then undoes the rest.
void CVelmora::HideMessageWindow() {
  SetStatus(kStatusHidden);
  services_.stage->SetPaused(true);
  for (const std::string& layer : modes_.hideLayers) services_.stage->FadeLayer(layer, false);
  services_.messages->HideWindow();
  services_.messages->RemoveClickWaitIndication();
}

void CVelmora::ShowMessageWindow() {
  ResumeStatus();
  services_.stage->SetPaused(false);
  for (const std::string& layer : modes_.hideLayers) services_.stage->FadeLayer(layer, true);
  services_.messages->ShowWindow();
}

// The backlog's hide layers fade out while its companion layer fades in. CloseBacklog reverses
// both fades and closes the view last.
bool CVelmora::OpenBacklog() {
  if (!services_.backlog->Open()) return false;
  SetStatus(kStatusBacklog);
  services_.stage->SetPaused(true);
  for (const std::string& layer : services_.backlog->HideLayers()) services_.stage->FadeLayer(layer, false);
  services_.messages->HideWindow();
  services_.messages->RemoveClickWaitIndication();
  std::string companion = services_.backlog->CompanionLayer();
  if (!companion.empty()) services_.stage->FadeLayer(companion, true);
  return true;
}

void CVelmora::CloseBacklog() {
  ResumeStatus();
  services_.stage->SetPaused(false);
  for (const std::string& layer : services_.backlog->HideLayers()) services_.stage->FadeLayer(layer, true);
  services_.messages->ShowWindow();
  std::string companion = services_.backlog->CompanionLayer();
  if (!companion.empty()) services_.stage->FadeLayer(companion, false);
  services_.backlog->CloseView();
}

}  // namespace velmora
