// Shared objects loaded at run time (the callnative tag): dlopen by path,
// symbol lookup, dlclose when the object goes.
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

  // The exported symbol, or null.
  void* Symbol(const std::string& name) const;

 private:
  explicit CNativeLibrary(void* handle) : handle_(handle) {}
  void* handle_;
};

}  // namespace velmora
