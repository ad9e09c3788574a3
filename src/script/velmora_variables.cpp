// The engine's variable store: scopes, change tracking and the save form.
#include "script/velmora_variables.h"

#include <algorithm>

namespace velmora {

namespace {

bool IsGlobalName(std::string_view name) { return HasPrefix(name, "g."); }
bool IsSystemName(std::string_view name) { return HasPrefix(name, "s."); }
bool IsSavedInSlot(std::string_view name) {
  return !IsGlobalName(name) && !IsSystemName(name) && !HasPrefix(name, "t.");
}

}  // namespace

CVelmoraVariables::CVelmoraVariables(int charsetMode) : CCompute(charsetMode) {}
CVelmoraVariables::~CVelmoraVariables() = default;

CVariant* CVelmoraVariables::FindInTopScope(std::string_view name) {
  return scopes_.empty() ? nullptr : scopes_.back()->CVariables::Find(name);
}

CVariant* CVelmoraVariables::Find(std::string_view name) {
  if (CVariant* v = FindInTopScope(name)) return v;
  return CVariables::Find(name);
}

std::int32_t CVelmoraVariables::GetInt(std::string_view name) {
  CVariant* v = Find(name);
  return v ? v->ToInt() : 0;
}

std::string CVelmoraVariables::GetText(std::string_view name) {
  CVariant* v = Find(name);
  return v ? v->ToText() : std::string();
}

CVariant& CVelmoraVariables::ExpressionVariable(std::string_view name) {
  if (CVariant* v = FindInTopScope(name)) return *v;
  return CCompute::ExpressionVariable(name);
}

template <class Same>
bool CVelmoraVariables::PrepareWrite(std::string_view name, Same same) {
  // Compared with the engine map, the one that is written: a macro parameter
  // of the same name must not hide a real change.
  CVariant* existing = CVariables::Find(name);
  if (existing && same(*existing)) return false;
  if (IsGlobalName(name)) globalChanged_ = true;
  return true;
}

void CVelmoraVariables::SetInt(std::string_view name, std::int32_t number) {
  if (PrepareWrite(name, [number](const CVariant& v) { return v.EqualsInt(number); })) {
    CVariables::SetInt(name, number);
  }
}

void CVelmoraVariables::SetText(std::string_view name, std::string text) {
  if (PrepareWrite(name, [&text](const CVariant& v) { return v.ToText() == text; })) {
    CVariables::SetText(name, std::move(text));
  }
}

void CVelmoraVariables::Delete(std::string_view name) {
  if (name.empty()) {
    std::size_t globals = EraseIf([](const std::string& n) { return IsGlobalName(n); });
    EraseIf([](const std::string& n) { return !IsSystemName(n); });
    if (globals) globalChanged_ = true;
    return;
  }
  // Removed globals must reach the global save like any other change.
  std::string tree(name);
  tree += '.';
  if (DeleteNameOrTree(name) != 0 && IsGlobalName(tree)) globalChanged_ = true;
}

void CVelmoraVariables::ClearGame() {
  EraseIf([](const std::string& n) { return !IsGlobalName(n) && !IsSystemName(n); });
}

void CVelmoraVariables::PushScope() {
  scopes_.push_back(std::make_unique<CVelmoraVariables>(GetCharsetMode()));
  scopes_.back()->isScope_ = true;
}

void CVelmoraVariables::PopScope() {
  if (!scopes_.empty()) scopes_.pop_back();
}

void CVelmoraVariables::SetScopeText(std::string_view name, std::string text) {
  if (!scopes_.empty()) scopes_.back()->CVariables::SetText(name, std::move(text));
}

std::map<std::string, std::string> CVelmoraVariables::TextsWithPrefix(std::string_view prefix) const {
  std::map<std::string, std::string> out;
  for (const auto& [name, value] : values_) {
    if (HasPrefix(name, prefix)) out.emplace(name, value.ToText());
  }
  return out;
}

void CVelmoraVariables::Serialize(CSerializer& s) const {
  // Sorted by name, so equal stores give equal bytes.
  std::vector<const VariableMap::value_type*> saved;
  for (const auto& entry : values_) {
    if (IsSavedInSlot(entry.first)) saved.push_back(&entry);
  }
  std::sort(saved.begin(), saved.end(), [](auto* a, auto* b) { return a->first < b->first; });
  s.WriteCount(saved.size());
  for (const auto* entry : saved) {
    s.WriteString(entry->first);
    s.WriteString(entry->second.ToText());
  }
  s.WriteCount(scopes_.size());
  for (const auto& scope : scopes_) s.WriteObject(*scope);
}

void CVelmoraVariables::Deserialize(CSerializer& s) {
  ClearGame();
  std::size_t count = s.ReadCount();
  for (std::size_t i = 0; i < count; ++i) {
    std::string name, text;
    s.ReadString(name);
    s.ReadString(text);
    // A slot never holds global, system or temporary names; one from a
    // foreign file must not overwrite them.
    if (IsSavedInSlot(name)) SetText(name, std::move(text));
  }
  std::vector<std::unique_ptr<CVelmoraVariables>> scopes;
  count = s.ReadCount();
  // A scope never holds scopes of its own; a stream that claims so is not
  // followed, so hostile nesting cannot recurse.
  if (!isScope_) {
    for (std::size_t i = 0; i < count; ++i) {
      auto scope = std::make_unique<CVelmoraVariables>(GetCharsetMode());
      scope->isScope_ = true;
      s.ReadObject(*scope);
      scopes.push_back(std::move(scope));
    }
  }
  scopes_ = std::move(scopes);
}

}  // namespace velmora
