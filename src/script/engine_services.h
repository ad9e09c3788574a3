// What the interpreter needs from the subsystems around it, as narrow
// interfaces. Each has a do-nothing implementation so the interpreter runs
// (and is tested) before the subsystem behind it exists.
#pragma once

#include <map>
#include <string>

#include "script/script_block.h"

namespace velmora {

// The Lua host's hooks and filters.
class IScriptHooks {
 public:
  struct Result {
    bool failed = false;  // a Lua error; `error` holds its message
    int value = 0;
    std::string error;
  };
  virtual ~IScriptHooks() = default;
  // A number other than 0 suppresses the tag; the filter may change it.
  virtual Result CallTagFilter(CScriptBlock& block) = 0;
  // 0 performs the event, 1 stops it, 2 stops it and reports it unperformed.
  virtual Result CallEventFilter(const CScriptBlock& record) = 0;
  // A number other than 0 drops the line.
  virtual Result CallLogFilter(const std::string& line) = 0;
  // Calls a global Lua function by name, with an optional table argument.
  virtual Result CallFunction(const std::string& name, const std::map<std::string, std::string>* table) = 0;
};

class CNullScriptHooks final : public IScriptHooks {
 public:
  Result CallTagFilter(CScriptBlock&) override { return {}; }
  Result CallEventFilter(const CScriptBlock&) override { return {}; }
  Result CallLogFilter(const std::string&) override { return {}; }
  Result CallFunction(const std::string&, const std::map<std::string, std::string>*) override { return {}; }
};

// The save manager (save files of the game state, global and system data).
class ISaveManager {
 public:
  virtual ~ISaveManager() = default;
  // Writes the game state under `fileName` when it is not empty, then the
  // global and system files when `saveGlobals` is set or a global changed.
  virtual void Save(bool withBacklog, bool saveGlobals, const std::string& fileName) = 0;
  // Reads a save file. True on FAILURE.
  virtual bool Load(bool saveGlobalsFirst, const std::string& fileName) = 0;
  // Reads the global and system files at the first start.
  virtual void LoadGlobalAndSystem() = 0;
};

class CNullSaveManager final : public ISaveManager {
 public:
  void Save(bool, bool, const std::string&) override {}
  bool Load(bool, const std::string&) override { return true; }
  void LoadGlobalAndSystem() override {}
};

// Where log lines go in debug mode 1 (the console) and 2 (the debugger link).
class ILogOutput {
 public:
  virtual ~ILogOutput() = default;
  // One line in the engine encoding, without the newline.
  virtual void WriteConsole(const std::string& line) = 0;
};

// Standard output, converted to UTF-8.
class CStdoutLogOutput final : public ILogOutput {
 public:
  explicit CStdoutLogOutput(int charsetMode) : charsetMode_(charsetMode) {}
  void WriteConsole(const std::string& line) override;

 private:
  int charsetMode_;
};

// The debugger link (debug mode 2 sends the collected log text to it).
class IDebugLink {
 public:
  virtual ~IDebugLink() = default;
  virtual void SendLog(const std::string& text) = 0;
  // Serves the link and the debug server once per frame.
  virtual void Poll() = 0;
};

class CNullDebugLink final : public IDebugLink {
 public:
  void SendLog(const std::string&) override {}
  void Poll() override {}
};

}  // namespace velmora
