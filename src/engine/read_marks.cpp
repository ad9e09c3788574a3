// The already-read marks, stored as sparse 64-bit words per script.
#include "engine/read_marks.h"

namespace velmora {

namespace {

// Word and bit of an index: 130 falls in word 2 (130 / 64) at bit 2 (130 % 64). Callers reject
// negative indexes first, so the unsigned cast never wraps.
std::uint32_t WordOf(std::int32_t index) {
  return static_cast<std::uint32_t>(index) / 64;
}
std::uint64_t BitOf(std::int32_t index) {
  return std::uint64_t{1} << (static_cast<std::uint32_t>(index) % 64);
}

}  // namespace

bool CReadMarks::IsMarked(const std::string& file, std::int32_t index) const {
  // A negative index is never marked, so it always reads as unread.
  if (index < 0) return false;
  auto it = marks_.find(file);
  if (it == marks_.end()) return false;
  auto word = it->second.find(WordOf(index));
  return word != it->second.end() && (word->second & BitOf(index)) != 0;
}

void CReadMarks::Mark(const std::string& file, std::int32_t index) {
  if (index < 0) return;
  // operator[] creates the script's entry and the word on the first mark that falls in it.
  marks_[file][WordOf(index)] |= BitOf(index);
}

bool CReadMarks::TestAndMark(const std::string& file, std::int32_t index) {
  bool marked = IsMarked(file, index);
  if (!marked) Mark(file, index);
  return marked;
}

std::map<std::string, std::set<std::int32_t>> CReadMarks::Table() const {
  std::map<std::string, std::set<std::int32_t>> table;
  for (const auto& [file, words] : marks_) {
    std::set<std::int32_t>& set = table[file];
    for (const auto& [word, bits] : words) {
      // Rebuilds each index as word * 64 + bit, so word 2 with bit 2 gives back 130.
      for (std::uint32_t bit = 0; bit < 64; ++bit) {
        if (bits & (std::uint64_t{1} << bit)) {
          set.insert(static_cast<std::int32_t>(word * 64 + bit));
        }
      }
    }
  }
  return table;
}

void CReadMarks::Replace(const std::map<std::string, std::set<std::int32_t>>& table) {
  // Every earlier mark goes, and Mark drops any negative index.
  marks_.clear();
  for (const auto& [file, set] : table) {
    for (std::int32_t index : set) Mark(file, index);
  }
}

}  // namespace velmora
