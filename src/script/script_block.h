// CScriptBlock, one executable script element (tag name, ordered parameters,
// source line), and the per-file containers the parser fills: the block list
// and the label table.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "save/serializer.h"

namespace velmora {

// Names the parser gives its own jump blocks. Both begin with byte 0x0B, which
// parsed tags never carry (the parser drops such names), so scripts cannot
// forge them.
inline constexpr char kGotoTag[] = "\vgoto";
inline constexpr char kIndexParam[] = "\vindex";

class CScriptBlock : public ISerializable {
 public:
  using ParamMap = std::map<std::string, std::string>;

  CScriptBlock() = default;
  CScriptBlock(std::string name, ParamMap params, int line)
      : name_(std::move(name)), params_(std::move(params)), line_(line) {}

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const ParamMap& Params() const { return params_; }
  ParamMap& Params() { return params_; }
  // 1-based source line; 0 for the parser's jumps.
  int Line() const { return line_; }
  void SetLine(int line) { line_ = line; }

  bool HasParam(const std::string& key) const { return params_.count(key) != 0; }
  // "" when the parameter is absent.
  const std::string& Param(const std::string& key) const;
  void SetParam(const std::string& key, std::string value) { params_[key] = std::move(value); }

  // True for the parser's internal blocks (names beginning with 0x0B).
  bool IsInternal() const { return !name_.empty() && name_[0] == '\v'; }

  // [name key="value" ...], as error messages show a block.
  std::string TagForm() const;
  // name,key,value,... with each comma of a value escaped by a backslash.
  std::string ListForm() const;

  // Fields in order: line, name, params.
  void Serialize(CSerializer& s) const override;
  void Deserialize(CSerializer& s) override;

  bool operator==(const CScriptBlock& other) const {
    return line_ == other.line_ && name_ == other.name_ && params_ == other.params_;
  }

 private:
  std::string name_;
  ParamMap params_;
  std::int32_t line_ = 0;
};

// The blocks of one file in source order; a block's index is its position.
using ScriptBlockList = std::vector<CScriptBlock>;

// Label name to the index of the block that follows the label line.
using LabelTable = std::unordered_map<std::string, int>;

// The labels as (index, name) pairs ordered by index, then name.
std::vector<std::pair<int, std::string>> LabelsByIndex(const LabelTable& labels);

}  // namespace velmora
