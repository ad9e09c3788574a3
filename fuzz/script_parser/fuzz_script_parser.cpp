// Parses bytes as a scenario. The first byte picks the encoding and whether a
// tag.ini (the text before the first 0x01 byte) is present. Every jump and
// label must point into the block list, no parsed tag may carry an internal
// name, and the compiled form must read back to the same script.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/ini.h"
#include "platform/charset.h"
#include "script/compiled_script.h"
#include "script/velmora_parser.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int mode = (data[0] & 1) ? velmora::kCharsetUtf8 : velmora::kCharsetShiftJis;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::shared_ptr<velmora::CIni> ini;
  if (data[0] & 2) {
    std::size_t split = text.find('\x01');
    ini = std::make_shared<velmora::CIni>(mode);
    std::string iniText = text.substr(0, split);
    ini->Parse(iniText.c_str());  // tag.ini is read as a C string
    text = split == std::string::npos ? std::string() : text.substr(split + 1);
  }

  velmora::CVelmoraParser parser(mode, ini);
  parser.SetText(text);
  parser.Parse();
  const velmora::ScriptBlockList& blocks = parser.Blocks();
  const long count = static_cast<long>(blocks.size());
  for (const velmora::CScriptBlock& block : blocks) {
    Check(!block.Name().empty());
    if (block.IsInternal()) {
      Check(block.Name() == velmora::kGotoTag && block.Line() == 0);
    } else {
      Check(block.Line() >= 1);
    }
    for (const auto& [key, value] : block.Params()) {
      if (!key.empty() && key[0] == '\v') {
        Check(key == velmora::kIndexParam);
        long target = std::strtol(value.c_str(), nullptr, 10);
        Check(target >= 0 && target <= count);
      }
    }
  }
  for (const auto& [name, index] : parser.Labels()) Check(index >= 0 && index <= count);

  std::string compiled = velmora::WriteCompiledScript(blocks, parser.Labels());
  velmora::ScriptBlockList readBlocks;
  velmora::LabelTable readLabels;
  Check(velmora::ReadCompiledScript(compiled, readBlocks, readLabels));
  Check(readBlocks == blocks);
  Check(readLabels == parser.Labels());
  return 0;
}
