// The compiled script form ("VSB"): a header and a flat list of block and
// label records, read by script loading and written by velmora-script.
#pragma once

#include <string>
#include <string_view>

#include "script/script_block.h"

namespace velmora {

// True when the file bytes are a compiled script: "VSB", any byte, then 0.
// Files are read with one zero byte after their end, so a four-byte file
// beginning "VSB" counts as compiled (and is then too short to read).
bool IsCompiledScript(std::string_view bytes);

// Reads the records after the header. Every length and count is checked
// against the bytes that remain; false (and empty outputs) for a damaged
// file.
bool ReadCompiledScript(std::string_view bytes, ScriptBlockList& blocks, LabelTable& labels);

// The compiled form of a parsed script; each label record stands before the
// block it names.
std::string WriteCompiledScript(const ScriptBlockList& blocks, const LabelTable& labels);

}  // namespace velmora
