// CIni: the ini reader behind system.ini, tag.ini and the FONT section of
// pre-rendered fonts. Sections and keys are byte strings compared exactly.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace velmora {

class CIni {
 public:
  using Section = std::map<std::string, std::string>;

  explicit CIni(int charsetMode);

  // Parses a whole text; sections already present are replaced by a later
  // section of the same name.
  void Parse(std::string_view text);

  std::string GetString(const std::string& section, const std::string& key, const std::string& def) const;
  int GetInt(const std::string& section, const std::string& key, int def) const;
  bool GetBool(const std::string& section, const std::string& key, bool def) const;
  // "" when the section or key is absent.
  std::string Get(const std::string& section, const std::string& key) const;

  const Section* FindSection(const std::string& section) const;
  const std::map<std::string, Section>& Sections() const { return sections_; }

 private:
  const std::string* Find(const std::string& section, const std::string& key) const;

  int charsetMode_;
  std::map<std::string, Section> sections_;
};

// C atoi as 32-bit Windows gives it: optional spaces and sign, leading
// decimal digits, saturating at the int range; anything else reads 0.
int Atoi32(std::string_view text);

}  // namespace velmora
