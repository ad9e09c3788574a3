// The game state as a save file holds it: every root field of a game-state
// stream in one plain structure, its writing and reading by field id, the
// tag names each replayed log may hold, and the checks a save from outside
// must pass before anything of it runs.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/caret.h"
#include "engine/message_bridge.h"
#include "save/serializer.h"
#include "script/script_block.h"
#include "script/velmora_variables.h"
#include "text/font_property.h"

namespace velmora {

struct GameStateImage {
  explicit GameStateImage(int charsetMode)
      : charsetMode(charsetMode), defaultFont(charsetMode), variables(charsetMode) {}

  int charsetMode;

  bool autoModeAllowed = false;
  bool autoModeOn = false;
  std::map<std::string, std::string> autoModeTies;
  bool skipAllowed = true;
  bool commandSkip = false;
  bool controlSkip = false;
  std::vector<std::string> macroFiles;
  bool readTracking = true;
  CCaret caret;
  std::vector<CCaret> callStack;
  bool rightClickAllowed = false;
  std::string rightClickScript;
  bool rightClickMode = false;
  std::int32_t rightClickDepth = 0;
  std::int32_t autoSaveMode = 0;
  std::int32_t debugMode = 0;
  std::int32_t debugLevel = 0;
  bool stopByClick = true;
  bool stopByStop = true;
  std::vector<std::string> autoModeChannels;
  bool skipUnread = false;
  std::string avoidPicture;
  std::int32_t avoidWindowButton = 0;
  std::string currentMessageLayer;
  std::deque<std::string> messageLayerStack;
  CFontProperty defaultFont;
  // Text animation definitions per message layer: in (13), out (14), show
  // (59, applied after a replay that ended shown), hide (60, after sceout).
  std::map<std::string, CMessageBridge::TweenLists> textTweens;
  bool hideAllowed = false;
  std::set<std::string> hideLayers;
  // Backlog settings (ids 62, 52, 61, 37, 20). Nothing in the engine holds
  // them before the backlog exists: a save writes the values a reset gives
  // and a load reads them here only.
  std::string backlogLayer = "backlog";
  bool backlogWriteDefault = true;
  bool backlogIncludeFont = true;
  bool backlogAllowed = false;
  std::set<std::string> backlogHideLayers;
  std::map<std::string, std::string> backlogCompanions;
  std::map<std::string, CMessageBridge::GlyphSettings> glyphs;
  std::int32_t cursorAutoHide = 0;
  std::map<std::int32_t, CScriptBlock> pushKeys, pushKeysRepeat;
  // automodein ... backlogout, in the order of their ids 40-49.
  std::array<CScriptBlock, 10> modeEvents;
  std::map<std::int32_t, CScriptBlock> windowButtons;
  CScriptBlock anyWindowButton;
  CScriptBlock dirChange;
  // onEnterFrame, onClickWaitIn, onClickWaitOut, onSave, onLoad, onDebugSkipOut.
  std::array<std::string, 6> hooks;
  CMessageBridge::Records messageRecords;
  std::map<std::string, std::vector<CScriptBlock>> layerTagLog;
  std::map<std::string, CScriptBlock> effectRecords;
  bool musicLooping = false;
  CScriptBlock musicRecord;
  // The variable store written and read under id 30: `variables`, or the
  // engine's own store when `variablesTarget` is set.
  CVelmoraVariables variables;
  CVelmoraVariables* variablesTarget = nullptr;
  // Message layers that stand in the layer tree, in name order.
  std::vector<std::string> layeredMessageLayers;
};

// The root fields in writing order, each under its id.
void WriteGameState(CSerializer& s, const GameStateImage& image);
// Reads every root field present; absent ones keep what `image` held.
void ReadGameState(CSerializer& s, GameStateImage& image);

// Which replayed list a tag comes from; each admits its own tag names.
enum class ReplayLog { kMessage, kKinsoku, kIndent, kLayer, kMusic, kEffect };
bool ReplayAllowed(ReplayLog log, const std::string& tagName);

// A record that may run later (an event handler, an inserted block): its
// `handler` names no tag that reaches outside the game or moves the script,
// and its `file`, when present, is a plain relative name.
bool SafeRecord(const CScriptBlock& record, int charsetMode);

// Makes a state read from a file safe to restore. Script positions must name
// relative script files (false, with the reason in `error`, when one does
// not: the file is refused whole); records and logged tags that may not run
// are dropped, each reported through `report`.
bool SanitizeGameState(GameStateImage& image, int charsetMode, std::string& error,
                       const std::function<void(const std::string&)>& report);

// The serializer extension for text animation definitions held as
// CTextTweenInfo values; registered once per process.
void RegisterTweenInfoSerializer();

}  // namespace velmora
