/*
 * Implements the store as a lazily made singleton and its typed getters. Each getter looks the
 * name up and reads the value only when the stored variant holds the requested type.
 */
#include "host/dynamic_variables.h"

namespace velmora {

namespace {
std::unique_ptr<CDynamicVariables>& Holder() {
  // The holder is a function-local static, so DestroyInstance can reset it and the next Instance
  // call builds a fresh, empty store.
  static std::unique_ptr<CDynamicVariables> holder;
  return holder;
}
}  // namespace

CDynamicVariables::CDynamicVariables() : values_(11) { values_.max_load_factor(1.0f); }

CDynamicVariables& CDynamicVariables::Instance() {
  auto& holder = Holder();
  if (!holder) holder.reset(new CDynamicVariables());
  return *holder;
}

void CDynamicVariables::DestroyInstance() { Holder().reset(); }

template <typename T>
static const T* Get(const std::unordered_map<std::string, CDynamicVariables::Value>& values, const std::string& name) {
  auto it = values.find(name);
  // get_if yields null on a type mismatch, so an int stored under a name reads as false from
  // GetBool rather than being converted.
  return it == values.end() ? nullptr : std::get_if<T>(&it->second);
}

bool CDynamicVariables::GetBool(const std::string& name) const {
  const bool* v = Get<bool>(values_, name);
  return v && *v;
}

int CDynamicVariables::GetInt(const std::string& name) const {
  const int* v = Get<int>(values_, name);
  return v ? *v : 0;
}

std::string CDynamicVariables::GetString(const std::string& name) const {
  const std::string* v = Get<std::string>(values_, name);
  return v ? *v : std::string();
}

StringMap CDynamicVariables::GetMap(const std::string& name) const {
  const StringMap* v = Get<StringMap>(values_, name);
  return v ? *v : StringMap();
}

}  // namespace velmora
