// The expression evaluator. Tokens are scanned bytewise with multi-byte
// sequences kept whole; arithmetic wraps in 32 bits and never traps.
#include "script/compute.h"

#include <cstdint>
#include <vector>

#include "platform/charset.h"

namespace velmora {

namespace {

enum Op : int { kValue = 0, kMul, kDiv, kMod, kAdd, kSub, kLt, kGt, kLe, kGe, kEq, kNe, kAnd, kOr };

int Precedence(int op) {
  switch (op) {
    case kMul: case kDiv: case kMod: return 0;
    case kAdd: case kSub: return 1;
    case kLt: case kGt: case kLe: case kGe: return 2;
    case kEq: case kNe: return 3;
    case kAnd: return 4;
    default: return 5;
  }
}
constexpr int kPrecedenceLevels = 6;

// Nesting deeper than this is refused rather than risking the stack.
constexpr int kMaxDepth = 200;

// One value of the list: a variable of the store, or a value made during the
// evaluation. A made value belongs to the list until a reduction consumes
// it, so partial results are freed as soon as they are used.
class COperand {
 public:
  COperand() = default;
  explicit COperand(CVariant* variable) : variable_(variable) {}
  explicit COperand(CVariant made, bool textOnly = false)
      : made_(std::move(made)), textOnly_(textOnly) {}

  const CVariant& Get() const { return variable_ ? *variable_ : made_; }
  bool IsNumeric() const { return !textOnly_ && Get().IsNumeric(); }
  bool TextOnly() const { return textOnly_; }
  // The text form, taken over when the value is made here rather than
  // copied, so a growing concatenation reuses one buffer.
  std::string TakeText() { return variable_ ? variable_->ToText() : made_.TakeText(); }

 private:
  CVariant* variable_ = nullptr;
  CVariant made_;
  // Known to be a non-empty text that is not numeric. Appending keeps such
  // a text so (its first two characters fix how it reads), so a long chain
  // of "+" need not rescan what it has built.
  bool textOnly_ = false;
};

struct Term {
  int op = kValue;  // kValue for a value
  COperand value;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsDigitOf(char c, int base) {
  if (c >= '0' && c <= '9') return true;
  return base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

std::int32_t Wrap(std::uint32_t v) { return static_cast<std::int32_t>(v); }

}  // namespace

class CExpressionScanner {
 public:
  CExpressionScanner(CCompute& owner, std::string_view text)
      : owner_(owner), p_(text.data()), end_(text.data() + text.size()) {}

  bool Run(COperand& result) { return Expression(false, 0, result); }

 private:
  std::size_t CharAt(const char* p) const {
    auto n = static_cast<std::size_t>(CharLength(owner_.charsetMode_, static_cast<unsigned char>(*p)));
    auto left = static_cast<std::size_t>(end_ - p);
    return n < left ? n : left;
  }

  int OperatorAt(const char* p, int& length) const {
    const bool pair = end_ - p > 1;
    length = 1;
    switch (*p) {
      case '*': return kMul;
      case '/': return kDiv;
      case '%': return kMod;
      case '+': return kAdd;
      case '-': return kSub;
      case '<': if (pair && p[1] == '=') { length = 2; return kLe; } return kLt;
      case '>': if (pair && p[1] == '=') { length = 2; return kGe; } return kGt;
      default: break;
    }
    // "=", "!", "&" and "|" alone are name characters.
    length = 2;
    if (!pair) return kValue;
    if (p[0] == '=' && p[1] == '=') return kEq;
    if (p[0] == '!' && p[1] == '=') return kNe;
    if (p[0] == '&' && p[1] == '&') return kAnd;
    if (p[0] == '|' && p[1] == '|') return kOr;
    return kValue;
  }

  // A list up to the end (top level) or up to and past the matching ")".
  // False when it is malformed or divides by zero.
  bool Expression(bool nested, int depth, COperand& result) {
    if (depth > kMaxDepth) return false;
    std::vector<Term> list;
    bool expectValue = true;
    int sign = 0;
    while (true) {
      while (p_ < end_ && IsBlank(*p_)) ++p_;
      if (p_ >= end_) {
        if (nested) return false;  // "(" without ")"
        break;
      }
      const char c = *p_;
      if (c == ')') {
        if (!nested) return false;
        ++p_;
        break;
      }
      int length = 0;
      if (int op = OperatorAt(p_, length)) {
        p_ += length;
        if (expectValue) {
          // Only a sign may stand where a value is due, and only before a number.
          if (sign != 0 || (op != kAdd && op != kSub)) return false;
          sign = op == kSub ? -1 : 1;
          continue;
        }
        list.push_back({op, COperand()});
        expectValue = true;
        continue;
      }
      if (!expectValue) return false;  // two values in a row
      COperand value;
      if (c >= '0' && c <= '9') {
        value = COperand(CVariant(Number(sign)));
      } else if (sign != 0) {
        return false;
      } else if (c == '(') {
        ++p_;
        if (!Expression(true, depth + 1, value)) return false;
      } else if (c == owner_.quote_) {
        value = COperand(CVariant(StringLiteral()));
      } else {
        CVariant* variable = Name(depth);
        if (!variable) return false;
        value = COperand(variable);
      }
      sign = 0;
      list.push_back({kValue, std::move(value)});
      expectValue = false;
    }
    if (list.empty() || expectValue) return false;
    return Reduce(list, result);
  }

  std::int32_t Number(int sign) {
    int base = 10;
    if (*p_ == '0' && end_ - p_ > 2 && (p_[1] == 'x' || p_[1] == 'X') && IsDigitOf(p_[2], 16)) {
      base = 16;
      p_ += 2;
    }
    const char* digits = p_;
    while (p_ < end_ && IsDigitOf(*p_, base)) ++p_;
    std::int32_t n = StrToLong32(std::string_view(digits, static_cast<std::size_t>(p_ - digits)), base);
    return sign < 0 ? Wrap(0u - static_cast<std::uint32_t>(n)) : n;
  }

  std::string StringLiteral() {
    std::string text;
    ++p_;
    while (p_ < end_ && *p_ != owner_.quote_) {
      if (*p_ == '\\') {
        ++p_;
        if (p_ >= end_) break;
      }
      std::size_t n = CharAt(p_);
      text.append(p_, n);
      p_ += n;
    }
    if (p_ < end_) ++p_;  // closing quote
    return text;
  }

  // A name runs to a blank, an operator or ")"; "(" inside it appends the
  // text of the enclosed expression.
  CVariant* Name(int depth) {
    std::string name;
    while (p_ < end_) {
      const char c = *p_;
      int length = 0;
      if (IsBlank(c) || c == ')' || OperatorAt(p_, length) != kValue) break;
      if (c == '(') {
        ++p_;
        COperand inner;
        if (!Expression(true, depth + 1, inner)) return nullptr;
        name += inner.Get().ToText();
        continue;
      }
      std::size_t n = CharAt(p_);
      name.append(p_, n);
      p_ += n;
    }
    return &owner_.ExpressionVariable(name);
  }

  // "+": the sum when both sides are numeric, else the texts joined. The
  // right side is looked at first: it is usually the short one.
  static void Add(COperand& left, COperand& right) {
    const bool rightNumeric = right.IsNumeric();
    const bool leftNumeric = rightNumeric && left.IsNumeric();
    if (rightNumeric && leftNumeric) {
      const auto sum = static_cast<std::uint32_t>(left.Get().ToInt()) +
                       static_cast<std::uint32_t>(right.Get().ToInt());
      left = COperand(CVariant(Wrap(sum)));
      return;
    }
    // A left side found not numeric is a text; when it is not empty, so is
    // everything made from it by appending.
    const bool textOnly = left.TextOnly() || (rightNumeric && !left.Get().ToText().empty());
    std::string text = left.TakeText();
    text += right.Get().ToText();
    left = COperand(CVariant(std::move(text)), textOnly);
  }

  // Replaces `left` by `left op right`. False on a zero divisor.
  static bool Apply(COperand& left, int op, COperand& right) {
    if (op == kAdd) {
      Add(left, right);
      return true;
    }
    const CVariant& a = left.Get();
    const CVariant& b = right.Get();
    const auto ua = static_cast<std::uint32_t>(a.ToInt());
    const auto ub = static_cast<std::uint32_t>(b.ToInt());
    const std::int32_t ia = a.ToInt(), ib = b.ToInt();
    std::int32_t n = 0;
    switch (op) {
      case kMul: n = Wrap(ua * ub); break;
      case kDiv:
        if (ib == 0) return false;
        n = ib == -1 ? Wrap(0u - ua) : ia / ib;
        break;
      case kMod:
        if (ib == 0) return false;
        n = ib == -1 ? 0 : ia % ib;
        break;
      case kSub: n = Wrap(ua - ub); break;
      case kLt: n = ia < ib ? 1 : 0; break;
      case kGt: n = ia > ib ? 1 : 0; break;
      case kLe: n = ia <= ib ? 1 : 0; break;
      case kGe: n = ia >= ib ? 1 : 0; break;
      case kEq: {
        bool equal = !a.IsText() && b.IsNumeric() ? ia == ib : a.ToText() == b.ToText();
        n = equal ? 1 : 0;
        break;
      }
      case kNe: {
        bool equal = a.IsNumeric() && b.IsNumeric() ? ia == ib : a.ToText() == b.ToText();
        n = equal ? 0 : 1;
        break;
      }
      case kAnd: n = ia != 0 && ib != 0 ? 1 : 0; break;
      default: n = ia != 0 || ib != 0 ? 1 : 0; break;
    }
    left = COperand(CVariant(n));
    return true;
  }

  // Values and operators alternate, beginning and ending with a value. Each
  // pass folds its operators left to right, compacting the list in place;
  // a consumed right operand is freed at once.
  static bool Reduce(std::vector<Term>& list, COperand& result) {
    for (int level = 0; level < kPrecedenceLevels && list.size() > 1; ++level) {
      std::size_t out = 1;
      for (std::size_t i = 1; i + 1 < list.size(); i += 2) {
        if (Precedence(list[i].op) == level) {
          COperand right = std::move(list[i + 1].value);
          if (!Apply(list[out - 1].value, list[i].op, right)) return false;
        } else {
          if (out != i) {
            list[out] = std::move(list[i]);
            list[out + 1] = std::move(list[i + 1]);
          }
          out += 2;
        }
      }
      list.resize(out);
    }
    if (list.size() != 1) return false;
    result = std::move(list[0].value);
    return true;
  }

  CCompute& owner_;
  const char* p_;
  const char* end_;
};

CCompute::CCompute(int charsetMode) : charsetMode_(charsetMode) {}

CVariant& CCompute::ExpressionVariable(std::string_view name) {
  auto it = values_.find(name);
  if (it == values_.end()) it = values_.emplace(std::string(name), CVariant(0)).first;
  return it->second;
}

std::string CCompute::Evaluate(std::string_view expression) {
  CExpressionScanner scanner(*this, expression);
  COperand value;
  if (!scanner.Run(value)) return std::string();
  return value.TakeText();
}

}  // namespace velmora
