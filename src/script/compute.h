// CCompute: the expression language over the variable map. Evaluate scans an
// expression once into values and operators (parentheses recursively) and
// reduces the list by precedence, freeing each partial value once consumed.
#pragma once

#include <string>
#include <string_view>

#include "script/variables.h"

namespace velmora {

class CCompute : public CVariables {
 public:
  explicit CCompute(int charsetMode);

  // The value of `expression` as text; "" when it is malformed or divides by
  // zero. Names in it that do not exist are created with 0.
  std::string Evaluate(std::string_view expression);

  int GetCharsetMode() const { return charsetMode_; }

 protected:
  // The variable an expression names, created with the integer 0 when absent.
  virtual CVariant& ExpressionVariable(std::string_view name);

 private:
  friend class CExpressionScanner;

  int charsetMode_;
  char quote_ = '\'';  // the one string quote the engine registers
};

}  // namespace velmora
