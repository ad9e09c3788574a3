// Evaluates bytes as an expression over a store with a few variables and a
// local scope; the first byte picks the encoding. The result, read back as a
// value, must convert without trouble.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/charset.h"
#include "script/velmora_variables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int mode = (data[0] & 1) ? velmora::kCharsetUtf8 : velmora::kCharsetShiftJis;
  std::string_view expression(reinterpret_cast<const char*>(data) + 1, size - 1);
  velmora::CVelmoraVariables vars(mode);
  vars.SetInt("f.a", 2147483647);
  vars.SetInt("f.b", -2147483647 - 1);
  vars.SetText("f.t", "0x10");
  vars.SetText("f.s", "text");
  vars.PushScope();
  vars.SetScopeText("p", "-1");
  std::string result = vars.Evaluate(expression);
  velmora::CVariant value(result);
  (void)value.ToInt();
  (void)value.IsNumeric();
  // The store stays usable after any expression.
  if (vars.Evaluate("f.a") != "2147483647") std::abort();
  return 0;
}
