/*
 * Parses ini text into a map of sections, each a map of trimmed keys to trimmed values. It uses a
 * byte-level state machine that advances by CharLength, so multi-byte characters join tokens and
 * never delimit. Entries that come before any "[" go into the section named "". Lookups go through
 * Find, which returns a pointer into the maps or null. GetInt and GetBool convert with Atoi32 and
 * fall back to the default for absent or empty values.
 */
#include "host/ini.h"

#include <climits>

#include "platform/charset.h"

namespace velmora {

namespace {

// Only space, tab, CR and LF are stripped; other control bytes stay in keys and values.
std::string Trim(const std::string& s) {
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::size_t b = 0, e = s.size();
  while (b < e && isSpace(s[b])) ++b;
  while (e > b && isSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

}  // namespace

int Atoi32(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Clamping at INT_MAX + 1 keeps long digit runs from overflowing. It also lets "-2147483648"
    // reach INT_MIN exactly, while "2147483648" saturates to INT_MAX at the check below.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

CIni::CIni(int charsetMode) : charsetMode_(charsetMode) {}

void CIni::Parse(std::string_view text) {
  enum class State { Idle, SectionName, Key, Value, Comment };
  State state = State::Idle;
  std::string section, key, value;
  Section keys;

  // Keys and values are trimmed only when stored, and a repeated key in one section keeps its
  // later value.
  auto storeEntry = [&] {
    keys[Trim(key)] = Trim(value);
    key.clear();
    value.clear();
  };

  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = static_cast<std::size_t>(CharLength(charsetMode_, static_cast<unsigned char>(text[i])));
    // A lead byte near the end whose length runs past the text is cut to the bytes that are left,
    // so the substring stays inside the text.
    if (i + len > text.size()) len = text.size() - i;
    const char c = text[i];
    if (len > 1) {
      // A multi-byte character never delimits; it joins the current token.
      std::string_view ch = text.substr(i, len);
      switch (state) {
        // A multi-byte character seen in Idle starts a key, just as an ordinary byte does.
        case State::Idle: key.assign(ch); state = State::Key; break;
        case State::SectionName: section.append(ch); break;
        case State::Key: key.append(ch); break;
        case State::Value: value.append(ch); break;
        case State::Comment: break;
      }
      i += len;
      continue;
    }
    ++i;
    switch (state) {
      case State::Idle:
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') break;
        if (c == ';') {
          state = State::Comment;
        } else if (c == '[') {
          // The section read so far is stored before the new name is collected; a later section of
          // the same name replaces the earlier one wholesale.
          sections_[section] = std::move(keys);
          keys.clear();
          section.clear();
          state = State::SectionName;
        } else if (c == '\\') {
          // An escape opens a key too; the escaped byte is taken literally.
          key.clear();
          // A backslash as the very last byte opens an empty key.
          if (i < text.size()) key += text[i++];
          state = State::Key;
        } else {
          key.assign(1, c);
          state = State::Key;
        }
        break;
      case State::SectionName:
        if (c == ']') {
          // Nothing after "]" is skipped specially; the rest of the line is read in Idle, so any
          // text after "]" starts a key.
          state = State::Idle;
        } else if (c == '\\') {
          if (i < text.size()) section += text[i++];
        } else if (c != '\r') {
          section += c;
        }
        break;
      case State::Key:
        // Only the first "=" ends the key; any later ones land in the value.
        if (c == '=') {
          state = State::Value;
        } else if (c == '\\') {
          if (i < text.size()) key += text[i++];
        } else if (c != '\r') {
          key += c;
        }
        break;
      case State::Value:
        if (c == '\n') {
          storeEntry();
          state = State::Idle;
        } else if (c != '\r') {
          value += c;
        }
        break;
      case State::Comment:
        if (c == '\n') state = State::Idle;
        break;
    }
  }
  // Text that ends inside a key or value still stores its entry, so a last line without a newline
  // is kept; a lone key gets the value "".
  if (state == State::Key || state == State::Value) storeEntry();
  sections_[section] = std::move(keys);
}

const std::string* CIni::Find(const std::string& section, const std::string& key) const {
  auto s = sections_.find(section);
  if (s == sections_.end()) return nullptr;
  auto k = s->second.find(key);
  return k == s->second.end() ? nullptr : &k->second;
}

const CIni::Section* CIni::FindSection(const std::string& section) const {
  auto s = sections_.find(section);
  return s == sections_.end() ? nullptr : &s->second;
}

std::string CIni::GetString(const std::string& section, const std::string& key, const std::string& def) const {
  const std::string* v = Find(section, key);
  return v ? *v : def;
}

int CIni::GetInt(const std::string& section, const std::string& key, int def) const {
  const std::string* v = Find(section, key);
  // An empty value gives the default rather than 0, while a non-numeric value such as "abc" reads
  // 0.
  return (v && !v->empty()) ? Atoi32(*v) : def;
}

bool CIni::GetBool(const std::string& section, const std::string& key, bool def) const {
  const std::string* v = Find(section, key);
  return (v && !v->empty()) ? Atoi32(*v) != 0 : def;
}

std::string CIni::Get(const std::string& section, const std::string& key) const {
  const std::string* v = Find(section, key);
  return v ? *v : std::string();
}

}  // namespace velmora
