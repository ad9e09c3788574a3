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

struct Term {
  int op;           // kValue for a value
  CVariant* value;  // a variable or a temporary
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

  CVariant* Run() { return Expression(false, 0); }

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

  CVariant* Temporary(CVariant value) {
    owner_.temporaries_.push_back(std::move(value));
    return &owner_.temporaries_.back();
  }

  // A list up to the end (top level) or up to and past the matching ")".
  CVariant* Expression(bool nested, int depth) {
    if (depth > kMaxDepth) return nullptr;
    std::vector<Term> list;
    bool expectValue = true;
    int sign = 0;
    while (true) {
      while (p_ < end_ && IsBlank(*p_)) ++p_;
      if (p_ >= end_) {
        if (nested) return nullptr;  // "(" without ")"
        break;
      }
      const char c = *p_;
      if (c == ')') {
        if (!nested) return nullptr;
        ++p_;
        break;
      }
      int length = 0;
      if (int op = OperatorAt(p_, length)) {
        p_ += length;
        if (expectValue) {
          // Only a sign may stand where a value is due, and only before a number.
          if (sign != 0 || (op != kAdd && op != kSub)) return nullptr;
          sign = op == kSub ? -1 : 1;
          continue;
        }
        list.push_back({op, nullptr});
        expectValue = true;
        continue;
      }
      if (!expectValue) return nullptr;  // two values in a row
      CVariant* value = nullptr;
      if (c >= '0' && c <= '9') {
        value = Temporary(CVariant(Number(sign)));
      } else if (sign != 0) {
        return nullptr;
      } else if (c == '(') {
        ++p_;
        value = Expression(true, depth + 1);
      } else if (c == owner_.quote_) {
        value = Temporary(CVariant(StringLiteral()));
      } else {
        value = Name(depth);
      }
      if (!value) return nullptr;
      sign = 0;
      list.push_back({kValue, value});
      expectValue = false;
    }
    if (list.empty() || expectValue) return nullptr;
    return Reduce(list);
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
        CVariant* inner = Expression(true, depth + 1);
        if (!inner) return nullptr;
        name += inner->ToText();
        continue;
      }
      std::size_t n = CharAt(p_);
      name.append(p_, n);
      p_ += n;
    }
    return &owner_.ExpressionVariable(name);
  }

  CVariant* Apply(const CVariant& a, int op, const CVariant& b) {
    const auto ua = static_cast<std::uint32_t>(a.ToInt());
    const auto ub = static_cast<std::uint32_t>(b.ToInt());
    const std::int32_t ia = a.ToInt(), ib = b.ToInt();
    switch (op) {
      case kMul: return Temporary(CVariant(Wrap(ua * ub)));
      case kDiv:
        if (ib == 0) return nullptr;
        return Temporary(CVariant(ib == -1 ? Wrap(0u - ua) : ia / ib));
      case kMod:
        if (ib == 0) return nullptr;
        return Temporary(CVariant(ib == -1 ? 0 : ia % ib));
      case kAdd:
        if (a.IsNumeric() && b.IsNumeric()) return Temporary(CVariant(Wrap(ua + ub)));
        return Temporary(CVariant(a.ToText() + b.ToText()));
      case kSub: return Temporary(CVariant(Wrap(ua - ub)));
      case kLt: return Temporary(CVariant(ia < ib ? 1 : 0));
      case kGt: return Temporary(CVariant(ia > ib ? 1 : 0));
      case kLe: return Temporary(CVariant(ia <= ib ? 1 : 0));
      case kGe: return Temporary(CVariant(ia >= ib ? 1 : 0));
      case kEq: {
        bool equal = !a.IsText() && b.IsNumeric() ? ia == ib : a.ToText() == b.ToText();
        return Temporary(CVariant(equal ? 1 : 0));
      }
      case kNe: {
        bool equal = a.IsNumeric() && b.IsNumeric() ? ia == ib : a.ToText() == b.ToText();
        return Temporary(CVariant(equal ? 0 : 1));
      }
      case kAnd: return Temporary(CVariant(ia != 0 && ib != 0 ? 1 : 0));
      default: return Temporary(CVariant(ia != 0 || ib != 0 ? 1 : 0));
    }
  }

  // Values and operators alternate, beginning and ending with a value. Each
  // pass folds its operators left to right, compacting the list in place.
  CVariant* Reduce(std::vector<Term>& list) {
    for (int level = 0; level < kPrecedenceLevels && list.size() > 1; ++level) {
      std::size_t out = 1;
      for (std::size_t i = 1; i + 1 < list.size(); i += 2) {
        if (Precedence(list[i].op) == level) {
          CVariant* result = Apply(*list[out - 1].value, list[i].op, *list[i + 1].value);
          if (!result) return nullptr;
          list[out - 1].value = result;
        } else {
          list[out] = list[i];
          list[out + 1] = list[i + 1];
          out += 2;
        }
      }
      list.resize(out);
    }
    return list.size() == 1 ? list[0].value : nullptr;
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
  CVariant* value = scanner.Run();
  std::string result = value ? value->ToText() : std::string();
  temporaries_.clear();
  return result;
}

}  // namespace velmora
