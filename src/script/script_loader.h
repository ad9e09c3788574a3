// Script loading: file bytes to blocks and labels (compiled form or parsed
// text), the [lua] blocks run at load, and LoadedScriptCache, which keeps
// every loaded file for the engine's lifetime.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/file.h"
#include "script/lua_host.h"
#include "script/script_block.h"

namespace velmora {

struct LoadedScript {
  ScriptBlockList blocks;
  LabelTable labels;
};

// Receives finished log lines (engine encoding, no newline) with their level:
// 1 error, 2 warning.
using ScriptLogSink = std::function<void(int level, const std::string& line)>;

// What a load needs from the engine. `files` opens scripts and tag.ini (the
// engine passes its pack-aware factory).
struct ScriptLoadContext {
  CFileFactory& files;
  ILuaHost& lua;
  ScriptLogSink log;
  int charsetMode;
};

enum class ScriptBytesResult { kParsed, kCompiled, kDamaged };

// Turns the bytes of a script file into blocks and labels: the compiled form
// when the header says so, else the text parsed in `charsetMode` with tag.ini
// from `files`. Parser warnings ("(line): message") go to `warnings`.
// Nothing is run and nothing is logged.
ScriptBytesResult BuildScript(std::string bytes, int charsetMode, CFileFactory& files,
                              LoadedScript& out, std::vector<std::string>& warnings);

class LoadedScriptCache {
 public:
  // Loads `name` (or name + ".iet", which `name` then becomes) unless it is
  // cached. True on FAILURE: no such file, or a damaged compiled file.
  bool Load(std::string& name, const ScriptLoadContext& context);

  // Null when the script has not been loaded. Entries stay at their address
  // until Clear.
  const LoadedScript* Find(const std::string& name) const;
  // Forgets every script (the debug reload).
  void Clear() { scripts_.clear(); }
  std::size_t Size() const { return scripts_.size(); }

 private:
  std::unordered_map<std::string, LoadedScript> scripts_;
};

}  // namespace velmora
