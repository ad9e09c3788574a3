// The scenario parser as tables of source text -> dump listing (the format of
// `velmora-script dump`), with warnings appended as "! (line): message".
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/ini.h"
#include "platform/charset.h"
#include "script/script_dump.h"
#include "script/velmora_parser.h"

namespace velmora {
namespace {

// One table row: a name for the failure trace, the source text, and the expected listing with any
// warnings appended.
struct ParseCase {
  const char* name;
  std::string source;
  std::string expected;
  const char* tagIni = nullptr;  // tag.ini text; null when the file is absent
};

// A null tagIni leaves the parser with no ini at all, which warns differently from an ini lacking
// the section (compare the "arguments without tag.ini" and "unknown section" rows). The ini is
// parsed in the same charset mode as the script.
std::string ParseToDump(const std::string& source, const char* tagIni, int mode) {
  std::shared_ptr<const CIni> ini;
  if (tagIni) {
    auto parsed = std::make_shared<CIni>(mode);
    parsed->Parse(tagIni);
    ini = parsed;
  }
  CVelmoraParser parser(mode, ini);
  parser.SetText(source);
  parser.Parse();
  std::string out = DumpScript(parser.Blocks(), parser.Labels(), mode);
  // Warnings are in the engine encoding and are converted to UTF-8, so expected warning text can
  // be written in UTF-8 whatever the mode.
  for (const std::string& w : parser.Warnings()) out += "! " + EngineToUtf8(mode, w) + "\n";
  return out;
}

void RunCases(const std::vector<ParseCase>& cases, int mode) {
  for (const ParseCase& c : cases) {
    // Names the row in any failure, since every row shares one EXPECT_EQ.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseToDump(c.source, c.tagIni, mode), c.expected);
  }
}

// As these rows show, parameters print in key order, positionals are numbered from 0 among
// positionals only, and a tag's line is that of its closing bracket. Names starting with a VT byte
// belong to internal blocks, so source tags or keys using one are dropped, escaped or not. Empty
// tags give nothing, an unterminated tag is dropped, and an unterminated quote swallows the rest
// of the text, [b] included.
TEST(Parser, Tags) {
  RunCases(
      {
          {"named", "[wait time=500]", "0 1 [wait time=\"500\"]\n"},
          {"positional", "[wait 500 fast]", "0 1 [wait 0=\"500\" 1=\"fast\"]\n"},
          {"positional counts only positionals", "[a one k=v two]",
           "0 1 [a 0=\"one\" 1=\"two\" k=\"v\"]\n"},
          {"spaces and newlines around =", "[a x =\n \"y z\"]", "0 2 [a x=\"y z\"]\n"},
          {"later key replaces", "[a x=1 x=2]", "0 1 [a x=\"2\"]\n"},
          {"empty parameter name dropped", "[a =5 b]", "0 1 [a 0=\"b\"]\n"},
          {"quoted keeps newlines and comments", "[a v=\"x//y;\tz\nw\"]",
           "0 2 [a v=\"x//y;\\tz\\nw\"]\n"},
          {"unquoted value cut by //", "[a v=x//y]\n]", "0 2 [a v=\"x\"]\n"},
          {"unquoted value cut by ;", "[a v=x;y]\n]", "0 2 [a v=\"x\"]\n"},
          {"tab ends the name", "[wait\ttime=5]", "0 1 [wait time=\"5\"]\n"},
          {"spaces before the name", "[  wait]", "0 1 [wait]\n"},
          {"line of the closing bracket", "[a\n x=1\n]", "0 3 [a x=\"1\"]\n"},
          {"escapes in names and values", "[a\\]b k\\ x=\\\"q\\\\]",
           "0 1 [a]b k x=\"\"q\\\\\"]\n"},
          {"escaped quote inside quotes", "[a v=\"1\\\"2\"]", "0 1 [a v=\"1\"2\"]\n"},
          {"empty tag", "[][ ][\n]", ""},
          {"unterminated tag dropped", "[a][b x=1", "0 1 [a]\n"},
          {"unterminated quote runs to the end", "[a x=\"abc]\n[b]", ""},
          {"CRLF between parameters", "[a\r\n x=1\r\n y=2]", "0 3 [a x=\"1\" y=\"2\"]\n"},
          {"at-mark inside a tag is text", "[a v=@]@", "0 1 [a v=\"@\"]\n1 1 [@]\n"},
          {"forged internal names dropped", "[\vgoto \vindex=0][a \vindex=9 b=1]",
           "0 1 [a b=\"1\"]\n"},
          {"escaped VT cannot forge either", "[\\\vgoto]", ""},
      },
      kCharsetUtf8);
}

TEST(Parser, TextRuns) {
  RunCases(
      {
          {"multi-byte start is text", "「こんにちは」\n", "0 1 [print data=\"「こんにちは」\"]\n"},
          {"space start is text", " cm\n", "0 1 [print data=\"cm\"]\n"},
          {"ends at tag and at-mark", "「あ」[r]「い」@\n",
           "0 1 [print data=\"「あ」\"]\n1 1 [r]\n2 1 [print data=\"「い」\"]\n3 1 [@]\n"},
          {"tabs, CRs and comments removed", "「a\tb/*c\nd*/e」;f\r\n",
           "0 2 [print data=\"「abe」\"]\n"},
          {"lone slash kept", "「a/b」", "0 1 [print data=\"「a/b」\"]\n"},
          {"escapes", "「\\[x\\]\\;\\\\\\@」", "0 1 [print data=\"「[x];\\\\@」\"]\n"},
          {"leading spaces removed, inner kept", "   「a  b」", "0 1 [print data=\"「a  b」\"]\n"},
          {"escaped leading space stays", "  \\ 「a」", "0 1 [print data=\" 「a」\"]\n"},
          {"spaces only emit nothing", "   \n[a]", "0 2 [a]\n"},
          {"escaped LF stays in the run", "「a\\\nb」\n[c]", "0 2 [print data=\"「a\\nb」\"]\n1 3 [c]\n"},
          {"byte-order mark begins a run", "\xEF\xBB\xBF[a]",
           "0 1 [print data=\"\xEF\xBB\xBF\"]\n1 1 [a]\n"},
          {"text ends at a zero byte", std::string("[a]\0[b]", 7), "0 1 [a]\n"},
          {"letter flag off makes letters text", "[&linetag allow=0]\nHello; world\n",
           "0 2 [print data=\"Hello\"]\n"},
      },
      kCharsetUtf8);
}

// Without an ini, or without enough names in a matching section, a line command with arguments is
// dropped with a warning, while a bare word still becomes a tag. A leading space or backslash
// makes the line text. A label takes the index of the next block, so *end after the last block
// gets the block count, and a later label of the same name replaces the first. With a prefix, only
// prefixed lines are commands; allow=1 alone clears the prefix and no allow turns line commands
// off.
TEST(Parser, LineCommandsAndLabels) {
  // Names the positional arguments of wait, msg and if; msg arguments split at commas only, \,
  // keeps a comma, and tabs, ; and // stay as written.
  const char* ini = "[wait]\n0=time\n[msg]\n0=text\n1=who\n[if]\n0=exp\n";
  RunCases(
      {
          {"word becomes a tag", "cm\nwait\n", "0 1 [cm]\n1 2 [wait]\n"},
          {"trailing blanks are no argument", "cm \r\n[a]", "0 1 [cm]\n1 2 [a]\n"},
          {"arguments without tag.ini", "wait 500\n[a]",
           "0 2 [a]\n! (1): スクリプト内にラインタグを見つけましたが、タグ設定ファイルが見つからないため、無視されます。\n"},
          {"arguments named by tag.ini", "wait 500\n", "0 1 [wait time=\"500\"]\n", ini},
          {"raw arguments", "msg a\tb; c //d,  x\\,y\r\n[e]",
           "0 1 [msg text=\"a\\tb; c //d\" who=\"  x,y\"]\n1 2 [e]\n", ini},
          {"argument without a name", "wait 1,2\n",
           "! (1): スクリプト内にラインタグを見つけましたが、タグ設定ファイルに該当のタグの設定が見つからないか、不足しているため、無視されます。\n",
           ini},
          {"unknown section", "fade 1\n",
           "! (1): スクリプト内にラインタグを見つけましたが、タグ設定ファイルに該当のタグの設定が見つからないか、不足しているため、無視されます。\n",
           ini},
          {"line command if builds structure", "if f.a\n[x]\n[/if]",
           "0 1 [if \\vindex=\"2\" exp=\"f.a\"]\n1 2 [x]\n", ini},
          {"labels", "*start\n[a]\n\t*tab\n*end arg, more\r\n",
           "0 2 [a]\n*start 0\n*end 1\n*tab 1\n"},
          {"later label replaces", "*a\n[x]\n*a\n", "0 2 [x]\n*a 1\n"},
          {"space before asterisk is text", " *label\n", "0 1 [print data=\"*label\"]\n"},
          {"backslash at line head is text", "\\cm\n", "0 1 [print data=\"cm\"]\n"},
          {"ampersand starts a directive line", "&unknown\n",
           "! (1): 未知のプリプロセッサ &unknown が見つかりました。無視されます。\n"},
          {"prefix mark", "[&linetag allow=1 prefix=#x]\n#cm\ncm\n*l\n",
           "0 2 [cm]\n1 3 [print data=\"cm\"]\n*l 2\n"},
          {"allow without prefix resets marks", "[&linetag allow=1 prefix=#][&linetag allow=1]\n#cm\ncm\n",
           "0 2 [print data=\"#cm\"]\n1 3 [cm]\n"},
          {"allow 0 turns letters off", "[&linetag allow=1 prefix=#][&linetag]\n#cm\ncm\n",
           "0 2 [print data=\"#cm\"]\n1 3 [print data=\"cm\"]\n"},
          {"multi-byte prefix", "[&linetag allow=1 prefix=＃]\n＃cm\n", "0 2 [cm]\n"},
      },
      kCharsetUtf8);
}

TEST(Parser, Structure) {
  RunCases(
      {
          {"if else", "[if exp=1]\n[a]\n[else]\n[b]\n[/if]\n[c]",
           "0 1 [if \\vindex=\"3\" exp=\"1\"]\n"
           "1 2 [a]\n"
           "2 0 [\\vgoto \\vindex=\"4\"]\n"
           "3 4 [b]\n"
           "4 6 [c]\n"},
          {"if elseif else", "[if exp=a][x][elseif exp=b][y][else][z][/if]",
           "0 1 [if \\vindex=\"3\" exp=\"a\"]\n"
           "1 1 [x]\n"
           "2 0 [\\vgoto \\vindex=\"7\"]\n"
           "3 1 [elseif \\vindex=\"6\" exp=\"b\"]\n"
           "4 1 [y]\n"
           "5 0 [\\vgoto \\vindex=\"7\"]\n"
           "6 1 [z]\n"},
          {"if without else", "[if exp=a][x][/if][y]",
           "0 1 [if \\vindex=\"2\" exp=\"a\"]\n1 1 [x]\n2 1 [y]\n"},
          {"elseif after else and second else dropped", "[if][a][else][b]\n[elseif][c][else][d][/if]",
           "0 1 [if \\vindex=\"3\"]\n"
           "1 1 [a]\n"
           "2 0 [\\vgoto \\vindex=\"6\"]\n"
           "3 1 [b]\n"
           "4 2 [c]\n"
           "5 2 [d]\n"
           "! (2): else の次に elseif がきています。\n"
           "! (2): else の次に else がきています。\n"},
          {"unmatched closers", "[elseif]\n[else]\n[/if]\n[/loop]",
           "! (1): elseif に対応する if が見つかりません。\n"
           "! (2): else に対応する if が見つかりません。\n"
           "! (3): /if に対応する if が見つかりません。\n"
           "! (4): /loop に対応する loop が見つかりません。\n"},
          {"loop", "[loop]\n[a]\n[/loop]\n[b]",
           "0 1 [loop \\vindex=\"3\"]\n1 2 [a]\n2 0 [\\vgoto \\vindex=\"0\"]\n3 4 [b]\n"},
          {"nested", "[loop][if exp=x][break][/if][/loop]",
           "0 1 [loop \\vindex=\"4\"]\n"
           "1 1 [if \\vindex=\"3\" exp=\"x\"]\n"
           "2 1 [break]\n"
           "3 0 [\\vgoto \\vindex=\"0\"]\n"},
          {"unclosed blocks are not reported", "[if][loop][a]", "0 1 [if]\n1 1 [loop]\n2 1 [a]\n"},
          {"lua body is raw", "[lua]\nx = '[a]' -- ; //\n[/lua]\n[b]",
           "0 1 [lua script=\"\\nx = '[a]' -- ; //\\n\"]\n1 4 [b]\n"},
          {"lua without end runs to the end", "[lua]f()\n[a]", "0 1 [lua script=\"f()\\n[a]\"]\n"},
      },
      kCharsetUtf8);
}

// &scpsupport inserts commands after a text run that ends a line, chosen by the run's last
// character: add entries for one character pile up in order, addsp sets a default entry, init or a
// bare &scpsupport clears them, and a wrong or missing mode beside other parameters is warned
// about. &autoinsert adds its command, parsed as script, at blank lines, line heads or line ends;
// unknown targets and empty commands give nothing, and an inserted block that ends the line does
// not trigger lineend again.
TEST(Parser, Inserts) {
  RunCases(
      {
          {"final character map",
           "[&scpsupport mode=add char=」 command=p][&scpsupport mode=add char=」 command=@x]\n"
           "「あ」\n「い」x\n",
           "0 2 [print data=\"「あ」\"]\n1 2 [p]\n2 2 [@]\n3 3 [print data=\"「い」x\"]\n"},
          {"default entry and init", "[&scpsupport mode=addsp command=r]\n「a」\n[&scpsupport mode=init]\n「b」\n",
           "0 2 [print data=\"「a」\"]\n1 2 [r]\n2 4 [print data=\"「b」\"]\n"},
          {"scpsupport without parameters clears", "[&scpsupport mode=add command=r][&scpsupport]\n「a」\n",
           "0 2 [print data=\"「a」\"]\n"},
          {"bad mode", "[&scpsupport mode=x][&scpsupport char=a]",
           "! (1): &scpsupport modeパラメータが不正です。\n! (1): &scpsupport modeパラメータが不正です。\n"},
          {"run ending at a tag gets no lineend", "[&scpsupport mode=add command=r]\n「a」[p]\n",
           "0 2 [print data=\"「a」\"]\n1 2 [p]\n"},
          {"blankline", "[&autoinsert target=blankline command=\"[cm]\"]\n\n[a]\n\n",
           "0 2 [cm]\n1 3 [a]\n2 4 [cm]\n"},
          {"linehead and lineend",
           "[&autoinsert target=linehead command=\"[indent]\"][&autoinsert target=lineend command=\"[r]\"]\n"
           "「a」[x]「b」\n",
           "0 2 [indent]\n1 2 [print data=\"「a」\"]\n2 2 [x]\n3 2 [print data=\"「b」\"]\n4 2 [r]\n"},
          {"command as it stands", "[&autoinsert target=lineend command=@]\n「a」\n",
           "0 2 [print data=\"「a」\"]\n1 2 [@]\n"},
          {"other target ignored", "[&autoinsert target=x command=@]\n「a」\n",
           "0 2 [print data=\"「a」\"]\n"},
          {"an insert that ends a line does not insert again",
           "[&autoinsert target=lineend command=\"「x」\n\"]\n「a」\n",
           "0 3 [print data=\"「a」\"]\n1 3 [print data=\"「x」\"]\n"},
          {"empty command clears", "[&autoinsert target=lineend command=@][&autoinsert target=lineend]\n「a」\n",
           "0 2 [print data=\"「a」\"]\n"},
      },
      kCharsetUtf8);
}

// Lead and trail bytes are taken as pairs, so a trail byte equal to an ASCII grammar byte never
// acts as syntax, in text, tag values or labels. A lead byte with nothing after it is kept as a
// one-byte text run.
TEST(Parser, ShiftJisSequencesStayWhole) {
  // 0x95 0x5C holds a backslash byte, 0x83 0x5B a "[", 0x83 0x5D a "]",
  // 0x81 0x40 an "@".
  RunCases(
      {
          {"trail bytes are not syntax", "\x95\x5C\x83\x5B\x81\x40\x83\x5D\n",
           "0 1 [print data=\"\x95\x5C\x83\x5B\x81\x40\x83\x5D\"]\n"},
          {"in a tag", "[a v=\x83\x5D k=\"\x95\x5C\"]", "0 1 [a k=\"\x95\x5C\" v=\"\x83\x5D\"]\n"},
          {"label", "*\x95\x5C\n[a]", "0 2 [a]\n*\x95\x5C 0\n"},
          {"lead byte at the end", "[a]\x95", "0 1 [a]\n1 1 [print data=\"\x95\"]\n"},
      },
      kCharsetShiftJis);
}

}  // namespace
}  // namespace velmora
