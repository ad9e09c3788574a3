// CScriptParser: the byte scanner of scenario text. It knows the lexical
// grammar (comments, escapes, line head, tags, line commands, text runs) and
// hands every item to a virtual hook; what the items become is the business
// of the derived parser.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "script/script_block.h"

namespace velmora {

class CScriptParser {
 public:
  explicit CScriptParser(int charsetMode);
  virtual ~CScriptParser();
  CScriptParser(const CScriptParser&) = delete;
  CScriptParser& operator=(const CScriptParser&) = delete;

  // The whole file. The text ends at its first zero byte, as a C string would.
  void SetText(std::string text);
  // Scans the text from line 1, at line head.
  void Parse();

  int GetCharsetMode() const { return charsetMode_; }

 protected:
  // The scan of `text` (the whole file) is about to begin.
  virtual void OnParseStart(std::string_view /*text*/) {}
  // "@" outside a tag.
  virtual void OnAtMark(int line) = 0;
  // A complete bracketed tag with a non-empty name; the hook may take the
  // strings. Called after the closing "]", so the hook may read on from there.
  virtual void OnTag(std::string& name, CScriptBlock::ParamMap& params, int line) = 0;
  // A text run with its leading spaces removed; never empty.
  virtual void OnText(const std::string& text, int line) = 0;
  // A line command; `mark` is the line-tag mark that began it, or "" when a
  // letter did. `line` is the command's own line.
  virtual void OnLineCommand(std::string_view mark, std::string& name,
                             std::vector<std::string>& args, int line) = 0;
  // An empty line's LF is about to be consumed.
  virtual void OnBlankLine() {}
  // A text run starts at line head.
  virtual void OnLineHead() {}
  // A text run ended at LF; `lastChar` is its last character ("" for an
  // empty run). The LF is consumed after the hook.
  virtual void OnLineEnd(const std::string& /*lastChar*/) {}

  // Parses `text` at the current position and line as if it stood in the
  // source, then resumes the outer text where it was.
  void ParseInsert(std::string text);
  // Reads the bytes from the current position up to `terminator` (matched on
  // character boundaries only) and moves past it, or to the end when there
  // is none.
  std::string ReadRawUntil(std::string_view terminator);
  int CurrentLine() const { return line_; }

  // Line-tag marks: characters that begin a line command at line head.
  void ResetLineTagMarks() { lineTagMarks_.assign(1, "*"); }
  void AddLineTagMark(std::string mark);
  // Whether an ASCII letter or "&" at line head begins a line command.
  void SetLetterLineTags(bool on) { letterLineTags_ = on; }
  // The first whole character of `text` ("" for an empty text).
  std::string FirstChar(std::string_view text) const;

 private:
  // What ends a token besides a space, an LF or a skip (tab, CR, comment).
  enum Stop : unsigned {
    kStopBracket = 1,
    kStopEquals = 2,
  };

  // Length of the character at `p` (p < end_), clamped to the text.
  std::size_t CharAt(const char* p) const {
    std::size_t n = charLength_[static_cast<unsigned char>(*p)];
    std::size_t left = static_cast<std::size_t>(end_ - p);
    return n < left ? n : left;
  }
  // A tab, CR or comment opener at the current position.
  bool AtSkip() const;
  void SkipItem();
  void SkipBlanks(bool spaces, bool newlines);
  void AppendChar(std::string& out);
  void ReadToken(std::string& out, unsigned stops, bool escapes);
  void ReadQuoted(std::string& out);

  void ParseItems();
  void ReadTag();
  void ReadLineCommand(std::size_t markLength);
  void ReadTextRun();

  int charsetMode_;
  unsigned char charLength_[256];
  std::string text_;
  const char* p_ = nullptr;
  const char* end_ = nullptr;
  int line_ = 1;
  int lineHead_ = 1;  // newlines consumed since the last other character
  std::vector<std::string> lineTagMarks_;
  bool letterLineTags_ = true;
  std::string run_;  // text-run buffer, reused between runs
};

}  // namespace velmora
