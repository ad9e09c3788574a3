// The listing behind `velmora-script dump` and the parser's table tests.
#include "script/script_dump.h"

#include <algorithm>

#include "platform/charset.h"

namespace velmora {

namespace {

// CharLength is asked about the lead byte; a multi-byte sequence is copied unescaped, so its trail
// bytes are never read as control bytes.
void AppendEscaped(std::string& out, const std::string& text, int charsetMode) {
  static const char kHex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    std::size_t n = static_cast<std::size_t>(CharLength(charsetMode, c));
    if (n > 1) {
      // Clamped so that a lead byte near the end copies only the bytes that remain.
      n = std::min(n, text.size() - i);
      out.append(text, i, n);
      i += n;
      continue;
    }
    ++i;
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        // The remaining control bytes use two hex digits: 0x1B gives high nibble 1 and low nibble
        // 11, printed as \x1B.
        if (c < 0x20 || c == 0x7F) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
}

}  // namespace

// The first number is the block's position in the list, which is what the label lines' indexes
// point at.
std::string DumpScript(const ScriptBlockList& blocks, const LabelTable& labels, int charsetMode) {
  std::string out;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    out += std::to_string(i);
    out += ' ';
    out += std::to_string(blocks[i].Line());
    out += ' ';
    // The tag form is built first and then escaped as a whole, so control bytes in names, keys and
    // values all print escaped.
    AppendEscaped(out, blocks[i].TagForm(), charsetMode);
    out += '\n';
  }
  // Labels follow all block lines; their names are escaped like tags.
  for (const auto& [index, name] : LabelsByIndex(labels)) {
    out += '*';
    AppendEscaped(out, name, charsetMode);
    out += ' ';
    out += std::to_string(index);
    out += '\n';
  }
  return out;
}

}  // namespace velmora
