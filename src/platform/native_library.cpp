#include "platform/native_library.h"

#include <dlfcn.h>

namespace velmora {

std::unique_ptr<CNativeLibrary> CNativeLibrary::Open(const std::string& osPath, std::string* error) {
  // dlopen searches the library path for names without a slash.
  std::string path = osPath.find('/') == std::string::npos ? "./" + osPath : osPath;
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    if (error) {
      const char* message = ::dlerror();
      *error = message ? message : "cannot load " + path;
    }
    return nullptr;
  }
  return std::unique_ptr<CNativeLibrary>(new CNativeLibrary(handle));
}

CNativeLibrary::~CNativeLibrary() { ::dlclose(handle_); }

void* CNativeLibrary::Symbol(const std::string& name) const { return ::dlsym(handle_, name.c_str()); }

}  // namespace velmora
