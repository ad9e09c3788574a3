// The plain variable map.
#include "script/variables.h"

namespace velmora {

// Looks up by string_view through the transparent hash and equal_to<>, so no std::string key is
// built. The returned pointer is into the map node, which unordered_map keeps in place across
// rehashing.
CVariant* CVariables::Find(std::string_view name) {
  auto it = values_.find(name);
  return it == values_.end() ? nullptr : &it->second;
}

std::int32_t CVariables::GetInt(std::string_view name) {
  CVariant* v = Find(name);
  return v ? v->ToInt() : 0;
}

std::string CVariables::GetText(std::string_view name) {
  CVariant* v = Find(name);
  return v ? v->ToText() : std::string();
}

// Updating in place keeps the CVariant at the same address, so pointers from Find stay valid. A
// key string is built only when the variable is created.
void CVariables::SetInt(std::string_view name, std::int32_t number) {
  auto it = values_.find(name);
  if (it == values_.end()) {
    values_.emplace(std::string(name), CVariant(number));
  } else {
    it->second.SetInt(number);
  }
}

void CVariables::SetText(std::string_view name, std::string text) {
  auto it = values_.find(name);
  if (it == values_.end()) {
    values_.emplace(std::string(name), CVariant(std::move(text)));
  } else {
    it->second.SetText(std::move(text));
  }
}

std::size_t CVariables::DeleteNameOrTree(std::string_view name) {
  auto it = values_.find(name);
  if (it != values_.end()) {
    values_.erase(it);
    return 1;
  }
  // Reached only when no variable has exactly this name. The added dot keeps siblings out: for
  // "a", both "a.b" and "a.c.d" go, but "ab" stays.
  std::string tree(name);
  tree += '.';
  return EraseIf([&tree](const std::string& n) { return HasPrefix(n, tree); });
}

void CVariables::Delete(std::string_view name) {
  if (name.empty()) {
    values_.clear();
  } else {
    DeleteNameOrTree(name);
  }
}

}  // namespace velmora
