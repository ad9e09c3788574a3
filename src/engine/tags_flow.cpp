// Flow-control tags: jumps, calls and returns, the halts, the text stops,
// the condition blocks the parser resolves, tags given as text, the macro
// file list and the reset of the whole game.
#include "host/ini.h"
#include "platform/charset.h"
#include "engine/tags.h"
#include "engine/velmora.h"

namespace velmora {

std::vector<std::string> SplitEscaped(std::string_view text, int charsetMode, char delimiter) {
  std::vector<std::string> fields;
  if (text.empty()) return fields;
  std::string field;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      std::size_t next = NextChar(charsetMode, text, i + 1);
      field.append(text.substr(i + 1, next - i - 1));
      i = next;
    } else if (text[i] == delimiter) {
      fields.push_back(std::move(field));
      field.clear();
      ++i;
    } else {
      std::size_t next = NextChar(charsetMode, text, i);
      field.append(text.substr(i, next - i));
      i = next;
    }
  }
  fields.push_back(std::move(field));
  return fields;
}

std::vector<std::string> SplitList(std::string_view text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    if (comma > start) items.emplace_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return items;
}

namespace {

void TagJump(CVelmora& engine, CScriptBlock& block, bool) {
  if (engine.Jump(block.Param("file"), block.Param("label"))) engine.LogTagError(1, block, kPlaceNotFound);
}

void TagCall(CVelmora& engine, CScriptBlock& block, bool) {
  if (engine.CallStackFull()) {
    engine.LogTagError(1, block, kCallTooDeep);
  } else if (engine.Call(block.Param("file"), block.Param("label"))) {
    engine.LogTagError(1, block, kPlaceNotFound);
  }
}

void TagReturn(CVelmora& engine, CScriptBlock&, bool) {
  if (!engine.Return()) engine.SetStatus(kStatusHalted);
}

void TagExit(CVelmora& engine, CScriptBlock&, bool) { engine.SetStatus(kStatusHalted); }

// While skipping the new text stands complete at once.
void AnimateNewText(CVelmora& engine) { engine.GetServices().messages->AnimateNewText(engine.IsSkipping()); }

void TagStop(CVelmora& engine, CScriptBlock&, bool) {
  AnimateNewText(engine);
  engine.SetStatus(kStatusStopped);
  if (engine.Modes().stopByStop) engine.SetAutoMode(false, true);
}

void TagClickWait(CVelmora& engine, CScriptBlock&, bool) {
  AnimateNewText(engine);
  engine.SetStatus(kStatusClickWait);
}

// if, elseif and loop: a false condition goes to the block the parser named.
void TagCondition(CVelmora& engine, CScriptBlock& block, bool) {
  if (Atoi32(block.Param("estimate")) != 0) return;
  CCaret& caret = engine.Caret();
  if (block.HasParam(kIndexParam)) {
    caret.index = Atoi32(block.Param(kIndexParam));
    return;
  }
  // A block left open in the source has no target: its body runs to the
  // end of the file, so skipping it means going there (index 0 would start
  // the file over and, with the same condition, never leave the frame).
  if (const LoadedScript* script = engine.FindScript(caret.file)) {
    caret.index = static_cast<std::int32_t>(script->blocks.size());
  }
}

void TagTag(CVelmora& engine, CScriptBlock& block, bool quiet) {
  std::vector<std::string> fields = SplitEscaped(block.Param("data"), engine.CharsetMode());
  if (fields.empty() || fields.size() % 2 == 0) {
    engine.LogTagError(1, block, kBadParameter);
    return;
  }
  CScriptBlock built(std::move(fields[0]), {}, block.Line());
  for (std::size_t i = 1; i + 1 < fields.size(); i += 2) built.SetParam(fields[i], std::move(fields[i + 1]));
  engine.ExecuteBlock(std::move(built), quiet);
}

void TagMacroAdd(CVelmora& engine, CScriptBlock& block, bool) {
  const std::string& file = block.Param("file");
  if (file.empty()) {
    engine.LogTagError(1, block, kMissingParameter);
    return;
  }
  std::vector<std::string>& files = engine.MacroFiles();
  for (const std::string& entry : files) {
    if (entry == file) return;
  }
  files.push_back(file);
}

void TagMacroDel(CVelmora& engine, CScriptBlock& block, bool) {
  std::vector<std::string>& files = engine.MacroFiles();
  for (auto it = files.begin(); it != files.end(); ++it) {
    if (*it == block.Param("file")) {
      files.erase(it);
      return;
    }
  }
}

void TagReset(CVelmora& engine, CScriptBlock& block, bool) {
  engine.GetServices().save->Save(false, true, "");
  bool failed = engine.Start();
  // The calls are gone with the call stack, and so are their scopes.
  CVelmoraVariables& variables = engine.Variables();
  while (variables.ScopeDepth() != 0) variables.PopScope();
  variables.ClearGame();
  if (failed) engine.LogTagError(1, block, kPlaceNotFound);
}

}  // namespace

void RegisterFlowTags(TagTable& tags) {
  tags["jump"] = TagJump;
  tags["call"] = TagCall;
  tags["return"] = TagReturn;
  tags["exit"] = TagExit;
  tags["stop"] = TagStop;
  tags["@"] = TagClickWait;
  tags["if"] = TagCondition;
  tags["elseif"] = TagCondition;
  tags["loop"] = TagCondition;
  tags["tag"] = TagTag;
  tags["macroadd"] = TagMacroAdd;
  tags["macrodel"] = TagMacroDel;
  tags["reset"] = TagReset;
}

}  // namespace velmora
