// Feeds arbitrary bytes to the save-file container and reads the result by
// the file's own kind, as a load does. Global data: the already-read table
// goes through CReadMarks, whose memory must follow the marks, and must come
// back unchanged but for negative indexes. Game state: every root field is
// read and the state checked as a load checks it; what passes must write
// and read back to the same stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "engine/read_marks.h"
#include "engine/save_state.h"
#include "platform/charset.h"
#include "save/save_file.h"
#include "save/serializer.h"

using namespace velmora;

namespace {

void ReadGlobal(CSerializer& s) {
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
}

void ReadVariables(CSerializer& s, std::uint32_t id) {
  std::size_t vars = s.ReadCount(id);
  for (std::size_t i = 0; i < vars; ++i) {
    std::string name, text;
    s.ReadString(name);
    s.ReadString(text);
  }
}

// Reads a game state and checks it; false when a load would refuse it.
bool ReadChecked(CSerializer& s, GameStateImage& image) {
  ReadGameState(s, image);
  std::string error;
  return SanitizeGameState(image, kCharsetUtf8, error, [](const std::string&) {});
}

std::string Write(const GameStateImage& image) {
  CSerializer s;
  WriteGameState(s, image);
  return s.Finish();
}

void ReadGameStateTwice(CSerializer& s) {
  GameStateImage first(kCharsetUtf8);
  if (!ReadChecked(s, first)) return;
  // A checked state holds nothing the next check drops.
  const std::string once = Write(first);
  CSerializer again;
  if (!again.Attach(CSerializer::kTrailingDirectory, once)) std::abort();
  GameStateImage second(kCharsetUtf8);
  if (!ReadChecked(again, second)) std::abort();
  if (Write(second) != once) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = (RegisterTweenInfoSerializer(), true);
  (void)registered;
  DecodedSaveFile file;
  std::string error;
  if (!DecodeSaveFile(std::string_view(reinterpret_cast<const char*>(data), size), file, error)) return 0;
  CSerializer s;
  s.Attach(file.layout, std::move(file.stream));
  switch (file.kind) {
    case kSaveKindGlobal:
      ReadGlobal(s);
      ReadVariables(s, 2);
      break;
    case kSaveKindSystem:
      ReadVariables(s, 1);
      break;
    case kSaveKindGameState:
      ReadGameStateTwice(s);
      break;
    default:
      break;
  }
  return 0;
}
