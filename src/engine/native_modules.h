// CNativeModules: the shared objects the callnative tag loads from the game
// folder. Each is loaded once and stays loaded while the engine lives.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/native_library.h"

namespace velmora {

class CNativeModules {
 public:
  explicit CNativeModules(int charsetMode) : charsetMode_(charsetMode) {}

  // Calls `const char* method(const char* param)` of the module (a game file
  // name; names that leave the game folder or do not convert cleanly are
  // refused) and returns a copy of its result, which goes back to the
  // module's "Delete" export. Only the module's own exports count. "" when
  // the module does not load, the export is missing, the result is null or
  // the module has no "Delete".
  std::string Call(const std::string& module, const std::string& method, const std::string& param);

  std::size_t LoadedCount() const { return libraries_.size(); }

 private:
  // Null when the module is refused or does not load.
  CNativeLibrary* Load(const std::string& module);

  int charsetMode_;
  std::map<std::string, std::unique_ptr<CNativeLibrary>> libraries_;  // by OS path
};

}  // namespace velmora
