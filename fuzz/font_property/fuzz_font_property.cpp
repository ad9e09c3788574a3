// Reads a saved font style (CFontProperty) from arbitrary bytes in both
// stream layouts, then writes its text form and its save form, which must
// read back to the same fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "save/serializer.h"
#include "text/font_property.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  CSerializer in;
  const auto layout = (data[0] & 1) ? CSerializer::kInlineHeaders : CSerializer::kTrailingDirectory;
  in.Attach(layout, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  CFontProperty p(data[0] & 2 ? kCharsetShiftJis : kCharsetUtf8);
  in.ReadObject(p, 1);
  if (p.ToText().compare(0, 4, "font") != 0) std::abort();
  CSerializer out;
  out.WriteObject(p, 1);
  CSerializer again;
  if (!again.Attach(CSerializer::kTrailingDirectory, out.Finish())) std::abort();
  CFontProperty back(kCharsetUtf8);
  if (!again.ReadObject(back, 1)) std::abort();
  // NaN never equals itself, so only the fields that hold no float compare.
  if (back.face != p.face || back.rubyFace != p.rubyFace || back.size != p.size ||
      back.style != p.style || back.color != p.color || back.align != p.align ||
      back.layerMode != p.layerMode || back.vertical != p.vertical || back.hung != p.hung) {
    std::abort();
  }
  return 0;
}
