// Root fields of a game-state stream by id, the per-log lists of tags a load
// may replay, and the sanitising of a state read from outside.
#include "engine/save_state.h"

#include <any>
#include <mutex>
#include <optional>
#include <unordered_set>

#include "engine/save_data.h"
#include "platform/filesystem.h"
#include "text/text_tween_info.h"

namespace velmora {

namespace {

// ---------------------------------------------------------------- helpers

void WriteStrings(CSerializer& s, const auto& strings, std::uint32_t id) {
  // A count under `id`, then the strings with no ids. This serves both the vectors and the sets of
  // GameStateImage.
  s.WriteCount(strings.size(), id);
  for (const std::string& text : strings) s.WriteString(text);
}

template <class Container>
void ReadStrings(CSerializer& s, Container& out, std::uint32_t id) {
  // When SeekField returns true nothing is read and `out` keeps what it held, which during a
  // restore is the cleared engine's value.
  if (s.SeekField(id)) return;
  out.clear();
  std::size_t n = s.ReadCount();
  for (std::size_t i = 0; i < n; ++i) {
    std::string text;
    s.ReadString(text);
    // Inserting at end() fits both vector and set, and a set drops duplicates.
    out.insert(out.end(), std::move(text));
  }
}

template <class Key>
void WriteKey(CSerializer& s, const Key& key) {
  // String keys are written as strings and every other key type as an integer.
  if constexpr (std::is_same_v<Key, std::string>) {
    s.WriteString(key);
  } else {
    s.WriteInt(key);
  }
}

template <class Key>
void ReadKey(CSerializer& s, Key& key) {
  if constexpr (std::is_same_v<Key, std::string>) {
    s.ReadString(key);
  } else {
    s.ReadInt(key);
  }
}

// A map whose values are objects or lists, each written by `write`.
template <class Map, class Write>
void WriteMap(CSerializer& s, const Map& map, std::uint32_t id, Write write) {
  // Only the count carries the id. Keys and values follow without ids, in map order.
  s.WriteCount(map.size(), id);
  for (const auto& [key, value] : map) {
    WriteKey(s, key);
    write(value);
  }
}

template <class Map, class Read>
void ReadMap(CSerializer& s, Map& map, std::uint32_t id, Read read) {
  // The map is cleared only when the field is present, and a key read twice keeps the later value.
  if (s.SeekField(id)) return;
  map.clear();
  std::size_t n = s.ReadCount();
  for (std::size_t i = 0; i < n; ++i) {
    typename Map::key_type key{};
    ReadKey(s, key);
    typename Map::mapped_type value{};
    read(value);
    map[std::move(key)] = std::move(value);
  }
}

// A counted list of objects; `make` gives each a fresh object to read into.
template <class List>
void WriteObjects(CSerializer& s, const List& list, std::uint32_t id = 0) {
  // An id of 0 is used for a list nested inside another field.
  s.WriteCount(list.size(), id);
  for (const auto& object : list) s.WriteObject(object);
}

template <class List, class Make>
void ReadObjects(CSerializer& s, List& list, Make make) {
  // Appends without clearing, so a caller that reuses a list clears it first, as the call-stack
  // read does.
  std::size_t n = s.ReadCount();
  for (std::size_t i = 0; i < n; ++i) {
    auto object = make();
    s.ReadObject(object);
    list.push_back(std::move(object));
  }
}

template <class Map>
void WriteBlockMap(CSerializer& s, const Map& map, std::uint32_t id) {
  WriteMap(s, map, id, [&s](const CScriptBlock& b) { s.WriteObject(b); });
}

template <class Map>
void ReadBlockMap(CSerializer& s, Map& map, std::uint32_t id) {
  ReadMap(s, map, id, [&s](CScriptBlock& b) { s.ReadObject(b); });
}

void WriteBlockLists(CSerializer& s, const std::map<std::string, std::vector<CScriptBlock>>& logs,
                     std::uint32_t id) {
  WriteMap(s, logs, id, [&s](const std::vector<CScriptBlock>& list) { WriteObjects(s, list); });
}

void ReadBlockLists(CSerializer& s, std::map<std::string, std::vector<CScriptBlock>>& logs, std::uint32_t id) {
  // Each log is read into a fresh value, so its entries come only from the file.
  ReadMap(s, logs, id, [&s](std::vector<CScriptBlock>& list) {
    ReadObjects(s, list, [] { return CScriptBlock(); });
  });
}

void WriteBlock(CSerializer& s, const CScriptBlock& b, std::uint32_t id) { s.WriteObject(b, id); }
void ReadBlock(CSerializer& s, CScriptBlock& b, std::uint32_t id) {
  CScriptBlock read;
  // The target changes only when the object reads, so an absent field keeps the captured value.
  if (s.ReadObject(read, id)) b = std::move(read);
}

// Ids of GameStateImage::hooks, in its order.
constexpr std::uint32_t kHookIds[] = {34, 38, 50, 69, 70, 80};

// An object without fields.
class CEmptyRecord final : public ISerializable {
 public:
  // Written under field 65 only so that the reader stays in step. It carries no data.
  void Serialize(CSerializer&) const override {}
  void Deserialize(CSerializer&) override {}
};

// A layer name with its set flag: the auto-mode tie of a message layer, the
// backlog companion of a message layer.
class CTieRecord final : public ISerializable {
 public:
  std::string layer;
  void Serialize(CSerializer& s) const override {
    // The flag is always written true. A false flag read back clears the layer name whatever
    // string followed it.
    s.WriteBool(true);
    s.WriteString(layer);
  }
  void Deserialize(CSerializer& s) override {
    bool set = false;
    s.ReadBool(set);
    s.ReadString(layer);
    if (!set) layer.clear();
  }
};

void WriteTieMap(CSerializer& s, const std::map<std::string, std::string>& ties, std::uint32_t id) {
  WriteMap(s, ties, id, [&s](const std::string& layer) {
    CTieRecord tie;
    tie.layer = layer;
    s.WriteObject(tie);
  });
}

void ReadTieMap(CSerializer& s, std::map<std::string, std::string>& ties, std::uint32_t id) {
  ReadMap(s, ties, id, [&s](std::string& layer) {
    CTieRecord tie;
    s.ReadObject(tie);
    layer = std::move(tie.layer);
  });
}

class CGlyphRecord final : public ISerializable {
 public:
  CMessageBridge::GlyphSettings g;
  // Neither side uses ids, so the field order here must be kept the same in Deserialize.
  void Serialize(CSerializer& s) const override {
    s.WriteBool(g.clickSet);
    s.WriteString(g.clickLayer);
    s.WriteFloat(g.clickLeft);
    s.WriteFloat(g.clickTop);
    s.WriteBool(g.pageSet);
    s.WriteString(g.pageLayer);
    s.WriteFloat(g.pageLeft);
    s.WriteFloat(g.pageTop);
    s.WriteBool(g.homing);
  }
  void Deserialize(CSerializer& s) override {
    s.ReadBool(g.clickSet);
    s.ReadString(g.clickLayer);
    s.ReadFloat(g.clickLeft);
    s.ReadFloat(g.clickTop);
    s.ReadBool(g.pageSet);
    s.ReadString(g.pageLayer);
    s.ReadFloat(g.pageLeft);
    s.ReadFloat(g.pageTop);
    s.ReadBool(g.homing);
  }
};

using TweenList = CMessageBridge::TweenList;
using TweenMember = TweenList CMessageBridge::TweenLists::*;

void WriteTweenLists(CSerializer& s, const std::map<std::string, CMessageBridge::TweenLists>& lists,
                     TweenMember member, std::uint32_t id) {
  // One root field per member. The in, out, show and hide fields each list every layer in the map
  // with a count, then the values through the tween extension.
  WriteMap(s, lists, id, [&s, member](const CMessageBridge::TweenLists& all) {
    const TweenList& list = all.*member;
    s.WriteCount(list.size());
    for (const CTextTweenInfo& info : list) s.WriteHeld(std::any(info));
  });
}

void ReadTweenLists(CSerializer& s, std::map<std::string, CMessageBridge::TweenLists>& lists, TweenMember member,
                    std::uint32_t id) {
  if (s.SeekField(id)) return;
  // Only this member is cleared on each layer, so the four reads together rebuild all four lists.
  for (auto& [name, all] : lists) (all.*member).clear();
  std::size_t n = s.ReadCount();
  for (std::size_t i = 0; i < n; ++i) {
    std::string name;
    s.ReadString(name);
    TweenList& list = lists[name].*member;
    std::size_t count = s.ReadCount();
    for (std::size_t j = 0; j < count; ++j) {
      std::any held;
      s.ReadHeld(held);
      // A held value that did not come back as CTextTweenInfo is dropped.
      if (const CTextTweenInfo* info = std::any_cast<CTextTweenInfo>(&held)) list.push_back(*info);
    }
  }
}

// ---------------------------------------------------------------- replay lists

const std::unordered_set<std::string>& AllowedNames(ReplayLog log) {
  // Built once, on first use. The message list includes scein and sceout, which ApplyGameState
  // handles itself and never replays.
  static const std::unordered_set<std::string> kMessage = {
      "print", "rt", "scein", "sceout", "fontinit", "font", "/font", "prohibit", "indent", "wordparts",
      "ruby", "/ruby", "link", "/link", "linkreset", "linkenable", "linkdisable"};
  static const std::unordered_set<std::string> kKinsoku = {"prohibit"};
  static const std::unordered_set<std::string> kIndent = {"indent", "wordparts"};
  static const std::unordered_set<std::string> kLayer = {
      "lyc", "lyprop", "lyevent", "lyedit", "anime", "video", "lytween",
      "setonclick", "setonrollover", "setonrollout", "setondragin", "setondrag", "setondragout",
      "delonclick", "delonrollover", "delonrollout", "delondragin", "delondrag", "delondragout",
      "setonvideofinish", "delonvideofinish"};
  static const std::unordered_set<std::string> kMusic = {"splay", "sfadein", "sxfade"};
  static const std::unordered_set<std::string> kEffect = {"seplay", "sefadein"};
  switch (log) {
    case ReplayLog::kMessage: return kMessage;
    case ReplayLog::kKinsoku: return kKinsoku;
    case ReplayLog::kIndent: return kIndent;
    case ReplayLog::kLayer: return kLayer;
    case ReplayLog::kMusic: return kMusic;
    case ReplayLog::kEffect: return kEffect;
  }
  // A value outside the enum falls back to the message list.
  return kMessage;
}

// Tags a record from a file must never run: they reach outside the game,
// write files, or move the script somewhere the record does not say.
bool Forbidden(const std::string& name) {
  static const std::unordered_set<std::string> kForbidden = {
      "callnative", "openbrowser", "file", "unison", "exec", "lua", "calllua", "debug", "debugreload",
      "jump", "call", "return", "exit", "reset", "tag", "if", "elseif", "loop", "macroadd", "macrodel",
      "save", "load", "lysave", "savess", "httpget", "httppost", kGotoTag};
  return kForbidden.count(name) != 0;
}

// A position reloads running, at a click wait or stopped: any other state
// belonged to something (a tween, a transition, a dialog) that a load does
// not bring back, and the lock of a load must never be restored.
void SettleStatus(CCaret& caret) {
  auto settle = [](std::int32_t& status) {
    // Only click wait, stopped and waiting are kept; for example, a status left by a tween becomes
    // running.
    if (status != kStatusClickWait && status != kStatusStopped && status != kStatusWaiting) {
      status = kStatusRunning;
    }
  };
  settle(caret.status);
  settle(caret.previousStatus);
  // Waiting with no wait flag set also becomes running.
  if (caret.status == kStatusWaiting && !caret.AnyWaitFlag()) caret.status = kStatusRunning;
}

bool SafePosition(const CCaret& caret, int charsetMode) {
  // An empty file is the empty position of an event handler.
  return caret.file.empty() || IsSafeRelativeName(caret.file, charsetMode);
}

}  // namespace

bool CSaveData::CTweenInfoSerializer::Write(CSerializer& s, const std::any& value) {
  // Any other held type is declined with false.
  const CTextTweenInfo* info = std::any_cast<CTextTweenInfo>(&value);
  if (!info) return false;
  info->Serialize(s);
  return true;
}

bool CSaveData::CTweenInfoSerializer::Read(CSerializer& s, std::any& value) {
  CTextTweenInfo info;
  // Reading always succeeds and leaves a CTextTweenInfo in the any.
  info.Deserialize(s);
  value = info;
  return true;
}

void RegisterTweenInfoSerializer() {
  // call_once makes repeated or concurrent calls register the extension one time.
  static std::once_flag once;
  std::call_once(once,
                 [] { RegisterSerializerExtension(std::make_shared<CSaveData::CTweenInfoSerializer>()); });
}

bool ReplayAllowed(ReplayLog log, const std::string& tagName) { return AllowedNames(log).count(tagName) != 0; }

bool SafeRecord(const CScriptBlock& record, int charsetMode) {
  // A record fails on a forbidden name, on a forbidden name in its handler parameter, or on a
  // non-empty file parameter that is not a safe relative name. An empty file parameter passes.
  if (Forbidden(record.Name())) return false;
  if (record.HasParam("handler") && Forbidden(record.Param("handler"))) return false;
  if (record.HasParam("file") && !record.Param("file").empty() &&
      !IsSafeRelativeName(record.Param("file"), charsetMode)) {
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- writing

void WriteGameState(CSerializer& s, const GameStateImage& m) {
  // Every root field carries an id. ReadGameState reads the same ids in the same order, so the two
  // functions must change together.
  s.WriteBool(m.autoModeAllowed, 1);
  s.WriteBool(m.autoModeOn, 72);
  WriteTieMap(s, m.autoModeTies, 19);
  s.WriteBool(m.skipAllowed, 2);
  s.WriteBool(m.commandSkip, 73);
  s.WriteBool(m.controlSkip, 74);
  WriteStrings(s, m.macroFiles, 36);
  s.WriteBool(m.readTracking, 71);
  s.WriteObject(m.caret, 3);
  WriteObjects(s, m.callStack, 4);
  s.WriteBool(m.rightClickAllowed, 6);
  s.WriteString(m.rightClickScript, 51);
  s.WriteBool(m.rightClickMode, 7);
  s.WriteInt(m.rightClickDepth, 8);
  s.WriteInt(m.autoSaveMode, 5);
  s.WriteInt(m.debugMode, 9);
  s.WriteInt(m.debugLevel, 39);
  s.WriteBool(m.stopByClick, 57);
  s.WriteBool(m.stopByStop, 58);
  WriteStrings(s, m.autoModeChannels, 35);
  s.WriteBool(m.skipUnread, 68);
  s.WriteString(m.avoidPicture, 81);
  s.WriteInt(m.avoidWindowButton, 82);
  s.WriteString(m.currentMessageLayer, 11);
  WriteStrings(s, m.messageLayerStack, 12);
  s.WriteObject(m.defaultFont, 63);
  WriteTweenLists(s, m.textTweens, &CMessageBridge::TweenLists::in, 13);
  WriteTweenLists(s, m.textTweens, &CMessageBridge::TweenLists::out, 14);
  WriteTweenLists(s, m.textTweens, &CMessageBridge::TweenLists::show, 59);
  WriteTweenLists(s, m.textTweens, &CMessageBridge::TweenLists::hide, 60);
  s.WriteBool(m.hideAllowed, 15);
  WriteStrings(s, m.hideLayers, 16);
  s.WriteString(m.backlogLayer, 62);
  s.WriteBool(m.backlogWriteDefault, 52);
  s.WriteBool(m.backlogIncludeFont, 61);
  s.WriteBool(m.backlogAllowed, 17);
  WriteStrings(s, m.backlogHideLayers, 37);
  WriteTieMap(s, m.backlogCompanions, 20);
  WriteMap(s, m.glyphs, 18, [&s](const CMessageBridge::GlyphSettings& g) {
    CGlyphRecord record;
    record.g = g;
    s.WriteObject(record);
  });
  s.WriteInt(m.cursorAutoHide, 79);
  WriteBlockMap(s, m.pushKeys, 56);
  WriteBlockMap(s, m.pushKeysRepeat, 78);
  for (std::size_t i = 0; i < m.modeEvents.size(); ++i) {
    // Mode events take ids 40 to 49 by their position in the array.
    WriteBlock(s, m.modeEvents[i], 40 + static_cast<std::uint32_t>(i));
  }
  WriteBlockMap(s, m.windowButtons, 83);
  WriteBlock(s, m.anyWindowButton, 77);
  WriteBlock(s, m.dirChange, 33);
  // Hooks take the ids of kHookIds by position.
  for (std::size_t i = 0; i < m.hooks.size(); ++i) s.WriteString(m.hooks[i], kHookIds[i]);
  const CMessageBridge::Records& r = m.messageRecords;
  WriteBlockLists(s, r.tagLog, 24);
  WriteMap(s, r.fontStacks, 25,
           [&s](const std::vector<CFontProperty>& stack) { WriteObjects(s, stack); });
  WriteBlockMap(s, r.kinsoku, 66);
  WriteBlockMap(s, r.pendingKinsoku, 67);
  WriteBlockMap(s, r.indent, 75);
  WriteBlockMap(s, r.pendingIndent, 76);
  WriteBlockLists(s, m.layerTagLog, 26);
  WriteBlockMap(s, m.effectRecords, 53);
  s.WriteBool(m.musicLooping, 28);
  // The music record is written only while looping, and the reader reads it only when the looping
  // flag it read is true.
  if (m.musicLooping) WriteBlock(s, m.musicRecord, 29);
  // The display root's state: the layers under it are rebuilt from the
  // logs, so it holds no field of its own.
  s.WriteObject(CEmptyRecord(), 65);
  // The engine's variables when a target is set, otherwise the image's own copy.
  s.WriteObject(m.variablesTarget ? *m.variablesTarget : m.variables, 30);
  WriteStrings(s, m.layeredMessageLayers, 64);
}

// ---------------------------------------------------------------- reading

void ReadGameState(CSerializer& s, GameStateImage& m) {
  s.ReadBool(m.autoModeAllowed, 1);
  s.ReadBool(m.autoModeOn, 72);
  ReadTieMap(s, m.autoModeTies, 19);
  s.ReadBool(m.skipAllowed, 2);
  s.ReadBool(m.commandSkip, 73);
  s.ReadBool(m.controlSkip, 74);
  ReadStrings(s, m.macroFiles, 36);
  s.ReadBool(m.readTracking, 71);
  {
    CCaret caret;
    // Read into a fresh caret, so a missing or unreadable field leaves the captured one.
    if (s.ReadObject(caret, 3)) m.caret = std::move(caret);
  }
  // The stack is replaced only when field 4 is present.
  if (!s.SeekField(4)) {
    m.callStack.clear();
    ReadObjects(s, m.callStack, [] { return CCaret(); });
  }
  s.ReadBool(m.rightClickAllowed, 6);
  s.ReadString(m.rightClickScript, 51);
  s.ReadBool(m.rightClickMode, 7);
  s.ReadInt(m.rightClickDepth, 8);
  s.ReadInt(m.autoSaveMode, 5);
  s.ReadInt(m.debugMode, 9);
  s.ReadInt(m.debugLevel, 39);
  s.ReadBool(m.stopByClick, 57);
  s.ReadBool(m.stopByStop, 58);
  ReadStrings(s, m.autoModeChannels, 35);
  s.ReadBool(m.skipUnread, 68);
  s.ReadString(m.avoidPicture, 81);
  s.ReadInt(m.avoidWindowButton, 82);
  s.ReadString(m.currentMessageLayer, 11);
  ReadStrings(s, m.messageLayerStack, 12);
  s.ReadObject(m.defaultFont, 63);
  ReadTweenLists(s, m.textTweens, &CMessageBridge::TweenLists::in, 13);
  ReadTweenLists(s, m.textTweens, &CMessageBridge::TweenLists::out, 14);
  ReadTweenLists(s, m.textTweens, &CMessageBridge::TweenLists::show, 59);
  ReadTweenLists(s, m.textTweens, &CMessageBridge::TweenLists::hide, 60);
  s.ReadBool(m.hideAllowed, 15);
  ReadStrings(s, m.hideLayers, 16);
  s.ReadString(m.backlogLayer, 62);
  s.ReadBool(m.backlogWriteDefault, 52);
  s.ReadBool(m.backlogIncludeFont, 61);
  s.ReadBool(m.backlogAllowed, 17);
  ReadStrings(s, m.backlogHideLayers, 37);
  ReadTieMap(s, m.backlogCompanions, 20);
  ReadMap(s, m.glyphs, 18, [&s](CMessageBridge::GlyphSettings& g) {
    CGlyphRecord record;
    s.ReadObject(record);
    g = std::move(record.g);
  });
  s.ReadInt(m.cursorAutoHide, 79);
  ReadBlockMap(s, m.pushKeys, 56);
  ReadBlockMap(s, m.pushKeysRepeat, 78);
  for (std::size_t i = 0; i < m.modeEvents.size(); ++i) {
    ReadBlock(s, m.modeEvents[i], 40 + static_cast<std::uint32_t>(i));
  }
  ReadBlockMap(s, m.windowButtons, 83);
  ReadBlock(s, m.anyWindowButton, 77);
  ReadBlock(s, m.dirChange, 33);
  for (std::size_t i = 0; i < m.hooks.size(); ++i) s.ReadString(m.hooks[i], kHookIds[i]);
  CMessageBridge::Records& r = m.messageRecords;
  ReadBlockLists(s, r.tagLog, 24);
  // Each font property is built with the image's charset mode before it reads.
  ReadMap(s, r.fontStacks, 25, [&s, mode = m.charsetMode](std::vector<CFontProperty>& stack) {
    ReadObjects(s, stack, [mode] { return CFontProperty(mode); });
  });
  ReadBlockMap(s, r.kinsoku, 66);
  ReadBlockMap(s, r.pendingKinsoku, 67);
  ReadBlockMap(s, r.indent, 75);
  ReadBlockMap(s, r.pendingIndent, 76);
  ReadBlockLists(s, m.layerTagLog, 26);
  ReadBlockMap(s, m.effectRecords, 53);
  s.ReadBool(m.musicLooping, 28);
  if (m.musicLooping) ReadBlock(s, m.musicRecord, 29);
  // Entered and left so that the objects after it stay in step.
  {
    CEmptyRecord root;
    s.ReadObject(root, 65);
  }
  // Reads into the target when one is set, otherwise into the image's copy.
  s.ReadObject(m.variablesTarget ? *m.variablesTarget : m.variables, 30);
  ReadStrings(s, m.layeredMessageLayers, 64);
}

// ---------------------------------------------------------------- sanitising

bool SanitizeGameState(GameStateImage& m, int charsetMode, std::string& error,
                       const std::function<void(const std::string&)>& report) {
  // True, and reported, for a record that may not stay: unsafe, or not a
  // tag that `log`'s replay may run.
  auto drop = [&](const CScriptBlock& b, std::optional<ReplayLog> log = std::nullopt) {
    // A record stays only when its name is in `log`'s list (any name when no log is given) and
    // SafeRecord passes. Every drop is reported with the tag form.
    if ((!log || ReplayAllowed(*log, b.Name())) && SafeRecord(b, charsetMode)) return false;
    report(b.TagForm());
    return true;
  };
  // Blocks that run on their own later: inserted blocks and event records.
  auto keepSafe = [&](CScriptBlock& record) {
    // An unsafe event record becomes an empty block rather than being removed, since these are
    // fixed slots. Empty records are not checked.
    if (!record.Name().empty() && drop(record)) record = CScriptBlock();
  };
  auto filterQueue = [&](CCaret& caret) {
    // Inserted blocks are checked for safety only, not against a replay list.
    std::erase_if(caret.insertQueue, [&](const CScriptBlock& b) { return drop(b); });
  };
  filterQueue(m.caret);
  for (CCaret& frame : m.callStack) filterQueue(frame);
  // Settled after the queues are filtered, on the caret and on every frame.
  SettleStatus(m.caret);
  for (CCaret& frame : m.callStack) SettleStatus(frame);
  for (CScriptBlock& record : m.modeEvents) keepSafe(record);
  keepSafe(m.anyWindowButton);
  keepSafe(m.dirChange);
  // A keyed record whose block is unsafe is erased together with its key.
  for (auto* map : {&m.pushKeys, &m.pushKeysRepeat, &m.windowButtons}) {
    std::erase_if(*map, [&](const auto& entry) { return drop(entry.second); });
  }

  // Logs hold only the tags their replay may run.
  auto filterLog = [&](std::vector<CScriptBlock>& list, ReplayLog log) {
    std::erase_if(list, [&](const CScriptBlock& b) { return drop(b, log); });
  };
  auto filterRecords = [&](std::map<std::string, CScriptBlock>& records, ReplayLog log, bool keepEmpty) {
    std::erase_if(records, [&](const auto& entry) {
      // With keepEmpty, an empty-named record stays. Only the effect records use this.
      return !(keepEmpty && entry.second.Name().empty()) && drop(entry.second, log);
    });
  };
  CMessageBridge::Records& r = m.messageRecords;
  for (auto& [name, list] : r.tagLog) filterLog(list, ReplayLog::kMessage);
  for (auto& [name, list] : m.layerTagLog) filterLog(list, ReplayLog::kLayer);
  filterRecords(r.kinsoku, ReplayLog::kKinsoku, false);
  filterRecords(r.pendingKinsoku, ReplayLog::kKinsoku, false);
  filterRecords(r.indent, ReplayLog::kIndent, false);
  filterRecords(r.pendingIndent, ReplayLog::kIndent, false);
  filterRecords(m.effectRecords, ReplayLog::kEffect, true);
  // A music record that is unsafe or not on the music list turns looping off, so ApplyGameState
  // never replays it.
  if (m.musicLooping && drop(m.musicRecord, ReplayLog::kMusic)) {
    m.musicLooping = false;
    m.musicRecord = CScriptBlock();
  }

  // For a position outside the game, sets `error` to name its file and returns false.
  auto position = [&](const CCaret& caret) {
    if (SafePosition(caret, charsetMode)) return true;
    error = "script position outside the game: " + caret.file;
    return false;
  };
  // Checked after the filters, so that a refused state is filtered all the
  // same.
  if (!position(m.caret)) return false;
  // The first bad frame ends the check.
  for (const CCaret& frame : m.callStack) {
    if (!position(frame)) return false;
  }
  // An empty right-click script passes; any other must be a safe relative name.
  if (!m.rightClickScript.empty() && !IsSafeRelativeName(m.rightClickScript, charsetMode)) {
    error = "right-click script outside the game: " + m.rightClickScript;
    return false;
  }
  // The first macro file that is not a safe relative name refuses the whole state.
  for (const std::string& file : m.macroFiles) {
    if (!IsSafeRelativeName(file, charsetMode)) {
      error = "macro file outside the game: " + file;
      return false;
    }
  }

  // Reached only once the caret, every frame, the right-click script and every macro file have
  // passed.
  return true;
}

}  // namespace velmora
