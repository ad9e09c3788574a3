// Text renderings and saved form of CScriptBlock.
#include "script/script_block.h"

#include <algorithm>

namespace velmora {

// An absent key returns a reference to one function-local static empty string, so the result is
// valid either way; a present key's reference lasts only until params_ changes.
const std::string& CScriptBlock::Param(const std::string& key) const {
  static const std::string kEmpty;
  auto it = params_.find(key);
  return it == params_.end() ? kEmpty : it->second;
}

// Parameters come out in the map's sorted key order, not source order: tag x with {b:"1", a:"2"}
// gives [x a="2" b="1"].
std::string CScriptBlock::TagForm() const {
  std::string out = "[" + name_;
  for (const auto& [key, value] : params_) {
    out += ' ';
    out += key;
    out += "=\"";
    out += value;
    out += '"';
  }
  out += ']';
  return out;
}

// Only values are escaped, not keys: tag x with {k:"a,b"} gives x,k,a\,b.
std::string CScriptBlock::ListForm() const {
  std::string out = name_;
  for (const auto& [key, value] : params_) {
    out += ',';
    out += key;
    out += ',';
    // A comma byte never occurs inside a multi-byte sequence of either
    // engine encoding, so escaping bytewise is safe.
    for (char c : value) {
      if (c == ',') out += '\\';
      out += c;
    }
  }
  return out;
}

// Deserialize reads the same order (line, name, count, then key/value pairs), so the two must
// change together.
void CScriptBlock::Serialize(CSerializer& s) const {
  s.WriteInt(line_);
  s.WriteString(name_);
  s.WriteCount(params_.size());
  for (const auto& [key, value] : params_) {
    s.WriteString(key);
    s.WriteString(value);
  }
}

void CScriptBlock::Deserialize(CSerializer& s) {
  s.ReadInt(line_);
  s.ReadString(name_);
  // Cleared first so a reused block keeps no old keys; a key repeated in the stream keeps its last
  // value.
  params_.clear();
  std::size_t count = s.ReadCount();
  for (std::size_t i = 0; i < count; ++i) {
    std::string key, value;
    s.ReadString(key);
    s.ReadString(value);
    params_[std::move(key)] = std::move(value);
  }
}

// Pair comparison sorts by index, then name: {"b":3, "a":3, "c":1} gives (1,c), (3,a), (3,b).
std::vector<std::pair<int, std::string>> LabelsByIndex(const LabelTable& labels) {
  std::vector<std::pair<int, std::string>> ordered;
  ordered.reserve(labels.size());
  for (const auto& [name, index] : labels) ordered.emplace_back(index, name);
  std::sort(ordered.begin(), ordered.end());
  return ordered;
}

}  // namespace velmora
