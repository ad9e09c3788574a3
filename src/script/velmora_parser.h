// CVelmoraParser: turns one scenario text into the engine's block list and
// label table. It resolves if/elseif/else and loop into jump blocks, captures
// [lua] bodies, applies the parse-time directives (&linetag, &scpsupport,
// &autoinsert) and records warnings.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/file.h"
#include "host/ini.h"
#include "script/script_block.h"
#include "script/script_parser.h"

namespace velmora {

class CVelmoraParser : public CScriptParser {
 public:
  // Loads tag.ini through `files` (loose file first, then the packs when the
  // factory searches them); without it line tags with arguments are dropped.
  CVelmoraParser(int charsetMode, CFileFactory& files);
  // With tag settings already read (null: none).
  CVelmoraParser(int charsetMode, std::shared_ptr<const CIni> tagIni);

  // tag.ini parsed in `charsetMode`, or null when the file does not open.
  static std::shared_ptr<const CIni> LoadTagIni(int charsetMode, CFileFactory& files);

  const ScriptBlockList& Blocks() const { return blocks_; }
  const LabelTable& Labels() const { return labels_; }
  // Each as "(line): message", in the engine encoding.
  const std::vector<std::string>& Warnings() const { return warnings_; }
  ScriptBlockList TakeBlocks() { return std::move(blocks_); }
  LabelTable TakeLabels() { return std::move(labels_); }

 protected:
  void OnParseStart(std::string_view text) override;
  void OnAtMark(int line) override;
  void OnTag(std::string& name, CScriptBlock::ParamMap& params, int line) override;
  void OnText(const std::string& text, int line) override;
  void OnLineCommand(std::string_view mark, std::string& name, std::vector<std::string>& args,
                     int line) override;
  void OnBlankLine() override;
  void OnLineHead() override;
  void OnLineEnd(const std::string& lastChar) override;

 private:
  struct AutoInsertTexts {
    std::string blankLine;
    std::string lineHead;
    std::string lineEnd;
    std::map<std::string, std::string> finalChar;  // last character -> commands
  };

  // Structure rules and directives for every tag, bracketed or line form.
  void EmitTag(std::string name, CScriptBlock::ParamMap params, int line);
  void Directive(const std::string& name, const CScriptBlock::ParamMap& params, int line);
  int EmitGoto();
  void SetTarget(int block, int target);
  void Insert(const std::string& text);
  // `message` is UTF-8; it is stored in the engine encoding.
  void Warn(int line, std::string_view message);
  void WarnEngineText(int line, std::string_view text);

  std::shared_ptr<const CIni> tagIni_;
  ScriptBlockList blocks_;
  LabelTable labels_;
  std::vector<std::string> warnings_;
  AutoInsertTexts inserts_;
  std::vector<int> openIfs_;                  // -1 after an else
  std::vector<std::vector<int>> pendingJumps_;  // per open if: jumps to its end
  std::vector<int> openLoops_;
  bool inInsert_ = false;
};

}  // namespace velmora
