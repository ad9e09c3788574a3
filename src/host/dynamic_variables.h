// CDynamicVariables: the process-wide configuration store (ini.* settings,
// command-line arguments and the data paths), typed by value.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>

namespace velmora {

using StringMap = std::map<std::string, std::string>;

class CDynamicVariables {
 public:
  using Value = std::variant<bool, int, std::string, StringMap>;

  // Made on first use; DestroyInstance ends it (at exit, or between tests).
  static CDynamicVariables& Instance();
  static void DestroyInstance();

  // Absent names (or values of another type) read false, 0, "" and {}.
  bool GetBool(const std::string& name) const;
  int GetInt(const std::string& name) const;
  std::string GetString(const std::string& name) const;
  StringMap GetMap(const std::string& name) const;
  bool Has(const std::string& name) const { return values_.count(name) != 0; }

  void SetBool(const std::string& name, bool v) { values_[name] = v; }
  void SetInt(const std::string& name, int v) { values_[name] = v; }
  void SetString(const std::string& name, std::string v) { values_[name] = std::move(v); }
  void SetMap(const std::string& name, StringMap v) { values_[name] = std::move(v); }

 private:
  CDynamicVariables();
  std::unordered_map<std::string, Value> values_;
};

}  // namespace velmora
