// Feeds bytes to the archive parser: as a whole file (header, "MZ" stub),
// and as the index of each version 0-9 behind a valid header. Every entry
// the parser keeps must be readable from the file; every one it reports as
// outside must not be.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "archive/pack_format.h"
#include "archive/pack_index.h"
#include "archive/pack_key.h"
#include "save/little_endian.h"

namespace {

void ParseAndCheck(std::string_view file) {
  velmora::CMemoryPackSource source(file);
  std::vector<velmora::PackEntryOutside> outside;
  auto info = velmora::ReadPackArchive(source, "fuzz.pfs", &outside);
  if (!info) return;
  std::string bytes;
  for (const auto& [name, entry] : info->entries) {
    if (!velmora::ReadPackEntry(source, *info, entry, bytes)) std::abort();
  }
  for (const velmora::PackEntryOutside& entry : outside) {
    if (entry.offset >= 0 && entry.size >= 0 && entry.offset <= INT32_MAX &&
        static_cast<std::uint64_t>(entry.offset + entry.size) <= file.size()) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  ParseAndCheck(input);
  for (int version = 0; version <= 9; ++version) {
    std::string index(input);
    // Scramble with the index key so that the parser decodes the input bytes.
    if (velmora::IsIndexScrambled(version)) velmora::XorWithKey(index.data(), index.size(), velmora::IndexKey(), 0);
    std::uint32_t field = static_cast<std::uint32_t>(version == 0 ? size / velmora::PackV0Record::kBytes : size);
    std::string file = "pf" + std::string(1, static_cast<char>('0' + version));
    velmora::AppendLe32(file, field);
    file += index;
    ParseAndCheck(file);
  }
  return 0;
}
