// The scanner behind CVelmoraParser. Every position it stops at is a
// character boundary: a multi-byte sequence is always stepped over whole, so
// its trail bytes never act as brackets, comment openers or escapes.
#include "script/script_parser.h"

#include <cstring>

#include "platform/charset.h"

namespace velmora {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// The lead-byte length table is filled once so that CharAt is a lookup; the line-tag marks start
// as "*" alone.
CScriptParser::CScriptParser(int charsetMode) : charsetMode_(charsetMode) {
  for (int b = 0; b < 256; ++b) {
    charLength_[b] = static_cast<unsigned char>(CharLength(charsetMode, static_cast<unsigned char>(b)));
  }
  ResetLineTagMarks();
}

CScriptParser::~CScriptParser() = default;

void CScriptParser::SetText(std::string text) {
  // Truncates at the first zero byte: "ab\0cd" keeps "ab".
  text.resize(std::strlen(text.c_str()));
  text_ = std::move(text);
}

void CScriptParser::Parse() {
  // p_ points into text_, so text_ must not change during a parse; lineHead_ 1 makes the first
  // line count as line head.
  p_ = text_.data();
  end_ = p_ + text_.size();
  line_ = 1;
  lineHead_ = 1;
  OnParseStart(text_);
  ParseItems();
}

void CScriptParser::AddLineTagMark(std::string mark) {
  if (!mark.empty()) lineTagMarks_.push_back(std::move(mark));
}

std::string CScriptParser::FirstChar(std::string_view text) const {
  if (text.empty()) return {};
  std::size_t n = charLength_[static_cast<unsigned char>(text[0])];
  return std::string(text.substr(0, n));
}

// Reads *p_, so callers keep p_ < end_; a "/" counts only when "/" or "*" follows it.
bool CScriptParser::AtSkip() const {
  char c = *p_;
  if (c == '\t' || c == '\r' || c == ';') return true;
  return c == '/' && end_ - p_ > 1 && (p_[1] == '/' || p_[1] == '*');
}

void CScriptParser::SkipItem() {
  char c = *p_;
  if (c == '\t' || c == '\r') {
    ++p_;
    return;
  }
  if (c == ';' || p_[1] == '/') {
    // A line comment stops before its LF, which then ends the line as usual.
    while (p_ < end_ && *p_ != '\n') p_ += CharAt(p_);
    return;
  }
  // Block comment: the LFs inside it still advance line_, and an unclosed one runs to the end of
  // the text.
  p_ += 2;
  while (p_ < end_) {
    if (*p_ == '*' && end_ - p_ > 1 && p_[1] == '/') {
      p_ += 2;
      return;
    }
    if (*p_ == '\n') ++line_;
    p_ += CharAt(p_);
  }
}

// Tabs, CRs and comments are always skipped; spaces and LFs only when asked, as between tag
// parameters, where both are.
void CScriptParser::SkipBlanks(bool spaces, bool newlines) {
  while (p_ < end_) {
    char c = *p_;
    if (c == ' ' && spaces) {
      ++p_;
    } else if (c == '\n' && newlines) {
      ++p_;
      ++line_;
    } else if (AtSkip()) {
      SkipItem();
    } else {
      break;
    }
  }
}

void CScriptParser::AppendChar(std::string& out) {
  std::size_t n = CharAt(p_);
  if (*p_ == '\n') ++line_;  // an escaped LF still ends a source line
  out.append(p_, n);
  p_ += n;
}

// Stops at anything that may end the token, then decides: with stops = kStopBracket, "a=b]" gives
// "a=b", because "=" is appended and the scan goes on. With escapes, "a\]b" gives "a]b". A ";" or
// a comment opener always ends the token.
void CScriptParser::ReadToken(std::string& out, unsigned stops, bool escapes) {
  out.clear();
  while (p_ < end_) {
    // Ordinary characters are copied as one span.
    const char* start = p_;
    while (p_ < end_) {
      auto c = static_cast<unsigned char>(*p_);
      if (c >= 0x80) {
        p_ += CharAt(p_);
      } else if (c == ' ' || c == '\n' || c == ']' || c == '=' || c == '\\' || c == '\t' || c == '\r' ||
                 c == ';' || c == '/') {
        break;
      } else {
        ++p_;
      }
    }
    out.append(start, static_cast<std::size_t>(p_ - start));
    if (p_ >= end_) return;
    const char c = *p_;
    if (c == ' ' || c == '\n' || (c == ']' && (stops & kStopBracket)) ||
        (c == '=' && (stops & kStopEquals)) || AtSkip()) {
      return;
    }
    if (c == '\\' && escapes) {
      ++p_;
      if (p_ == end_) return;
    }
    AppendChar(out);
  }
}

// An LF inside the quotes is kept and counted; an unclosed quote runs to the end of the text, and
// \" gives a quote.
void CScriptParser::ReadQuoted(std::string& out) {
  out.clear();
  ++p_;  // the opening quote
  while (p_ < end_) {
    const char* start = p_;
    while (p_ < end_) {
      auto c = static_cast<unsigned char>(*p_);
      if (c >= 0x80) {
        p_ += CharAt(p_);
      } else if (c == '"' || c == '\\' || c == '\n') {
        break;
      } else {
        ++p_;
      }
    }
    out.append(start, static_cast<std::size_t>(p_ - start));
    if (p_ >= end_) return;
    if (*p_ == '"') {
      ++p_;
      return;
    }
    if (*p_ == '\\') {
      ++p_;
      if (p_ == end_) return;
    }
    AppendChar(out);
  }
}

void CScriptParser::ParseItems() {
  while (true) {
    SkipBlanks(false, false);
    if (p_ >= end_) return;
    char c = *p_;
    if (c == '@') {
      ++p_;
      lineHead_ = 0;
      OnAtMark(line_);
    } else if (c == '[') {
      lineHead_ = 0;
      ReadTag();
    } else if (c == '\n') {
      // A LF that arrives while still at line head means the line held only skipped items.
      if (lineHead_ > 0) OnBlankLine();
      ++p_;
      ++line_;
      ++lineHead_;
    } else {
      // A backslash at line head sends the line to ReadTextRun, which drops the backslash, so a
      // line can begin with a literal mark or letter.
      if (lineHead_ > 0 && c != '\\') {
        std::size_t n = CharAt(p_);
        bool started = false;
        for (const std::string& mark : lineTagMarks_) {
          // Each mark is matched against the whole character at p_, so a trail byte never matches
          // one.
          if (mark.size() == n && std::memcmp(mark.data(), p_, n) == 0) {
            ReadLineCommand(n);
            started = true;
            break;
          }
        }
        if (started) continue;
        if (letterLineTags_ && (IsAsciiLetter(c) || c == '&')) {
          ReadLineCommand(0);
          continue;
        }
      }
      ReadTextRun();
    }
  }
}

// A token with no "=" becomes a positional parameter keyed "0", "1" and so on: [t a b k=v] gives
// {"0":"a", "1":"b", "k":"v"}. A tag cut off by the end of the text is consumed without OnTag.
void CScriptParser::ReadTag() {
  ++p_;  // "["
  SkipBlanks(true, false);
  std::string name;
  ReadToken(name, kStopBracket, true);
  if (p_ >= end_) return;  // unterminated: dropped
  CScriptBlock::ParamMap params;
  if (*p_ != ']') {
    int positional = 0;
    std::string key, value;
    while (true) {
      SkipBlanks(true, true);
      if (p_ >= end_) return;
      if (*p_ == ']') break;
      ReadToken(key, kStopEquals | kStopBracket, true);
      SkipBlanks(true, true);
      if (p_ >= end_) return;
      if (*p_ == '=') {
        ++p_;
        SkipBlanks(true, true);
        if (p_ >= end_) return;
        if (*p_ == '"') {
          ReadQuoted(value);
        } else {
          ReadToken(value, kStopBracket, true);
        }
        // A repeated key keeps its last value; a value whose key is empty is dropped.
        if (!key.empty()) params[key] = value;
      } else if (!key.empty()) {
        params[std::to_string(positional++)] = key;
      }
    }
  }
  ++p_;  // "]"
  if (!name.empty()) OnTag(name, params, line_);
}

// The name is read with no escapes and with no stop at "]" or "=". Arguments split at commas and
// end at CR or LF: with mark "*", "*go x,y\,z" gives name "go" and args {"x", "y,z"}.
void CScriptParser::ReadLineCommand(std::size_t markLength) {
  std::string_view mark(p_, markLength);
  p_ += markLength;
  lineHead_ = 0;
  SkipBlanks(true, false);
  std::string name;
  ReadToken(name, 0, false);
  // Taken before the arguments because an escaped LF among them advances line_.
  const int line = line_;
  std::vector<std::string> args;
  // Trailing blanks (a CR of a CRLF line, spaces) are not an argument.
  SkipBlanks(true, false);
  // With no arguments the LF is consumed here and line head starts again.
  if (p_ < end_ && *p_ == '\n') {
    ++p_;
    ++line_;
    ++lineHead_;
  } else if (p_ < end_) {
    std::string arg;
    while (true) {
      arg.clear();
      while (p_ < end_ && *p_ != ',' && *p_ != '\r' && *p_ != '\n') {
        if (*p_ == '\\') {
          ++p_;
          if (p_ == end_) break;
        }
        AppendChar(arg);
      }
      args.push_back(arg);
      if (p_ >= end_) break;
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ == '\n') {
        ++line_;
        ++lineHead_;
      }
      // A CR is consumed here; the LF after it then reaches ParseItems with lineHead_ at 0, so no
      // OnBlankLine follows.
      ++p_;  // the CR or LF that ends the list
      break;
    }
  }
  OnLineCommand(mark, name, args, line);
}

// lastChar holds the offset in run of the start of the last character, so OnLineEnd gets a whole
// multi-byte character: "ab" gives "b". Spaces after the first other character are kept and can be
// that last character.
void CScriptParser::ReadTextRun() {
  if (lineHead_ > 0) OnLineHead();
  lineHead_ = 0;
  std::string& run = run_;
  run.clear();
  std::size_t lastChar = 0;
  bool leading = true;
  while (p_ < end_) {
    const char* start = p_;
    // Plain characters are copied as one span.
    while (p_ < end_) {
      unsigned char c = static_cast<unsigned char>(*p_);
      if (c >= 0x80) {
        lastChar = run.size() + static_cast<std::size_t>(p_ - start);
        leading = false;
        p_ += CharAt(p_);
        continue;
      }
      if (c == '@' || c == '[' || c == '\n' || c == '\\' || c == '\t' || c == '\r' || c == ';' ||
          c == '/' || (c == ' ' && leading)) {
        break;
      }
      lastChar = run.size() + static_cast<std::size_t>(p_ - start);
      leading = false;
      ++p_;
    }
    if (p_ != start) run.append(start, static_cast<std::size_t>(p_ - start));
    if (p_ >= end_) break;
    char c = *p_;
    // These are left for ParseItems to dispatch.
    if (c == '@' || c == '[' || c == '\n') break;
    if (c == ' ') {  // a leading space
      ++p_;
    } else if (c == '\\') {
      ++p_;
      if (p_ == end_) break;
      leading = false;
      lastChar = run.size();
      AppendChar(run);
    } else if (AtSkip()) {
      // A tab, CR or comment is skipped without ending the run; a line comment stops before its
      // LF, which then ends the run.
      SkipItem();
    } else {  // a "/" that opens no comment
      leading = false;
      lastChar = run.size();
      run += c;
      ++p_;
    }
  }
  // line_ is taken at the run's end, which can lie past its first line after a block comment or an
  // escaped LF.
  if (!run.empty()) OnText(run, line_);
  if (p_ < end_ && *p_ == '\n') {
    std::string last = run.empty() ? std::string() : run.substr(lastChar);
    OnLineEnd(last);
    ++p_;
    ++line_;
    ++lineHead_;
  }
}

// The inserted text is scanned from the current line; all four fields are then restored, so lines
// counted inside the insert do not carry over. The scan stops at the first zero byte of `text`.
void CScriptParser::ParseInsert(std::string text) {
  const char* savedP = p_;
  const char* savedEnd = end_;
  const int savedLine = line_;
  const int savedLineHead = lineHead_;
  p_ = text.data();
  end_ = p_ + std::strlen(text.c_str());
  ParseItems();
  p_ = savedP;
  end_ = savedEnd;
  line_ = savedLine;
  lineHead_ = savedLineHead;
}

std::string CScriptParser::ReadRawUntil(std::string_view terminator) {
  const char* start = p_;
  const std::size_t n = terminator.size();
  while (p_ < end_) {
    // Stepping by CharAt tests the terminator only at character starts: "ab]]c" with "]]" returns
    // "ab" and leaves p_ at "c".
    if (static_cast<std::size_t>(end_ - p_) >= n && std::memcmp(p_, terminator.data(), n) == 0) {
      std::string out(start, p_);
      p_ += n;
      return out;
    }
    if (*p_ == '\n') ++line_;
    p_ += CharAt(p_);
  }
  return std::string(start, end_);
}

}  // namespace velmora
