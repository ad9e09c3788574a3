// Feeds arbitrary bytes to the save-file container and reads the result the
// way the global and system files are read. The already-read table goes
// through CReadMarks, whose memory must follow the marks, and must come back
// unchanged but for negative indexes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "engine/read_marks.h"
#include "save/save_file.h"
#include "save/serializer.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DecodedSaveFile file;
  std::string error;
  if (!DecodeSaveFile(std::string_view(reinterpret_cast<const char*>(data), size), file, error)) return 0;
  CSerializer s;
  s.Attach(file.layout, std::move(file.stream));
  std::map<std::string, std::set<std::int32_t>> table;
  std::size_t files = s.ReadCount(1);
  for (std::size_t i = 0; i < files; ++i) {
    std::string name;
    s.ReadString(name);
    std::set<std::int32_t>& indexes = table[name];
    std::size_t n = s.ReadCount();
    for (std::size_t j = 0; j < n; ++j) {
      std::int32_t index = 0;
      if (s.ReadInt(index)) indexes.insert(index);
    }
  }
  CReadMarks marks;
  marks.Replace(table);
  std::map<std::string, std::set<std::int32_t>> expected;
  for (const auto& [name, indexes] : table) {
    for (std::int32_t index : indexes) {
      if (index >= 0) expected[name].insert(index);
    }
  }
  if (marks.Table() != expected) std::abort();
  std::size_t vars = s.ReadCount(2);
  for (std::size_t i = 0; i < vars; ++i) {
    std::string name, text;
    s.ReadString(name);
    s.ReadString(text);
  }
  return 0;
}
