// Reader and writer of compiled scripts. All integers are 32-bit little-endian
// and signed; strings are a length, the bytes and one terminating zero.
#include "script/compiled_script.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "save/little_endian.h"

namespace velmora {

namespace {

// Five bytes: "VSB", one more byte and a zero; the reader skips them unchecked.
constexpr std::size_t kHeaderSize = 5;
constexpr int kBlockRecord = 0;
constexpr int kLabelRecord = 1;
// Smallest sizes, used to bound counts by the bytes that remain.
constexpr std::size_t kMinRecord = 4 + 4 + 1;       // kind, name length, terminator
// Each string costs a four-byte length and a terminator even when empty, so a parameter (key and
// value) takes at least 10 bytes.
constexpr std::size_t kMinParam = 2 * (4 + 1);      // two empty strings

class CRecordReader {
 public:
  explicit CRecordReader(std::string_view bytes) : data_(bytes) {}

  std::size_t Remaining() const { return data_.size() - pos_; }

  bool Int(std::int32_t& v) {
    if (Remaining() < 4) return false;
    v = ReadLe32Signed(data_.data() + pos_);
    pos_ += 4;
    return true;
  }

  // A count of items of at least `minSize` bytes each.
  bool Count(std::int32_t& n, std::size_t minSize) {
    // Refuses negative counts and counts that cannot fit; with 27 bytes left and minSize 9, at
    // most 3 items pass.
    return Int(n) && n >= 0 && static_cast<std::size_t>(n) <= Remaining() / minSize;
  }

  bool String(std::string& s) {
    std::int32_t n = 0;
    // The length must leave room for the terminator too: with 4 bytes left, length 3 passes and
    // length 4 fails.
    if (!Int(n) || n < 0 || static_cast<std::size_t>(n) >= Remaining()) return false;
    const char* p = data_.data() + pos_;
    // strnlen stops at an embedded zero, but the position still moves past all n bytes plus the
    // terminator byte, whatever that byte holds.
    s.assign(p, ::strnlen(p, static_cast<std::size_t>(n)));
    pos_ += static_cast<std::size_t>(n) + 1;
    return true;
  }

 private:
  std::string_view data_;
  std::size_t pos_ = 0;
};

void PutInt(std::string& out, std::int32_t v) { AppendLe32(out, static_cast<std::uint32_t>(v)); }

void PutString(std::string& out, const std::string& s) {
  PutInt(out, static_cast<std::int32_t>(s.size()));
  out += s;
  out += '\0';
}

}  // namespace

bool IsCompiledScript(std::string_view bytes) {
  return bytes.size() >= 4 && bytes.substr(0, 3) == "VSB" && (bytes.size() == 4 || bytes[4] == 0);
}

bool ReadCompiledScript(std::string_view bytes, ScriptBlockList& blocks, LabelTable& labels) {
  blocks.clear();
  labels.clear();
  // Outputs are already cleared, so a short buffer yields empty tables.
  if (bytes.size() < kHeaderSize) return false;
  CRecordReader in(bytes.substr(kHeaderSize));
  std::int32_t count = 0;
  bool ok = in.Count(count, kMinRecord);
  for (std::int32_t r = 0; ok && r < count; ++r) {
    std::int32_t kind = 0;
    std::string name;
    ok = in.Int(kind) && in.String(name);
    if (!ok) break;
    // A label maps to the index the next block will get; a record of any other kind consumes only
    // its kind and name.
    if (kind == kLabelRecord) {
      labels[name] = static_cast<int>(blocks.size());
    } else if (kind == kBlockRecord) {
      std::int32_t line = 0, params = 0;
      ok = in.Int(line) && in.Count(params, kMinParam);
      CScriptBlock::ParamMap map;
      for (std::int32_t i = 0; ok && i < params; ++i) {
        std::string key, value;
        ok = in.String(key) && in.String(value);
        if (ok) map[std::move(key)] = std::move(value);
      }
      if (ok) blocks.emplace_back(std::move(name), std::move(map), line);
    }
  }
  // Any failure discards what was read so far, so callers never see a partial script.
  if (!ok) {
    blocks.clear();
    labels.clear();
  }
  return ok;
}

std::string WriteCompiledScript(const ScriptBlockList& blocks, const LabelTable& labels) {
  const auto ordered = LabelsByIndex(labels);

  std::string out("VSB\x01", 4);
  out += '\0';
  // Label and block records share one count, matching the reader's single loop.
  PutInt(out, static_cast<std::int32_t>(blocks.size() + labels.size()));
  auto label = ordered.begin();
  auto putLabelsBefore = [&](std::size_t index) {
    // Walks the ordered labels once, writing each whose index is at most `index`; negative indices
    // clamp to 0 and come before the first block.
    for (; label != ordered.end() && static_cast<std::size_t>(std::max(label->first, 0)) <= index; ++label) {
      PutInt(out, kLabelRecord);
      PutString(out, label->second);
    }
  };
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    putLabelsBefore(i);
    const CScriptBlock& block = blocks[i];
    PutInt(out, kBlockRecord);
    PutString(out, block.Name());
    PutInt(out, block.Line());
    PutInt(out, static_cast<std::int32_t>(block.Params().size()));
    for (const auto& [key, value] : block.Params()) {
      PutString(out, key);
      PutString(out, value);
    }
  }
  // Flushes labels whose index is past the last block, so every label counted in the header is
  // written.
  putLabelsBefore(SIZE_MAX);
  return out;
}

}  // namespace velmora
