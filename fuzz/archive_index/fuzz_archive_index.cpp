// Feeds bytes to the archive parser: as a whole file (header, "MZ" stub),
// and as the index of each version 0-9 behind a valid header. Every entry
// the parser keeps must be readable from the file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "archive/pack_index.h"
#include "archive/pack_key.h"

namespace {

void ParseAndCheck(std::string_view file) {
  velmora::CMemoryPackSource source(file);
  auto info = velmora::ReadPackArchive(source, "fuzz.pfs");
  if (!info) return;
  std::string bytes;
  for (const auto& [name, entry] : info->entries) {
    if (!velmora::ReadPackEntry(source, *info, entry, bytes)) std::abort();
  }
}

std::string Le32(std::uint32_t v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  ParseAndCheck(input);
  for (int version = 0; version <= 9; ++version) {
    std::string index(input);
    // Scramble with the index key so that the parser decodes the input bytes.
    if (velmora::IsIndexScrambled(version)) velmora::XorWithKey(index.data(), index.size(), velmora::IndexKey(), 0);
    std::uint32_t field = static_cast<std::uint32_t>(version == 0 ? size / 268 : size);
    std::string file = "pf" + std::string(1, static_cast<char>('0' + version)) + Le32(field) + index;
    ParseAndCheck(file);
  }
  return 0;
}
