// Registration of the tag handler groups, and the small parameter helpers
// they share.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "script/script_block.h"

namespace velmora {

class CVelmora;
class ISurface;

// A tag handler gets a copy of the block that it may change, and `quiet`
// when engine code rather than the script runs the tag.
using TagHandler = void (*)(CVelmora& engine, CScriptBlock& block, bool quiet);
using TagTable = std::unordered_map<std::string, TagHandler>;

// Every tag the engine knows; the engine takes it once, at construction.
TagTable BuildTagTable();
// "\vgoto" and "lua".
void RegisterCoreTags(TagTable& tags);
// Jumps, calls, conditions, tag, macros, reset.
void RegisterFlowTags(TagTable& tags);
// wait.
void RegisterWaitTags(TagTable& tags);
// automode, skip, alreadyread, hide, rclick, avoid, exec.
void RegisterModeTags(TagTable& tags);
// Window, browser, dialog, native calls, files, save-server transfer and
// the accepted no-ops.
void RegisterSystemTags(TagTable& tags);
// debug, debugprint, debugreload.
void RegisterDebugTags(TagTable& tags);
// var.
void RegisterVarTags(TagTable& tags);
// flip, trans, takess, savess.
void RegisterStageTags(TagTable& tags);
// keyconfig and mouse.
void RegisterInputTags(TagTable& tags);
// Music, effects, voices and the sound-finish handlers.
void RegisterSoundTags(TagTable& tags);
// Message text, styles, ruby, links, glyphs and message layers.
void RegisterMessageTags(TagTable& tags);
// var system=get_message_tags; false when `system` names another function.
bool RunMessageVarFunction(CVelmora& engine, const CScriptBlock& block);
// Layer tags, layer events, frame animations, the video-finish handlers.
void RegisterLayerTags(TagTable& tags);
// The handler slots of key pushes, window buttons and state changes.
void RegisterEventTags(TagTable& tags);
// save, load, autosave.
void RegisterSaveTags(TagTable& tags);

// Common texts of tag errors.
inline constexpr char kBadParameter[] = "パラメータが不正です。";
inline constexpr char kMissingParameter[] = "パラメータが不足しているか、間違っています。";
inline constexpr char kPlaceNotFound[] = "指定された場所は見つかりません。";
// A call refused at the call-depth limit, a block refused at the nesting limit.
inline constexpr char kCallTooDeep[] = "呼び出しの入れ子が深すぎます。";
inline constexpr char kBlockNestingTooDeep[] = "タグの入れ子が深すぎます。";

// A yes/no parameter: the value is anything but exactly "0"; an absent
// parameter counts as yes.
inline bool NotZero(const CScriptBlock& block, const std::string& key) { return block.Param(key) != "0"; }

// A handler tag as it is stored: `label` without `file` names a label of
// the script that ran the tag, so the file is filled in.
CScriptBlock HandlerRecord(const CVelmora& engine, const CScriptBlock& block);

// Splits at `delimiter`; a backslash makes the next character (a whole
// multi-byte sequence) literal and is dropped. "" gives no fields.
std::vector<std::string> SplitEscaped(std::string_view text, int charsetMode, char delimiter = ',');

// Writes `picture` as a PNG under the `file` parameter (".png" added when it
// has no extension) in the save folder, and drops a cached image of that
// name; a name outside the save folder or a failed write is logged.
void SavePictureFile(CVelmora& engine, const CScriptBlock& block, ISurface& picture);

// Splits a plain comma list, leaving out empty entries.
std::vector<std::string> SplitList(std::string_view text);

}  // namespace velmora
