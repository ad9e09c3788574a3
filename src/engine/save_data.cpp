// The save manager: files written atomically into the save folder, the game
// state captured from the engine and restored into it (replaying the tag
// logs), the global and system files, and the in-memory round trip.
#include "engine/save_data.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "engine/display_bridge.h"
#include "engine/message_bridge.h"
#include "engine/save_state.h"
#include "engine/sound_bridge.h"
#include "engine/velmora.h"
#include "host/data_paths.h"
#include "platform/filesystem.h"

namespace velmora {

namespace {

// Names of the global and system files in the save folder. They are also the names passed to the
// log formats.
constexpr char kGlobalFile[] = "saveg.dat";
constexpr char kSystemFile[] = "system.dat";
// Formats for Log(1, ...). The write and damaged formats take a file name and an error text, and
// the not-found one takes only the name. The repair formats take the script file and the old block
// index, and a successful repair adds the new index as unsigned long.
constexpr char kCannotWrite[] = "セーブファイルを書き込めませんでした。(%s: %s)";
constexpr char kNotFound[] = "セーブファイルが見つかりません。(%s)";
constexpr char kDamaged[] = "セーブファイルが壊れているため読み込めません。(%s: %s)";
constexpr char kRefusedRecord[] = "セーブファイルの実行できない記録を無視しました。(%s)";
constexpr char kRepaired[] = "ロードデータを自己修復しました file:%s index:%d->%lu";
constexpr char kRepairFailed[] = "ロードデータの自己修復に失敗しました file:%s index:%d";

using Placement = CMessageBridge::Placement;

// A count under field `id`, then the name and text pairs in map order, with no ids of their own.
void WriteTextMap(CSerializer& s, const std::map<std::string, std::string>& values, std::uint32_t id) {
  s.WriteCount(values.size(), id);
  for (const auto& [name, text] : values) {
    s.WriteString(name);
    s.WriteString(text);
  }
}

// Sets every saved name whose prefix belongs to this file.
void ReadTextMap(CSerializer& s, std::uint32_t id, std::string_view prefix, CVelmoraVariables& variables) {
  // A name without the prefix is skipped, so the global file can set only "g." names and the
  // system file only "s." names.
  std::size_t n = s.ReadCount(id);
  for (std::size_t i = 0; i < n; ++i) {
    std::string name, text;
    s.ReadString(name);
    s.ReadString(text);
    if (HasPrefix(name, prefix)) variables.SetText(name, std::move(text));
  }
}

// Runs a logged tag through the tag table, as replay (nothing is recorded
// again); a name outside the log's list never runs.
void Replay(CVelmora& engine, const CScriptBlock& block, ReplayLog log) {
  // Checked twice: first against the log's list, then against the tag table, where a missing
  // handler is skipped silently.
  if (!ReplayAllowed(log, block.Name())) return;
  auto handler = engine.Tags().find(block.Name());
  if (handler == engine.Tags().end()) return;
  // The handler takes the block by non-const reference, so it gets a copy and the record stays as
  // saved.
  CScriptBlock copy = block;
  handler->second(engine, copy, true);
}

// The engine's places of GameStateImage::modeEvents and ::hooks, in their
// order.
std::array<CScriptBlock*, 10> ModeEventSlots(EventRecords& ev) {
  // The order must match GameStateImage::modeEvents, which WriteGameState stores by position under
  // ids 40 to 49.
  return {&ev.autoModeIn,    &ev.autoModeOut,    &ev.commandSkipIn, &ev.commandSkipOut,
          &ev.controlSkipIn, &ev.controlSkipOut, &ev.hideIn,        &ev.hideOut,
          &ev.backlogIn,     &ev.backlogOut};
}

// Same order as kHookIds in save_state.cpp, which gives each of the six its field id.
std::array<std::string*, 6> HookSlots(LuaHookNames& h) {
  return {&h.onEnterFrame, &h.onClickWaitIn, &h.onClickWaitOut,
          &h.onSave,       &h.onLoad,        &h.onDebugSkipOut};
}

// The finished stream; the next stream of its kind starts large enough.
std::string Finish(CSerializer& s, std::size_t& capacityHint) {
  // The hint doubles until it covers the stream: a 2048 hint after a 5000-byte stream becomes 8192
  // for the next stream of that kind.
  std::string stream = s.Finish();
  while (capacityHint < stream.size()) capacityHint *= 2;
  return stream;
}

}  // namespace

CSaveData::CSaveData(CVelmora& engine, bool noSave) : engine_(engine), noSave_(noSave) {
  // Registration goes through a once-flag, so constructing several managers registers the
  // extension one time.
  RegisterTweenInfoSerializer();
}

// ---------------------------------------------------------------- files

bool CSaveData::WriteFile(const std::string& name, const std::string& osPath, char kind,
                          const std::string& stream) {
  // With NoSave the write reports success, so callers behave as after a real write.
  if (noSave_) return true;
  std::string bytes = EncodeSaveFile(kind, stream);
  std::string error;
  // An encoded file of 12 bytes or fewer is taken as a failed compression, and nothing touches the
  // disk.
  if (bytes.size() <= 12) {
    error = "compression failed";
  } else {
    // The old file stays whole until the new one is complete on disk.
    CAtomicFile file;
    // Each step runs only after the one before it succeeded, so a failed Open skips Write.
    bool ok = file.Open(osPath) && file.Write(bytes.data(), bytes.size());
    // The test hook runs once the temporary copy is complete and before Commit. A false result
    // leaves the target untouched.
    if (ok && beforeRename_ && !beforeRename_()) {
      error = "interrupted before the rename";
    } else if (ok && file.Commit()) {
      return true;
    } else {
      // Uses the atomic file's own error text when it has one, otherwise a generic text naming the
      // OS path.
      error = file.Error().empty() ? "cannot write " + osPath : file.Error();
    }
  }
  engine_.Log(1, kCannotWrite, name.c_str(), error.c_str());
  return false;
}

// Read marks go under field 1. The layout is a script count, then for each script its name, an
// index count and the indexes in ascending set order. The "g." variables follow under field 2.
void CSaveData::WriteGlobal() {
  CSerializer s(globalCapacity_);
  auto table = engine_.ReadMarks().Table();
  s.WriteCount(table.size(), 1);
  for (const auto& [file, indexes] : table) {
    s.WriteString(file);
    s.WriteCount(indexes.size());
    for (std::int32_t index : indexes) s.WriteInt(index);
  }
  WriteTextMap(s, engine_.Variables().TextsWithPrefix("g."), 2);
  WriteFile(kGlobalFile, SaveOsPath(kGlobalFile, engine_.CharsetMode()), kSaveKindGlobal,
            Finish(s, globalCapacity_));
}

void CSaveData::WriteSystem() {
  CSerializer s(systemCapacity_);
  // System data holds only the "s." variables, under field 1.
  WriteTextMap(s, engine_.Variables().TextsWithPrefix("s."), 1);
  WriteFile(kSystemFile, SaveOsPath(kSystemFile, engine_.CharsetMode()), kSaveKindSystem,
            Finish(s, systemCapacity_));
}

void CSaveData::CallFileHook(std::string& hook, const char* errorFormat, const std::string& fileName) {
  // The hook sees the slot name under the key "file". The table lives only for the call.
  const std::map<std::string, std::string> table{{"file", fileName}};
  engine_.CallHook(hook, errorFormat, &table);
}

std::string CSaveData::SerializeGameState(bool compact) {
  // The image is filled from the engine and then written. `compact` only reaches the serializer,
  // and RoundTripInMemory is the one caller here that sets it.
  GameStateImage image(engine_.CharsetMode());
  CaptureGameState(image);
  CSerializer s(gameCapacity_);
  s.SetCompact(compact);
  WriteGameState(s, image);
  return Finish(s, gameCapacity_);
}

void CSaveData::Save(bool withBacklog, bool saveGlobals, const std::string& fileName) {
  (void)withBacklog;  // the backlog is not part of the engine yet
  // An empty name writes no slot, only the globals below when they are due. onSave runs before the
  // state is captured, so whatever the hook changes is saved with the slot.
  if (!fileName.empty()) {
    CallFileHook(engine_.Hooks().onSave, "[Lua] onSave %s: %s", fileName);
    std::optional<std::string> path = ConfinedSaveOsPath(fileName, engine_.CharsetMode());
    // A name that cannot be confined to the save folder is logged as a failed write and skipped.
    // The globals below are still handled.
    if (!path) {
      engine_.Log(1, kCannotWrite, fileName.c_str(), "outside the save folder");
    } else {
      WriteFile(fileName, *path, kSaveKindGameState, SerializeGameState(false));
    }
  }
  CVelmoraVariables& variables = engine_.Variables();
  // The changed flag is cleared after the write whatever its outcome. The system file is rewritten
  // every time the global file is.
  if (saveGlobals || variables.GlobalChanged()) {
    WriteGlobal();
    variables.SetGlobalChanged(false);
    WriteSystem();
  }
}

bool CSaveData::ReadFile(const std::string& name, DecodedSaveFile& out, bool quietWhenMissing) {
  std::string bytes;
  std::optional<std::string> path = ConfinedSaveOsPath(name, engine_.CharsetMode());
  std::error_code sizeError;
  // A size error leaves size at 0, so the check below passes such a file on to ReadOsFile, which
  // then decides.
  const std::uintmax_t size = path ? std::filesystem::file_size(*path, sizeError) : 0;
  if (path && !sizeError && size > MaxSaveFileBytes()) {
    // Longer than any file the engine writes: refused before it is read.
    engine_.Log(1, kDamaged, name.c_str(), "file too large");
    return false;
  }
  // An unconfinable name and an unreadable file share the not-found message, and quietWhenMissing
  // silences both.
  if (!path || !ReadOsFile(*path, bytes)) {
    if (!quietWhenMissing) engine_.Log(1, kNotFound, name.c_str());
    return false;
  }
  std::string error;
  // On success DecodeSaveFile fills `out` with the kind, version, layout and stream.
  if (!DecodeSaveFile(bytes, out, error)) {
    engine_.Log(1, kDamaged, name.c_str(), error.c_str());
    return false;
  }
  return true;
}

void CSaveData::ReadGlobal(CSerializer& s) {
  // The whole table is built before Replace, so the marks are swapped in one step. An index that
  // ReadInt fails on is skipped, and the loop goes on.
  std::map<std::string, std::set<std::int32_t>> table;
  std::size_t files = s.ReadCount(1);
  for (std::size_t i = 0; i < files; ++i) {
    std::string file;
    s.ReadString(file);
    std::set<std::int32_t>& indexes = table[file];
    std::size_t n = s.ReadCount();
    for (std::size_t j = 0; j < n; ++j) {
      std::int32_t index = 0;
      if (s.ReadInt(index)) indexes.insert(index);
    }
  }
  // Replace drops every mark held before, including marks for scripts the file does not name.
  engine_.ReadMarks().Replace(table);
  ReadTextMap(s, 2, "g.", engine_.Variables());
}

void CSaveData::ReadSystem(CSerializer& s) { ReadTextMap(s, 1, "s.", engine_.Variables()); }

bool CSaveData::Load(bool saveGlobalsFirst, const std::string& fileName) {
  // The current globals and system data are written before anything is read.
  if (saveGlobalsFirst) Save(false, true, "");
  DecodedSaveFile file;
  // The result is inverted: true means the load did nothing (unreadable file or refused state),
  // and false means it went through. A failed ReadFile has already logged its reason.
  if (!ReadFile(fileName, file, false)) return true;
  // Recorded for any kind that was read, before the switch.
  lastLoadedVersion_ = file.version;
  switch (file.kind) {
    case kSaveKindGlobal:
    case kSaveKindSystem: {
      CSerializer s;
      // The stream is moved in, since the decoded file is not used again.
      s.Attach(file.layout, std::move(file.stream));
      if (file.kind == kSaveKindGlobal) ReadGlobal(s);
      if (file.kind == kSaveKindSystem) ReadSystem(s);
      break;
    }
    case kSaveKindGameState: {
      std::string error;
      // A refused state leaves the running game as it was and skips onLoad.
      if (!RestoreGameState(file.layout, file.stream, false, error)) {
        engine_.Log(1, kDamaged, fileName.c_str(), error.c_str());
        return true;
      }
      break;
    }
    // An unknown kind changes nothing but still runs onLoad and returns false, as a load.
    default:
      break;
  }
  // onLoad runs after the restore, so the hook sees the loaded state.
  CallFileHook(engine_.Hooks().onLoad, "[Lua] onLoad %s: %s", fileName);
  return false;
}

void CSaveData::LoadGlobalAndSystem() {
  // A damaged file is refused whole, so the engine starts from defaults
  // rather than from half-read state.
  for (const char* name : {kGlobalFile, kSystemFile}) {
    DecodedSaveFile file;
    // A missing file is quiet here, since a first run has neither file. The kind stored in the
    // file, not its name, picks the reader.
    if (!ReadFile(name, file, true)) continue;
    CSerializer s;
    s.Attach(file.layout, std::move(file.stream));
    if (file.kind == kSaveKindGlobal) ReadGlobal(s);
    if (file.kind == kSaveKindSystem) ReadSystem(s);
  }
}

void CSaveData::RoundTripInMemory() {
  std::string error;
  // A compact stream with its field directory at the end is read back through the same checked
  // path a slot file takes. A refusal is logged with an empty file name.
  if (!RestoreGameState(CSerializer::kTrailingDirectory, SerializeGameState(true), true, error)) {
    engine_.Log(1, kDamaged, "", error.c_str());
  }
}

// ---------------------------------------------------------------- game state

void CSaveData::CaptureGameState(GameStateImage& m) {
  CVelmora& e = engine_;
  const EngineModes& md = e.Modes();
  m.autoModeAllowed = md.autoModeAllowed;
  m.autoModeOn = md.autoModeOn;
  m.autoModeTies = md.autoModeTies;
  m.skipAllowed = md.skipAllowed;
  m.commandSkip = md.commandSkip;
  m.controlSkip = md.controlSkip;
  m.macroFiles = e.MacroFiles();
  m.readTracking = e.ReadTracking();
  m.caret = e.Caret();
  m.callStack = e.CallStack();
  // A block run from the insert queue (a page break, an event handler) is
  // not in the file, so a load could not check the position with it: the
  // file's block before the position stands in its place.
  auto fileBlock = [&e](CCaret& caret) {
    if (caret.file.empty() || caret.index < 1) return;
    const LoadedScript* script = e.FindScript(caret.file);
    if (!script || static_cast<std::size_t>(caret.index) > script->blocks.size()) return;
    const CScriptBlock& before = script->blocks[static_cast<std::size_t>(caret.index - 1)];
    if (!(before == caret.block)) caret.block = before;
  };
  // Only the copies in the image change; the engine's own caret and stack keep the inserted block.
  fileBlock(m.caret);
  for (CCaret& frame : m.callStack) fileBlock(frame);
  const RightClickState& rc = e.RightClick();
  m.rightClickAllowed = rc.allowed;
  m.rightClickScript = rc.script;
  m.rightClickMode = rc.mode;
  m.rightClickDepth = rc.depth;
  m.autoSaveMode = md.autoSaveMode;
  m.debugMode = e.DebugMode();
  m.debugLevel = e.DebugLevel();
  m.stopByClick = md.stopByClick;
  m.stopByStop = md.stopByStop;
  m.autoModeChannels = md.autoModeChannels;
  m.skipUnread = md.skipUnread;
  m.avoidPicture = md.avoidPicture;
  m.avoidWindowButton = md.avoidWindowButton;

  CMessageBridge& messages = e.Messages();
  m.currentMessageLayer = messages.CurrentName();
  m.messageLayerStack = messages.LayerStack();
  m.defaultFont = messages.DefaultFont();
  // A layer gets an entry only when it has a tween list, a click or page glyph, or a wrapper, so
  // untouched layers add nothing to the file.
  for (const auto& [name, layer] : messages.Layers()) {
    const CMessageBridge::TweenLists& t = layer.tweens;
    if (!t.in.empty() || !t.out.empty() || !t.show.empty() || !t.hide.empty()) m.textTweens[name] = t;
    if (layer.glyph.clickSet || layer.glyph.pageSet) m.glyphs[name] = layer.glyph;
    if (layer.wrapper) m.layeredMessageLayers.push_back(name);
  }
  m.hideAllowed = md.hideAllowed;
  m.hideLayers = md.hideLayers;
  m.backlogAllowed = md.backlogAllowed;
  m.cursorAutoHide = e.GetServices().input->Cursor().AutoHideDelay();

  EventRecords& ev = e.Events();
  m.pushKeys = ev.pushKeys;
  m.pushKeysRepeat = ev.pushKeysRepeat;
  const auto modeEvents = ModeEventSlots(ev);
  // Copied by position. The loop bound is the image's array size, which has to agree with the ten
  // slots.
  for (std::size_t i = 0; i < m.modeEvents.size(); ++i) m.modeEvents[i] = *modeEvents[i];
  m.windowButtons = ev.windowButtons;
  m.anyWindowButton = ev.anyWindowButton;
  m.dirChange = ev.dirChange;
  const auto hooks = HookSlots(e.Hooks());
  // Likewise by position, over the six hook names.
  for (std::size_t i = 0; i < m.hooks.size(); ++i) m.hooks[i] = *hooks[i];

  m.messageRecords = messages.GetRecords();
  m.layerTagLog = e.Display().LayerTagLog();
  const SoundTagRecords& sound = e.Sound().Records();
  m.effectRecords = sound.effects;
  m.musicLooping = sound.musicLooping;
  m.musicRecord = sound.music;
  // A pointer, not a copy: WriteGameState then writes the engine's variables directly.
  m.variablesTarget = &e.Variables();
}

bool CSaveData::RestoreGameState(CSerializer::Layout layout, const std::string& stream, bool compact,
                                 std::string& error) {
  const int mode = engine_.CharsetMode();
  // Everything is read and checked once before the running state goes.
  {
    // The probe is read and sanitised with a silent report. A refusal returns here, before
    // ClearRunningState, so the running game is untouched.
    GameStateImage probe(mode);
    CSerializer s;
    s.SetCompact(compact);
    // Only this Attach is checked. The second one below reads the same stream with the same
    // layout.
    if (!s.Attach(layout, stream)) {
      error = "unreadable field directory";
      return false;
    }
    ReadGameState(s, probe);
    if (!SanitizeGameState(probe, mode, error, [](const std::string&) {})) return false;
  }

  // 1-2: the cleared state, with every field the file holds read over it.
  ClearRunningState();
  // Capturing after the clear gives every field its cleared value, so a field the stream lacks
  // keeps that value rather than the old game's.
  GameStateImage image(mode);
  CaptureGameState(image);
  CSerializer s;
  s.SetCompact(compact);
  s.Attach(layout, stream);
  ReadGameState(s, image);
  // This second pass repeats the probe's filtering but now logs each dropped record. Its result is
  // not checked because the probe already passed.
  SanitizeGameState(image, mode, error, [this](const std::string& tag) {
    engine_.Log(1, kRefusedRecord, tag.c_str());
  });
  ApplyGameState(image);
  return true;
}

void CSaveData::ClearRunningState() {
  CVelmora& e = engine_;
  // A running transition and the tweens would act on the old tree.
  e.Display().AbortTransition();
  e.Display().DropTweens();
  CSoundBridge& sound = e.Sound();
  // Music and its partner channel are stopped and their ids zeroed, so replayed music starts on
  // fresh ids.
  sound.Music().StopSound(sound.MusicId(), 0);
  sound.Music().StopSound(sound.PartnerId(), 0);
  sound.MusicId() = 0;
  sound.PartnerId() = 0;
  // Every registered effect is stopped before the registry and the sound records are emptied.
  for (const auto& [name, id] : sound.EffectRegistry()) sound.Effects().StopSound(id, 0);
  sound.EffectRegistry().clear();
  sound.Records() = SoundTagRecords();
  e.Reset();
  CVelmoraVariables& variables = e.Variables();
  while (variables.ScopeDepth() != 0) variables.PopScope();
  variables.ClearGame();
}

void CSaveData::RepairPosition(CCaret& caret) {
  // The index is that of the next block; the saved copy is the block run
  // just before it. The log names block indexes (the tag's old and new
  // place), which is what an author sees in the script.
  if (caret.file.empty() || caret.block.Line() < 1) return;
  const LoadedScript* script = engine_.FindScript(caret.file);
  if (!script) return;
  const ScriptBlockList& blocks = script->blocks;
  const std::int32_t old = caret.index;
  // An index outside 1..size names no block before it. The failure is logged with the index old -
  // 1.
  if (old < 1 || static_cast<std::size_t>(old) > blocks.size()) {
    engine_.Log(1, kRepairFailed, caret.file.c_str(), old - 1);
    return;
  }
  // The saved block still stands before the index, so nothing needs repair.
  if (blocks[static_cast<std::size_t>(old - 1)] == caret.block) return;
  // Otherwise the first equal block anywhere in the script wins. Saved index 5 with the block
  // found at i = 7 becomes index 8 and logs 4->7.
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i] == caret.block) {
      caret.index = static_cast<std::int32_t>(i + 1);
      engine_.Log(1, kRepaired, caret.file.c_str(), old - 1, static_cast<unsigned long>(i));
      return;
    }
  }
  // With no equal block the index stays and the failure is logged.
  engine_.Log(1, kRepairFailed, caret.file.c_str(), old - 1);
}

void CSaveData::ApplyGameState(GameStateImage& m) {
  CVelmora& e = engine_;
  EngineModes& md = e.Modes();
  md.autoModeAllowed = m.autoModeAllowed;
  md.autoModeOn = m.autoModeOn;
  md.autoModeTies = m.autoModeTies;
  md.skipAllowed = m.skipAllowed;
  md.commandSkip = m.commandSkip;
  md.controlSkip = m.controlSkip;
  e.MacroFiles() = m.macroFiles;
  e.ReadTracking() = m.readTracking;
  // The caret and call stack are set before the script loading below, which takes its file names
  // from them.
  e.Caret() = m.caret;
  e.CallStack() = m.callStack;
  RightClickState& rc = e.RightClick();
  rc.allowed = m.rightClickAllowed;
  rc.script = m.rightClickScript;
  rc.mode = m.rightClickMode;
  rc.depth = m.rightClickDepth;
  md.autoSaveMode = m.autoSaveMode;
  e.SetDebugMode(m.debugMode, m.debugLevel);
  md.stopByClick = m.stopByClick;
  md.stopByStop = m.stopByStop;
  md.autoModeChannels = m.autoModeChannels;
  md.skipUnread = m.skipUnread;
  md.avoidPicture = m.avoidPicture;
  md.avoidWindowButton = m.avoidWindowButton;
  md.hideAllowed = m.hideAllowed;
  md.hideLayers = m.hideLayers;
  md.backlogAllowed = m.backlogAllowed;
  e.GetServices().input->Cursor().SetAutoHideDelay(m.cursorAutoHide, e.Now());
  EventRecords& ev = e.Events();
  ev.pushKeys = m.pushKeys;
  ev.pushKeysRepeat = m.pushKeysRepeat;
  const auto modeEvents = ModeEventSlots(ev);
  for (std::size_t i = 0; i < m.modeEvents.size(); ++i) *modeEvents[i] = m.modeEvents[i];
  ev.windowButtons = m.windowButtons;
  ev.anyWindowButton = m.anyWindowButton;
  ev.dirChange = m.dirChange;
  const auto hooks = HookSlots(e.Hooks());
  for (std::size_t i = 0; i < m.hooks.size(); ++i) *hooks[i] = m.hooks[i];

  // 4-5: the scripts of every position, and positions moved by an edit.
  auto load = [&e](const CCaret& caret) {
    // A true result from LoadScript is logged as a missing script. The position is kept either
    // way.
    if (caret.file.empty()) return;
    std::string name = caret.file;
    if (e.LoadScript(name)) e.Log(1, "スクリプトファイルが見つかりません。(%s)", caret.file.c_str());
  };
  for (const CCaret& frame : e.CallStack()) load(frame);
  load(e.Caret());
  // Repair runs only after every script is loaded, since RepairPosition needs FindScript. Stack
  // frames go first, then the caret.
  for (CCaret& frame : e.CallStack()) RepairPosition(frame);
  RepairPosition(e.Caret());

  // 6: nothing the replay runs may start a wait.
  const std::int32_t previous = e.Caret().previousStatus;
  e.SetStatus(kStatusLocked);
  CDisplayBridge& display = e.Display();
  CSoundBridge& sound = e.Sound();
  CMessageBridge& messages = e.Messages();
  // Both bridges stay in replay mode until step 15.
  display.SetReplaying(true);
  sound.SetReplaying(true);

  // 7: message layers in the tree; new layers start from the default font.
  messages.DefaultFont() = m.defaultFont;
  messages.LayerStack() = m.messageLayerStack;
  // Layered message layers are placed with kInTree. The other SwitchTo calls use kKeep and set
  // fields on the layer they return.
  for (const std::string& name : m.layeredMessageLayers) messages.SwitchTo(name, Placement::kInTree);
  for (const auto& [name, lists] : m.textTweens) messages.SwitchTo(name, Placement::kKeep).tweens = lists;
  for (const auto& [name, glyph] : m.glyphs) messages.SwitchTo(name, Placement::kKeep).glyph = glyph;

  // 8: font stacks as they stood at each layer's last page end.
  messages.GetRecords() = m.messageRecords;
  // An empty stack is skipped. Otherwise the layer's stack is replaced and its text takes the last
  // entry.
  for (const auto& [name, stack] : m.messageRecords.fontStacks) {
    if (stack.empty()) continue;
    CMessageBridge::MessageLayer& layer = messages.SwitchTo(name, Placement::kKeep);
    layer.fontStack.assign(stack.begin(), stack.end());
    layer.text->SetProperty(stack.back());
  }

  // 9: line-breaking rules in force since the last page end.
  for (const auto& [name, block] : m.messageRecords.kinsoku) {
    // A replay acts on the layer SwitchTo made current, so each record is aimed at its own layer.
    messages.SwitchTo(name, Placement::kKeep);
    Replay(e, block, ReplayLog::kKinsoku);
  }
  for (const auto& [name, block] : m.messageRecords.indent) {
    messages.SwitchTo(name, Placement::kKeep);
    Replay(e, block, ReplayLog::kIndent);
  }

  // 10: each layer's page, standing complete, then shown or hidden as its
  // last scein or sceout left it.
  for (const auto& [name, log] : m.messageRecords.tagLog) {
    messages.SwitchTo(name, Placement::kKeep);
    bool sceneOut = false;
    for (const CScriptBlock& block : log) {
      if (block.Name() == "scein") {
        sceneOut = false;
      } else if (block.Name() == "sceout") {
        sceneOut = true;
      } else {
        Replay(e, block, ReplayLog::kMessage);
      }
    }
    CMessageBridge::MessageLayer& layer = messages.Current();
    // The empty list with true sets the replayed text out complete before any scene tween.
    layer.text->AnimateNewText(CMessageBridge::TweenList{}, true);
    const CMessageBridge::TweenList& scene = sceneOut ? layer.tweens.hide : layer.tweens.show;
    if (!scene.empty()) {
      // Runs only when the chosen list has tweens: relayout, then animate with false.
      layer.text->StopInTweensAndRelayout();
      layer.text->AnimateNewText(scene, false);
    }
  }

  // 11
  messages.SwitchTo(m.currentMessageLayer, Placement::kKeep);

  // 12: the layers are made first, then everything done to them.
  display.LayerTagLog() = m.layerTagLog;
  // Pass 0 replays only lyc, anime and video, and pass 1 everything else. Each pass covers every
  // id's log, so each maker tag runs before any other replayed layer tag, whichever log holds it.
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& [id, log] : m.layerTagLog) {
      for (const CScriptBlock& block : log) {
        const bool makes = block.Name() == "lyc" || block.Name() == "anime" || block.Name() == "video";
        if (makes == (pass == 0)) Replay(e, block, ReplayLog::kLayer);
      }
    }
  }

  // 13: no click-wait glyph stays shown.
  const std::shared_ptr<CVelmoraLayer>& root = display.Root();
  // Both the click and page glyph layers are hidden wherever the root finds them. Empty names are
  // skipped.
  for (const auto& [name, glyph] : m.glyphs) {
    for (const std::string* layerName : {&glyph.clickLayer, &glyph.pageLayer}) {
      if (layerName->empty()) continue;
      if (std::shared_ptr<ILayer> object = root->Find(*layerName)) object->SetVisible(false);
    }
  }
  // The stage is flipped unless KeepRestoredOnBackPage(true) set keepBackPage_.
  if (!keepBackPage_) display.Stage().Flip();

  // 14: looping sounds start again.
  SoundTagRecords& soundRecords = sound.Records();
  // Records are restored before the replays, which run with the replay flag set.
  soundRecords.effects = m.effectRecords;
  soundRecords.musicLooping = m.musicLooping;
  soundRecords.music = m.musicRecord;
  // Music replays only when it was looping. Effect records with an empty name, which the sanitiser
  // keeps, are skipped.
  if (m.musicLooping) Replay(e, m.musicRecord, ReplayLog::kMusic);
  for (const auto& [name, block] : m.effectRecords) {
    if (!block.Name().empty()) Replay(e, block, ReplayLog::kEffect);
  }

  // 15
  display.SetReplaying(false);
  sound.SetReplaying(false);
  e.ResumeStatus();
  // ResumeStatus runs first, then the previousStatus kept before the lock is restored.
  e.Caret().previousStatus = previous;
  // Auto mode, command skip and control skip are switched off after every restore, whatever the
  // file held.
  e.SetAutoMode(false, true);
  e.SetCommandSkip(false, true);
  e.SetControlSkip(false);
}

}  // namespace velmora
