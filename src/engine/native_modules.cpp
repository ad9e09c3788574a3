#include "engine/native_modules.h"

#include "host/data_paths.h"
#include "platform/filesystem.h"
#include "engine/velmora.h"

namespace velmora {

CNativeLibrary* CNativeModules::Load(const std::string& module) {
  // Confined to the game folder, checked on the name the system will see.
  std::optional<std::string> confined = ConfinedGameOsPath(module, charsetMode_);
  if (!confined) return nullptr;
  std::optional<std::string> path = FindExistingPath(*confined);
  if (!path || !IsRegularFile(*path)) return nullptr;
  auto it = libraries_.find(*path);
  if (it != libraries_.end()) return it->second.get();
  std::unique_ptr<CNativeLibrary> library = CNativeLibrary::Open(*path);
  if (!library) return nullptr;  // tried again on the next call
  return libraries_.emplace(*path, std::move(library)).first->second.get();
}

std::string CNativeModules::Call(const std::string& module, const std::string& method, const std::string& param) {
  using Function = const char* (*)(const char*);
  using Release = void (*)(const char*);
  CNativeLibrary* library = Load(module);
  if (!library || method.empty()) return {};
  auto function = reinterpret_cast<Function>(library->Symbol(method));
  if (!function) return {};
  auto release = reinterpret_cast<Release>(library->Symbol("Delete"));
  const char* result = function(param.c_str());
  // Without its own "Delete" the text cannot be handed back, so it is not
  // used (and never freed here: it may not be the engine's to free).
  if (!result || !release) return {};
  std::string copy(result);
  release(result);
  return copy;
}

CNativeModules& CVelmora::NativeModules() {
  if (!nativeModules_) nativeModules_ = std::make_shared<CNativeModules>(charsetMode_);
  return *nativeModules_;
}

}  // namespace velmora
