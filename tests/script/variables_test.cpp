// Values, the expression language and the engine's variable store.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/charset.h"
#include "save/serializer.h"
#include "script/velmora_variables.h"
#include "support/heap_peak.h"

namespace velmora {
namespace {

TEST(Variant, TextConversions) {
  struct Case {
    const char* text;
    std::int32_t number;
    bool numeric;
  };
  // The number is read as an unsigned 32-bit value whose bits are then taken as signed. So
  // "4294967295" (0xFFFFFFFF) gives -1, "-4294967295" wraps to 1, and both "0x80000000" and
  // "2147483648" give INT_MIN. Reading as a number and counting as numeric are separate: " 12"
  // reads as 12 yet is not numeric, while "-" and "0x" read as 0 and are numeric.
  const Case cases[] = {
      {"123", 123, true},
      {"-5", -5, true},
      {"0x10", 16, true},
      {"0X1f", 31, true},
      {"0x", 0, true},
      {"0xg", 0, false},
      {"-0x10", 0, false},
      {" 12", 12, false},
      {"12abc", 12, false},
      {"+7", 7, false},
      {"", 0, false},
      {"-", 0, true},
      {"abc", 0, false},
      {"4294967295", -1, true},
      {"4294967296", -1, true},  // overflow gives ULONG_MAX
      {"-4294967295", 1, true},
      {"0x80000000", INT_MIN, true},
      {"2147483648", INT_MIN, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A value built from text must stay text and give back exactly that text even after ToInt, so
    // converting never rewrites the stored string.
    CVariant v{std::string(c.text)};
    EXPECT_TRUE(v.IsText());
    EXPECT_EQ(v.ToInt(), c.number);
    EXPECT_EQ(v.IsNumeric(), c.numeric);
    EXPECT_EQ(v.ToText(), c.text);
  }
}

// An integer value renders its text on demand and caches it. SetInt must drop that cache, or
// ToText would still answer "-12" after the value became INT_MIN.
TEST(Variant, IntegerFormAndCache) {
  CVariant v(-12);
  EXPECT_FALSE(v.IsText());
  EXPECT_TRUE(v.IsNumeric());
  EXPECT_EQ(v.ToText(), "-12");
  v.SetInt(INT_MIN);
  EXPECT_EQ(v.ToText(), "-2147483648");  // the cached "-12" was dropped
  v.SetText("05");
  EXPECT_EQ(v.ToInt(), 5);
  EXPECT_TRUE(v.EqualsInt(5));
  // "5 " still reads as 5, but EqualsInt fails because the trailing space makes the text
  // non-numeric. EqualsInt therefore needs numeric text and does not just compare ToInt.
  v.SetText("5 ");
  EXPECT_EQ(v.ToInt(), 5);
  EXPECT_FALSE(v.EqualsInt(5));  // not numeric
}

// Unlike the variant's wrapping conversion, StrToLong32 saturates: out-of-range input clamps to
// INT_MAX or INT_MIN, and "FFFFFFFF" in base 16 clamps to INT_MAX too. StrToULong32 accepts a "0x"
// prefix in base 16 and turns "-1" into 0xFFFFFFFF.
TEST(Variant, CNumberReaders) {
  EXPECT_EQ(StrToLong32("99999999999", 10), INT_MAX);
  EXPECT_EQ(StrToLong32("-99999999999", 10), INT_MIN);
  EXPECT_EQ(StrToLong32("-2147483648", 10), INT_MIN);
  EXPECT_EQ(StrToLong32("FFFFFFFF", 16), INT_MAX);
  EXPECT_EQ(StrToULong32("0x1A", 16), 26u);
  EXPECT_EQ(StrToULong32("-1", 10), 0xFFFFFFFFu);
  // end starts at 99 so the test can see it being written. With no digits after "  -" it is set
  // back to 0, the start; " 42x" stops at the 'x', offset 3, past the leading space.
  std::size_t end = 99;
  EXPECT_EQ(StrToULong32("  -", 10, &end), 0u);
  EXPECT_EQ(end, 0u);
  EXPECT_EQ(StrToLong32(" 42x", 10, &end), 42);
  EXPECT_EQ(end, 3u);
}

// Delete has two modes: when the exact name exists, only that name goes; otherwise every name
// under "name." goes. "ab.c" survives the second call because the tree needs the dot, and an empty
// name clears the whole store.
TEST(Variables, DeleteNameOrTree) {
  CVariables vars;
  for (const char* n : {"a", "a.b", "a.c", "ab.c", "b"}) vars.SetInt(n, 1);
  vars.Delete("a");  // exists: removed alone
  EXPECT_EQ(vars.Find("a"), nullptr);
  EXPECT_NE(vars.Find("a.b"), nullptr);
  EXPECT_NE(vars.Find("a.c"), nullptr);
  vars.Delete("a");  // gone now: the tree goes
  EXPECT_EQ(vars.Find("a.b"), nullptr);
  EXPECT_EQ(vars.Find("a.c"), nullptr);
  EXPECT_NE(vars.Find("ab.c"), nullptr);
  vars.Delete("");
  EXPECT_TRUE(vars.Values().empty());
}

class Expressions : public ::testing::Test {
 protected:
  CVelmoraVariables vars{kCharsetUtf8};
};

// f.x holds numeric text, so f.x+1 is 17; f.t holds plain text. f.a2 is reached through
// "f.a(1+1)", because a parenthesised expression after a name appends its value to the name. 変数
// checks that a multibyte UTF-8 name parses as one name.
TEST_F(Expressions, Table) {
  vars.SetText("f.x", "0x10");
  vars.SetText("f.t", "hello");
  vars.SetInt("f.a2", 7);
  vars.SetInt("変数", 2);
  struct Case {
    const char* expression;
    const char* result;
  };
  // Division truncates toward zero (-7/2 is -3), a remainder takes the dividend's sign (7%-3 is
  // 1), and dividing by zero fails. "+" adds when both sides are numeric and otherwise
  // concatenates; '0x'+'a' makes "0xa", which is numeric again, so adding 1 gives 11. Arithmetic
  // wraps at 32 bits: 65536*65536 is 0 and INT_MIN/-1 stays INT_MIN. A unary sign applies only to
  // a number literal, so "-f.x", "-(5)" and "--5" fail.
  const Case cases[] = {
      {"10/3", "3"},
      {"-7/2", "-3"},
      {"7%-3", "1"},
      {"5%0", ""},
      {"5/0", ""},
      {"1+2", "3"},
      {"'1'+2", "3"},
      {"'a'+1", "a1"},
      {"'05'+1", "6"},
      {"f.x+1", "17"},
      {"f.t+' world'", "hello world"},
      {"'0x'+'a'+1", "11"},     // "0xa" is numeric again
      {"'0x'+'g'+1+1", "0xg11"},
      {"''+1+1", "2"},          // "" is not numeric, "1" is
      {"'-'+5", "5"},
      {"3-'1'", "2"},
      {"'05'==5", "0"},
      {"5=='05'", "1"},
      {"'05'!=5", "0"},
      {"'a'=='a'", "1"},
      {"'a'!='b'", "1"},
      {"f.t==f.t", "1"},
      {"2+3*4", "14"},
      {"(2+3)*4", "20"},
      {" ( 2 + 3 ) \t*\n4 ", "20"},
      {"1<2&&2<1||1", "1"},
      {"1<=1", "1"},
      {"2>=3", "0"},
      {"2>1", "1"},
      {"1 && 0", "0"},
      {"0 || 3", "1"},
      {"1 2", ""},
      {"3+", ""},
      {"", ""},
      {"()", ""},
      {"((1))", "1"},
      {"(1", ""},
      {"1)", ""},
      {"-5", "-5"},
      {"+5", "5"},
      {"2*-3", "-6"},
      {"- 5", "-5"},
      {"--5", ""},
      {"+-5", ""},
      {"-f.x", ""},
      {"-(5)", ""},
      {"*5", ""},
      {"1**2", ""},
      {"0x1F+1", "32"},
      {"0xFFFFFFFF", "2147483647"},
      {"99999999999", "2147483647"},
      {"12abc", ""},
      {"2147483647+1", "-2147483648"},
      {"0-2147483647-2", "2147483647"},
      {"65536*65536", "0"},
      {"(0-2147483647-1)/-1", "-2147483648"},
      {"(0-2147483647-1)%-1", "0"},
      {"f.a(1+1)", "7"},
      {"f.a(1+1)+1", "8"},
      {"'it\\'s'", "it's"},
      {"'abc", "abc"},
      {"変数+1", "3"},
      // One row per pair of neighbouring precedence levels: each gives
      // another result when the two levels are merged or swapped.
      {"1<0+2", "1"},
      {"0==1<0", "1"},
      {"0&&1==0", "0"},
      {"1||0&&0", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    // An empty string is the failure result, so rows expecting "" cover syntax errors and runtime
    // faults alike. Equality is not symmetric: '05'==5 gives 0 while 5=='05' gives 1.
    EXPECT_EQ(vars.Evaluate(c.expression), c.result);
  }
}

// GetInt only reads a missing name as 0, whereas Evaluate creates it holding 0.
TEST_F(Expressions, NamesAreCreatedWithZero) {
  EXPECT_EQ(vars.GetInt("t.none"), 0);
  EXPECT_EQ(vars.Find("t.none"), nullptr);  // get-int creates nothing
  EXPECT_EQ(vars.Evaluate("t.none"), "0");
  ASSERT_NE(vars.Find("t.none"), nullptr);
  // Both sides are evaluated: && does not skip the right one.
  EXPECT_EQ(vars.Evaluate("0 && f.right"), "0");
  EXPECT_NE(vars.Find("f.right"), nullptr);
  // "=", "!", "&" and "|" alone belong to names.
  EXPECT_EQ(vars.Evaluate("a=b"), "0");
  EXPECT_NE(vars.Find("a=b"), nullptr);
  EXPECT_EQ(vars.Evaluate("!x|y&z"), "0");
  EXPECT_NE(vars.Find("!x|y&z"), nullptr);
  // A malformed expression may still have created its names.
  EXPECT_EQ(vars.Evaluate("f.left 1"), "");
  EXPECT_NE(vars.Find("f.left"), nullptr);
}

TEST_F(Expressions, LongConcatenationsAndTheVariablesTheyRead) {
  // Every partial string is freed once the next "+" has used it; kept, the
  // partials of this sum would take gigabytes.
  constexpr int kTerms = 80000;
  // The expression has 80000 literals joined by "+", 319999 bytes in all; the result must be 80000
  // 'a's.
  std::string expression = "'a'";
  for (int i = 1; i < kTerms; ++i) expression += "+'a'";
  std::string result;
  std::size_t peak = test::HeapPeakDuring([&] { result = vars.Evaluate(expression); });
  EXPECT_EQ(result, std::string(kTerms, 'a'));
  // The 64 MiB bound is checked only where the heap peak can be measured; elsewhere only the
  // result is compared.
  if (test::HeapPeakAvailable()) {
    EXPECT_LT(peak, 64u << 20) << "linear: well under 200 bytes per byte of expression";
  }

  // A variable on either side is read, never taken over.
  vars.SetText("f.t", "hi");
  // f.t appears three times and must read "hi" each time. The following checks show it still holds
  // "hi" after being used in sums.
  EXPECT_EQ(vars.Evaluate("f.t+f.t+'!'+f.t"), "hihi!hi");
  EXPECT_EQ(vars.Evaluate("(f.t)+'?'"), "hi?");
  EXPECT_EQ(vars.Evaluate("f.t"), "hi");
  EXPECT_EQ(vars.GetText("f.t"), "hi");
}

TEST_F(Expressions, DeepNestingFailsWithoutCrashing) {
  EXPECT_EQ(vars.Evaluate(std::string(100, '(') + "1" + std::string(100, ')')), "1");
  // 100 levels of parentheses evaluate normally, but 100000 levels must end with the empty failure
  // result and not bring the process down.
  EXPECT_EQ(vars.Evaluate(std::string(100000, '(') + "1" + std::string(100000, ')')), "");
}

TEST(ExpressionsShiftJis, TrailBytesStayInNames) {
  // 0x83 0x7C is one character whose trail byte is "|": "|x" follows it, so
  // no "||" operator is seen and the whole text names one variable.
  CVelmoraVariables vars(kCharsetShiftJis);
  EXPECT_EQ(vars.Evaluate("\x83\x7C|x"), "0");
  EXPECT_NE(vars.Find("\x83\x7C|x"), nullptr);
  // A backslash trail byte inside a string literal is not an escape.
  EXPECT_EQ(vars.Evaluate("'\x95\x5C'"), "\x95\x5C");
}

// The global-changed flag is raised only by a write under "g." that changes the stored value. Text
// "5" over integer 5 leaves it clear, while "05" over 5 raises it because the text differs. Writes
// under "f." and "s." never raise it, and neither does deleting a "g." name that does not exist.
TEST(VelmoraVariables, GlobalChangedOnlyOnRealChanges) {
  CVelmoraVariables vars(kCharsetUtf8);
  vars.SetInt("g.x", 5);
  EXPECT_TRUE(vars.GlobalChanged());
  vars.SetGlobalChanged(false);
  vars.SetInt("g.x", 5);
  vars.SetText("g.x", "5");
  EXPECT_FALSE(vars.GlobalChanged());
  vars.SetText("g.x", "05");  // same number, different text
  EXPECT_TRUE(vars.GlobalChanged());
  vars.SetGlobalChanged(false);
  vars.SetInt("g.x", 5);  // "05" equals 5 as a number
  EXPECT_FALSE(vars.GlobalChanged());
  vars.SetInt("f.x", 1);
  vars.SetText("s.x", "1");
  EXPECT_FALSE(vars.GlobalChanged());
  vars.Delete("g.none");
  EXPECT_FALSE(vars.GlobalChanged());
  vars.Delete("g.x");
  EXPECT_TRUE(vars.GlobalChanged());
}

// ClearGame keeps "g." and "s." names and drops "t.", "f." and unprefixed ones. A following
// Delete("") drops g.a but still spares s.a, and it raises the global-changed flag.
TEST(VelmoraVariables, DeleteAllAndClearGame) {
  CVelmoraVariables vars(kCharsetUtf8);
  for (const char* n : {"g.a", "s.a", "t.a", "f.a", "plain"}) vars.SetInt(n, 1);
  vars.ClearGame();
  EXPECT_NE(vars.Find("g.a"), nullptr);
  EXPECT_NE(vars.Find("s.a"), nullptr);
  EXPECT_EQ(vars.Find("t.a"), nullptr);
  EXPECT_EQ(vars.Find("f.a"), nullptr);
  EXPECT_EQ(vars.Find("plain"), nullptr);
  vars.SetGlobalChanged(false);
  vars.Delete("");
  EXPECT_EQ(vars.Find("g.a"), nullptr);
  EXPECT_NE(vars.Find("s.a"), nullptr);
  EXPECT_TRUE(vars.GlobalChanged());
}

// Scopes lay parameters over the engine map. SetScopeText is ignored while no scope is open, and a
// read of a name sees the top scope before the map. SetText always writes the map beneath, so
// "world" stays hidden until every scope is popped. Evaluate creates missing names in the map too,
// so f.fresh outlives the pops.
TEST(VelmoraVariables, MacroScope) {
  CVelmoraVariables vars(kCharsetUtf8);
  vars.SetScopeText("text", "ignored");  // no scope open
  EXPECT_EQ(vars.Find("text"), nullptr);
  vars.PushScope();
  vars.SetScopeText("text", "hello");
  EXPECT_EQ(vars.GetText("text"), "hello");
  vars.SetText("text", "hello");  // equal to the parameter, yet a real write
  EXPECT_EQ(vars.Values().at("text").ToText(), "hello");
  vars.SetText("text", "world");
  EXPECT_EQ(vars.GetText("text"), "hello");
  EXPECT_EQ(vars.Evaluate("text+'!'"), "hello!");
  EXPECT_EQ(vars.Evaluate("f.fresh"), "0");  // created in the engine map
  vars.PushScope();
  EXPECT_EQ(vars.GetText("text"), "world");  // only the top scope is seen
  vars.PopScope();
  vars.PopScope();
  vars.PopScope();  // one too many is harmless
  EXPECT_EQ(vars.ScopeDepth(), 0u);
  EXPECT_EQ(vars.GetText("text"), "world");
  EXPECT_NE(vars.Find("f.fresh"), nullptr);
}

// The result is an ordered map of text forms: the integer g.b comes back as "2", and the "s." name
// is left out.
TEST(VelmoraVariables, TextsWithPrefix) {
  CVelmoraVariables vars(kCharsetUtf8);
  vars.SetInt("g.b", 2);
  vars.SetText("g.a", "x");
  vars.SetInt("s.c", 3);
  auto globals = vars.TextsWithPrefix("g.");
  EXPECT_EQ(globals, (std::map<std::string, std::string>{{"g.a", "x"}, {"g.b", "2"}}));
}

// Both serializer modes must round-trip. On load, "f." and unprefixed names and the scope stack
// are replaced by the saved ones. The loader's own "g." and "s." names are kept, and the saved
// "g.", "s." and "t." names are not restored. Integers come back as text that still reads as the
// same number.
TEST(VelmoraVariables, SaveFormRoundTrip) {
  for (bool compact : {false, true}) {
    SCOPED_TRACE(compact);
    CVelmoraVariables saved(kCharsetUtf8);
    saved.SetInt("f.a", -1);
    saved.SetText("f.b", "x y");
    saved.SetInt("plain", 3);
    saved.SetInt("g.c", 1);
    saved.SetInt("s.d", 1);
    saved.SetInt("t.e", 1);
    saved.PushScope();
    saved.SetScopeText("p", "q");
    saved.PushScope();
    saved.SetScopeText("r", "s");

    CSerializer writer;
    writer.SetCompact(compact);
    writer.WriteObject(saved, 30);
    std::string bytes = writer.Finish();

    CVelmoraVariables loaded(kCharsetUtf8);
    loaded.SetInt("f.z", 1);
    loaded.SetInt("g.keep", 1);
    loaded.SetInt("s.keep", 1);
    // This scope is replaced by the two saved ones, so the depth after loading is 2, not 3.
    loaded.PushScope();
    CSerializer reader;
    reader.SetCompact(compact);
    ASSERT_TRUE(reader.Attach(CSerializer::kTrailingDirectory, bytes));
    ASSERT_TRUE(reader.ReadObject(loaded, 30));

    EXPECT_EQ(loaded.Find("f.z"), nullptr);
    EXPECT_NE(loaded.Find("g.keep"), nullptr);
    EXPECT_NE(loaded.Find("s.keep"), nullptr);
    EXPECT_EQ(loaded.Find("g.c"), nullptr);
    EXPECT_EQ(loaded.Find("s.d"), nullptr);
    EXPECT_EQ(loaded.Find("t.e"), nullptr);
    ASSERT_NE(loaded.Find("f.a"), nullptr);
    EXPECT_TRUE(loaded.Find("f.a")->IsText());  // saved as text
    EXPECT_EQ(loaded.GetInt("f.a"), -1);
    EXPECT_EQ(loaded.GetText("plain"), "3");
    ASSERT_EQ(loaded.ScopeDepth(), 2u);
    EXPECT_EQ(loaded.GetText("r"), "s");
    EXPECT_EQ(loaded.GetText("p"), "");
    loaded.PopScope();
    EXPECT_EQ(loaded.GetText("p"), "q");
    EXPECT_EQ(loaded.GetText("f.b"), "x y");
  }
}

// The save is cut every 7 bytes, from empty to whole, and each piece is loaded. Attach and
// ReadObject may fail here; the test only requires that loading never yields more than the 20
// saved values or the one saved scope.
TEST(VelmoraVariables, TruncatedSaveLoadsWhatIsThere) {
  CVelmoraVariables saved(kCharsetUtf8);
  for (int i = 0; i < 20; ++i) saved.SetInt("f.v" + std::to_string(i), i);
  saved.PushScope();
  saved.SetScopeText("p", "q");
  CSerializer writer;
  writer.SetCompact(true);
  writer.WriteObject(saved);
  std::string bytes = writer.Finish();
  for (std::size_t cut = 0; cut <= bytes.size(); cut += 7) {
    CVelmoraVariables loaded(kCharsetUtf8);
    CSerializer reader;
    reader.SetCompact(true);
    reader.Attach(CSerializer::kTrailingDirectory, bytes.substr(0, cut));
    reader.ReadObject(loaded);
    EXPECT_LE(loaded.Values().size(), 20u);
    EXPECT_LE(loaded.ScopeDepth(), 1u);
  }
}

}  // namespace
}  // namespace velmora
