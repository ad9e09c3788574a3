// Reads bytes as a compiled script (behind a valid header unless they bring
// their own). A file that reads must write back to a file that reads to the
// same blocks and labels.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "script/compiled_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (!velmora::IsCompiledScript(bytes)) bytes.insert(0, std::string("VSB\x01\0", 5));
  velmora::ScriptBlockList blocks;
  velmora::LabelTable labels;
  if (!velmora::ReadCompiledScript(bytes, blocks, labels)) {
    if (!blocks.empty() || !labels.empty()) std::abort();
    return 0;
  }
  std::string again = velmora::WriteCompiledScript(blocks, labels);
  velmora::ScriptBlockList blocks2;
  velmora::LabelTable labels2;
  if (!velmora::ReadCompiledScript(again, blocks2, labels2)) std::abort();
  if (blocks2 != blocks || labels2 != labels) std::abort();
  return 0;
}
