// CReadMarks: per script, the block indexes the player has already seen
// (saved with the global data).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

namespace velmora {

// Per script: the block indexes already executed. Kept sparse, in words of
// 64 marks that exist only once one of their blocks is marked, so memory
// follows the marks and never the highest index a saved file names.
class CReadMarks {
 public:
  // True when the index was marked before; marks it.
  bool TestAndMark(const std::string& file, std::int32_t index);
  bool IsMarked(const std::string& file, std::int32_t index) const;
  void Mark(const std::string& file, std::int32_t index);
  std::map<std::string, std::set<std::int32_t>> Table() const;
  // Negative indexes in the table are dropped.
  void Replace(const std::map<std::string, std::set<std::int32_t>>& table);
  void Clear() { marks_.clear(); }

 private:
  using Words = std::map<std::uint32_t, std::uint64_t>;  // index / 64 -> bits
  std::unordered_map<std::string, Words> marks_;
};

}  // namespace velmora
