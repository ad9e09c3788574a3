// CReadMarks: per script, the block indexes the player has already seen
// (saved with the global data).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora {

// Per script: the block indexes already executed.
class CReadMarks {
 public:
  // True when the index was marked before; marks it.
  bool TestAndMark(const std::string& file, std::int32_t index);
  bool IsMarked(const std::string& file, std::int32_t index) const;
  void Mark(const std::string& file, std::int32_t index);
  std::map<std::string, std::set<std::int32_t>> Table() const;
  void Replace(const std::map<std::string, std::set<std::int32_t>>& table);
  void Clear() { marks_.clear(); }

 private:
  std::unordered_map<std::string, std::vector<bool>> marks_;
};

}  // namespace velmora
