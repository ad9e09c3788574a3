/*
 * Loads a shared object by path and looks up only the symbols it defines itself. Open keeps the
 * dlopen handle together with the object's link_map entry. Symbol checks each dlsym address
 * against that entry with dladdr1. The destructor's dlclose pairs with the one successful dlopen
 * in Open.
 */
#include "platform/native_library.h"

#include <dlfcn.h>
#include <link.h>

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
  link_map* map = nullptr;
  // When dlinfo fails after a successful dlopen, the handle is closed here, because no object is
  // made to own it.
  if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) {
    if (error) *error = "cannot inspect " + path;
    ::dlclose(handle);
    return nullptr;
  }
  return std::unique_ptr<CNativeLibrary>(new CNativeLibrary(handle, map));
}

CNativeLibrary::~CNativeLibrary() { ::dlclose(handle_); }

void* CNativeLibrary::Symbol(const std::string& name) const {
  void* symbol = ::dlsym(handle_, name.c_str());
  if (!symbol) return nullptr;
  // The object that defines the address must be this one.
  Dl_info info;
  link_map* owner = nullptr;
  if (!::dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) || owner != linkMap_) {
    return nullptr;
  }
  return symbol;
}

}  // namespace velmora
