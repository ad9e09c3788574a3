// Registration of the tag handler groups, and the small parameter helpers
// they share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "script/script_block.h"

namespace velmora {

class CVelmora;

// Jumps, calls, conditions, tag, macros, reset.
void RegisterFlowTags(CVelmora& engine);
// wait.
void RegisterWaitTags(CVelmora& engine);
// automode, skip, alreadyread, hide, rclick, avoid, exec.
void RegisterModeTags(CVelmora& engine);
// Window, browser, dialog, native calls, files, save-server transfer and
// the accepted no-ops.
void RegisterSystemTags(CVelmora& engine);
// debug, debugprint, debugreload.
void RegisterDebugTags(CVelmora& engine);
// var.
void RegisterVarTags(CVelmora& engine);
// keyconfig and mouse.
void RegisterInputTags(CVelmora& engine);

// Common texts of tag errors.
inline constexpr char kBadParameter[] = "パラメータが不正です。";
inline constexpr char kMissingParameter[] = "パラメータが不足しているか、間違っています。";
inline constexpr char kPlaceNotFound[] = "指定された場所は見つかりません。";

// A yes/no parameter: the value is anything but exactly "0"; an absent
// parameter counts as yes.
inline bool NotZero(const CScriptBlock& block, const std::string& key) { return block.Param(key) != "0"; }

// Splits at `delimiter`; a backslash makes the next character (a whole
// multi-byte sequence) literal and is dropped. "" gives no fields.
std::vector<std::string> SplitEscaped(std::string_view text, int charsetMode, char delimiter = ',');

// Splits a plain comma list, leaving out empty entries.
std::vector<std::string> SplitList(std::string_view text);

}  // namespace velmora
