// A readable listing of a parsed script: one line per block and one per
// label. velmora-script prints it and the parser's tests compare against it.
#pragma once

#include <string>

#include "script/script_block.h"

namespace velmora {

// Block lines are "index line [tag form]"; label lines "*name index", ordered
// by index and then name. Control bytes print as \n, \r, \t, \v or \xHH and a
// backslash as \\, so every block stays on one line and the parser's jumps
// show as [\vgoto \vindex="7"]. Multi-byte characters are copied whole.
std::string DumpScript(const ScriptBlockList& blocks, const LabelTable& labels, int charsetMode);

}  // namespace velmora
