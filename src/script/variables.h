// CVariables: the flat map of named script values, with deletion of whole
// name trees (a.b.c).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "script/variant.h"

namespace velmora {

struct CVariableNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

using VariableMap = std::unordered_map<std::string, CVariant, CVariableNameHash, std::equal_to<>>;

class CVariables {
 public:
  virtual ~CVariables() = default;

  // The value, or null. The address stays valid until the variable is deleted.
  virtual CVariant* Find(std::string_view name);
  // 0 / "" when absent; nothing is created.
  virtual std::int32_t GetInt(std::string_view name);
  virtual std::string GetText(std::string_view name);
  // Creates the variable when absent.
  virtual void SetInt(std::string_view name, std::int32_t number);
  virtual void SetText(std::string_view name, std::string text);
  // "" removes everything. A name that exists is removed alone; otherwise
  // every variable under name + "." goes (the whole tree).
  virtual void Delete(std::string_view name);

  const VariableMap& Values() const { return values_; }

 protected:
  // Removes the variables that `doomed` selects; returns how many went.
  template <class Predicate>
  std::size_t EraseIf(Predicate doomed) {
    return std::erase_if(values_, [&doomed](const auto& entry) { return doomed(entry.first); });
  }
  // Delete's choice for a non-empty name, shared with derived stores.
  // Returns how many variables went.
  std::size_t DeleteNameOrTree(std::string_view name);

  VariableMap values_;
};

// True when `name` begins with `prefix`.
inline bool HasPrefix(std::string_view name, std::string_view prefix) {
  return name.substr(0, prefix.size()) == prefix;
}

}  // namespace velmora
