#include "engine/read_marks.h"

namespace velmora {

bool CReadMarks::IsMarked(const std::string& file, std::int32_t index) const {
  auto it = marks_.find(file);
  return it != marks_.end() && index >= 0 && static_cast<std::size_t>(index) < it->second.size() &&
         it->second[static_cast<std::size_t>(index)];
}

void CReadMarks::Mark(const std::string& file, std::int32_t index) {
  if (index < 0) return;
  std::vector<bool>& bits = marks_[file];
  if (static_cast<std::size_t>(index) >= bits.size()) bits.resize(static_cast<std::size_t>(index) + 1);
  bits[static_cast<std::size_t>(index)] = true;
}

bool CReadMarks::TestAndMark(const std::string& file, std::int32_t index) {
  bool marked = IsMarked(file, index);
  if (!marked) Mark(file, index);
  return marked;
}

std::map<std::string, std::set<std::int32_t>> CReadMarks::Table() const {
  std::map<std::string, std::set<std::int32_t>> table;
  for (const auto& [file, bits] : marks_) {
    std::set<std::int32_t>& set = table[file];
    for (std::size_t i = 0; i < bits.size(); ++i) {
      if (bits[i]) set.insert(static_cast<std::int32_t>(i));
    }
  }
  return table;
}

void CReadMarks::Replace(const std::map<std::string, std::set<std::int32_t>>& table) {
  marks_.clear();
  for (const auto& [file, set] : table) {
    for (std::int32_t index : set) Mark(file, index);
  }
}

}  // namespace velmora
