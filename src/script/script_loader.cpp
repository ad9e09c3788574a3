// Loading of one script by name: cache lookup, the ".iet" fallback, compiled
// or text form, the [lua] blocks, and the warnings logged with the name.
#include "script/script_loader.h"

#include "platform/charset.h"
#include "script/compiled_script.h"
#include "script/velmora_parser.h"

namespace velmora {

ScriptBytesResult BuildScript(std::string bytes, int charsetMode, CFileFactory& files,
                              LoadedScript& out, std::vector<std::string>& warnings) {
  // The header check comes first; a damaged compiled file is never retried as text.
  if (IsCompiledScript(bytes)) {
    return ReadCompiledScript(bytes, out.blocks, out.labels) ? ScriptBytesResult::kCompiled
                                                             : ScriptBytesResult::kDamaged;
  }
  CVelmoraParser parser(charsetMode, files);
  parser.SetText(std::move(bytes));
  parser.Parse();
  out.blocks = parser.TakeBlocks();
  out.labels = parser.TakeLabels();
  // Appended, not assigned, so warnings the caller already holds are kept.
  warnings.insert(warnings.end(), parser.Warnings().begin(), parser.Warnings().end());
  return ScriptBytesResult::kParsed;
}

const LoadedScript* LoadedScriptCache::Find(const std::string& name) const {
  auto it = scripts_.find(name);
  return it == scripts_.end() ? nullptr : &it->second;
}

bool LoadedScriptCache::Load(std::string& name, const ScriptLoadContext& context) {
  // A script cached under name + ".iet" rewrites `name`, so the caller's Find uses the key it was
  // cached under.
  if (scripts_.count(name)) return false;
  if (scripts_.count(name + ".iet")) {
    name += ".iet";
    return false;
  }

  std::shared_ptr<CFile> file = context.files.CreateFile();
  if (!file) return true;
  // OpenFile returns true on failure, so the plain name is tried first: a missing "intro" opens
  // "intro.iet", and the script is cached and logged as "intro.iet".
  if (file->OpenFile(name)) {
    if (file->OpenFile(name + ".iet")) return true;
    name += ".iet";
  }
  std::string bytes;
  if (!ReadRemaining(*file, bytes)) {
    file->CloseFile();
    return true;
  }
  file->CloseFile();

  // Logging is skipped when the context has no sink.
  auto log = [&context](int level, const std::string& line) {
    if (context.log) context.log(level, line);
  };

  LoadedScript script;
  std::vector<std::string> warnings;
  if (BuildScript(std::move(bytes), context.charsetMode, context.files, script, warnings) ==
      ScriptBytesResult::kDamaged) {
    log(1, name + Utf8ToEngine(context.charsetMode,
                               ": コンパイル済みスクリプトが壊れているため、読み込めません。"));
    // Nothing is cached, so a later Load reads the file again.
    return true;
  }

  // Lua chunks run in block order at load time, and a Lua error is logged with the block's line
  // but does not fail the load.
  for (CScriptBlock& block : script.blocks) {
    if (block.Name() != "lua") continue;
    std::string error;
    if (context.lua.RunChunk(block.Param("script"), name, error)) {
      log(1, name + "(" + std::to_string(block.Line()) + "): [Lua] " + error);
    }
    // The source is dropped from the cached block because TagLua does nothing when the block
    // executes.
    block.SetParam("script", std::string());
  }

  scripts_[name] = std::move(script);
  // Warnings are logged only after the script is cached, prefixed with the final name.
  for (const std::string& warning : warnings) log(2, name + warning);
  return false;
}

}  // namespace velmora
