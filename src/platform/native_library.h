// Shared objects loaded at run time (the callnative tag): dlopen by path,
// lookup of the object's own exports, dlclose when the object goes.
#pragma once

#include <memory>
#include <string>

namespace velmora {

class CNativeLibrary {
 public:
  // Loads the shared object at `osPath`; a name without a folder is taken in
  // the current folder, never searched on the library path. Null on failure,
  // with the loader's message in `error` when given.
  static std::unique_ptr<CNativeLibrary> Open(const std::string& osPath, std::string* error = nullptr);

  CNativeLibrary(const CNativeLibrary&) = delete;
  CNativeLibrary& operator=(const CNativeLibrary&) = delete;
  ~CNativeLibrary();

  // A symbol the object itself defines, or null. dlsym alone would also
  // answer from the object's dependencies (libc's unlink, system, getenv),
  // which a game must not reach by name.
  void* Symbol(const std::string& name) const;

 private:
  CNativeLibrary(void* handle, void* linkMap) : handle_(handle), linkMap_(linkMap) {}
  void* handle_;
  void* linkMap_;  // the object's own link_map entry
};

}  // namespace velmora
