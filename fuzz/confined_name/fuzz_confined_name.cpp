// Names from scripts, saves and the network, in either encoding (the first
// byte chooses): every name ToConfinedOsName accepts must stay inside its
// folder however the system resolves it, and the script view of an OS path
// must be valid text of the engine encoding.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/charset.h"
#include "platform/filesystem.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int mode = (data[0] & 1) ? velmora::kCharsetUtf8 : velmora::kCharsetShiftJis;
  std::string_view name(reinterpret_cast<const char*>(data + 1), size - 1);

  std::optional<std::string> os = velmora::ToConfinedOsName(name, mode);
  if (os.has_value() != velmora::IsSafeRelativeName(name, mode)) std::abort();
  if (os) {
    if (os->empty() || !velmora::IsValidUtf8(*os) || os->find('\0') != std::string::npos ||
        os->find('\\') != std::string::npos) {
      std::abort();
    }
    std::string joined = std::filesystem::path("/base/" + *os).lexically_normal().string();
    if (joined.rfind("/base/", 0) != 0 || joined.size() <= 6) std::abort();
  }

  std::string seen = velmora::OsPathForScripts(name, mode);
  if (seen.find('/') != std::string::npos) std::abort();
  if (mode == velmora::kCharsetUtf8 && !velmora::IsValidUtf8(seen)) std::abort();
  if (mode == velmora::kCharsetShiftJis) {
    std::string back;
    if (!velmora::ConvertEncoding("CP932", "UTF-8", seen, back)) std::abort();
  }
  return 0;
}
