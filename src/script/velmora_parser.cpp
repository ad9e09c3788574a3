// Block emission of the scenario parser: structure resolution, [lua]
// capture, line tags through tag.ini, directives and automatic inserts.
#include "script/velmora_parser.h"

#include <cstring>

#include "platform/charset.h"

namespace velmora {

namespace {

// Warning used when a line tag has arguments but no tag settings were loaded.
constexpr char kLineTagNoIni[] =
    "スクリプト内にラインタグを見つけましたが、タグ設定ファイルが見つからないため、無視されます。";
// Warning used when a line tag's argument position has no key in the tag settings.
constexpr char kLineTagNoSetting[] =
    "スクリプト内にラインタグを見つけましたが、タグ設定ファイルに該当のタグの設定が見つからないか、"
    "不足しているため、無視されます。";

}  // namespace

// Delegates, so the settings are loaded once and held as a shared const CIni. A failed load passes
// null.
CVelmoraParser::CVelmoraParser(int charsetMode, CFileFactory& files)
    : CVelmoraParser(charsetMode, LoadTagIni(charsetMode, files)) {}

CVelmoraParser::CVelmoraParser(int charsetMode, std::shared_ptr<const CIni> tagIni)
    : CScriptParser(charsetMode), tagIni_(std::move(tagIni)) {}

std::shared_ptr<const CIni> CVelmoraParser::LoadTagIni(int charsetMode, CFileFactory& files) {
  std::shared_ptr<CFile> file = files.CreateFile();
  // A non-zero result from OpenFile counts as not opened.
  if (!file || file->OpenFile("tag.ini")) return nullptr;
  std::string text;
  ReadRemaining(*file, text);
  // Cuts the text at its first NUL byte, so anything after an embedded zero never reaches the
  // parser.
  text.resize(std::strlen(text.c_str()));  // read as a C string, like the scripts
  auto ini = std::make_shared<CIni>(charsetMode);
  ini->Parse(text);
  return ini;
}

void CVelmoraParser::Warn(int line, std::string_view message) {
  WarnEngineText(line, Utf8ToEngine(GetCharsetMode(), message));
}

void CVelmoraParser::WarnEngineText(int line, std::string_view text) {
  std::string warning = "(";
  warning += std::to_string(line);
  warning += "): ";
  warning += text;
  warnings_.push_back(std::move(warning));
}

void CVelmoraParser::OnParseStart(std::string_view text) {
  // Scenarios average a few dozen bytes per block; reserving up front spares
  // the big files many moves of the whole list. Unused room costs address
  // space only.
  blocks_.reserve(blocks_.size() + text.size() / 24 + 16);
}

void CVelmoraParser::OnAtMark(int line) { blocks_.emplace_back("@", CScriptBlock::ParamMap{}, line); }

void CVelmoraParser::OnTag(std::string& name, CScriptBlock::ParamMap& params, int line) {
  EmitTag(std::move(name), std::move(params), line);
}

// Plain text becomes a print block that carries the text under "data".
void CVelmoraParser::OnText(const std::string& text, int line) {
  CScriptBlock::ParamMap params;
  params.emplace("data", text);
  blocks_.emplace_back("print", std::move(params), line);
}

void CVelmoraParser::OnLineCommand(std::string_view mark, std::string& name,
                                   std::vector<std::string>& args, int line) {
  if (mark == "*") {
    // Records the index the next block will take, so a jump to the label lands on whatever follows
    // it. A repeated label overwrites the earlier index.
    labels_[name] = static_cast<int>(blocks_.size());
    return;
  }
  if (name.empty()) return;
  CScriptBlock::ParamMap params;
  if (!args.empty()) {
    if (!tagIni_) {
      Warn(line, kLineTagNoIni);
      return;
    }
    // args[0] takes the parameter name stored under key "0" in the settings section named after
    // the tag, args[1] under "1", and so on. One missing key drops the whole tag with a warning. A
    // tag with no arguments needs no settings.
    for (std::size_t i = 0; i < args.size(); ++i) {
      std::string key = tagIni_->Get(name, std::to_string(i));
      if (key.empty()) {
        Warn(line, kLineTagNoSetting);
        return;
      }
      params[key] = std::move(args[i]);
    }
  }
  EmitTag(std::move(name), std::move(params), line);
}

void CVelmoraParser::Insert(const std::string& text) {
  // While an insert is being parsed, further Insert calls are ignored, so the line handlers
  // reached from it cannot nest inserts.
  if (inInsert_ || text.empty()) return;
  inInsert_ = true;
  ParseInsert(text);
  inInsert_ = false;
}

void CVelmoraParser::OnBlankLine() { Insert(inserts_.blankLine); }

void CVelmoraParser::OnLineHead() { Insert(inserts_.lineHead); }

void CVelmoraParser::OnLineEnd(const std::string& lastChar) {
  if (inInsert_) return;
  auto it = inserts_.finalChar.find(lastChar);
  // The table entry under "" serves any last character without its own entry. The per-character
  // insert always comes before the line-end insert.
  if (it == inserts_.finalChar.end()) it = inserts_.finalChar.find("");
  if (it != inserts_.finalChar.end()) Insert(it->second);
  Insert(inserts_.lineEnd);
}

int CVelmoraParser::EmitGoto() {
  blocks_.emplace_back(kGotoTag, CScriptBlock::ParamMap{}, 0);
  return static_cast<int>(blocks_.size()) - 1;
}

void CVelmoraParser::SetTarget(int block, int target) {
  // The target is stored as decimal text in kIndexParam. The if, elseif and loop blocks receive
  // theirs the same way as jumps.
  blocks_[static_cast<std::size_t>(block)].SetParam(kIndexParam, std::to_string(target));
}

void CVelmoraParser::EmitTag(std::string name, CScriptBlock::ParamMap params, int line) {
  // Names beginning with 0x0B belong to the parser's own jumps; a script
  // that writes the byte itself must not be able to forge one.
  if (name.empty() || name[0] == '\v') return;
  // Parameter names beginning with the same byte are removed too.
  std::erase_if(params, [](const auto& p) { return !p.first.empty() && p.first[0] == '\v'; });

  const int current = static_cast<int>(blocks_.size());
  if (name[0] == '&') {
    Directive(name, params, line);
  } else if (name == "if") {
    openIfs_.push_back(current);
    pendingJumps_.emplace_back();
    blocks_.emplace_back(std::move(name), std::move(params), line);
  } else if (name == "elseif") {
    if (openIfs_.empty()) {
      Warn(line, "elseif に対応する if が見つかりません。");
    } else if (openIfs_.back() == -1) {
      Warn(line, "else の次に elseif がきています。");
    } else {
      // Trace for if(0) A(1) elseif B else C /if. At the elseif, a goto goes to 2, the if is
      // pointed at 3, and the elseif sits at 3. B is 4. At the else, a goto goes to 5 and the
      // elseif is pointed at 6, where C sits. The /if then points both gotos at 7.
      pendingJumps_.back().push_back(EmitGoto());
      const int here = static_cast<int>(blocks_.size());
      SetTarget(openIfs_.back(), here);
      openIfs_.back() = here;
      blocks_.emplace_back(std::move(name), std::move(params), line);
    }
  } else if (name == "else") {
    if (openIfs_.empty()) {
      Warn(line, "else に対応する if が見つかりません。");
    } else if (openIfs_.back() == -1) {
      Warn(line, "else の次に else がきています。");
    } else {
      pendingJumps_.back().push_back(EmitGoto());
      SetTarget(openIfs_.back(), static_cast<int>(blocks_.size()));
      // -1 marks that an else was seen. Its false branch is already bound, so a later elseif or
      // else is refused.
      openIfs_.back() = -1;
    }
  } else if (name == "/if") {
    if (openIfs_.empty()) {
      Warn(line, "/if に対応する if が見つかりません。");
    } else {
      // /if emits no block, so current is the block after it. Without an else, the last if or
      // elseif falls through to there.
      if (openIfs_.back() != -1) SetTarget(openIfs_.back(), current);
      for (int jump : pendingJumps_.back()) SetTarget(jump, current);
      openIfs_.pop_back();
      pendingJumps_.pop_back();
    }
  } else if (name == "loop") {
    openLoops_.push_back(current);
    blocks_.emplace_back(std::move(name), std::move(params), line);
  } else if (name == "/loop") {
    if (openLoops_.empty()) {
      Warn(line, "/loop に対応する loop が見つかりません。");
    } else {
      const int loop = openLoops_.back();
      // With the loop at 4 and its body at 5 and 6, the goto lands at 7 and points back to 4, and
      // the loop block is pointed at 8, just past the goto.
      SetTarget(EmitGoto(), loop);
      SetTarget(loop, static_cast<int>(blocks_.size()));
      openLoops_.pop_back();
    }
  } else if (name == "lua") {
    // The body is taken as raw text up to [/lua] and is not parsed as tags.
    params["script"] = ReadRawUntil("[/lua]");
    blocks_.emplace_back(std::move(name), std::move(params), line);
  } else {
    blocks_.emplace_back(std::move(name), std::move(params), line);
  }
}

void CVelmoraParser::Directive(const std::string& name, const CScriptBlock::ParamMap& params,
                               int line) {
  auto find = [&params](const char* key) -> const std::string* {
    auto it = params.find(key);
    return it == params.end() ? nullptr : &it->second;
  };
  if (name == "&linetag") {
    const std::string* allow = find("allow");
    const std::string* prefix = find("prefix");
    // allow is on when it reads as a non-zero integer. A non-empty prefix makes its first
    // character the line-tag mark and turns letter line tags off. Otherwise the marks are reset
    // and letter tags follow allow.
    const bool allowed = allow && Atoi32(*allow) != 0;
    if (allowed && prefix && !prefix->empty()) {
      AddLineTagMark(FirstChar(*prefix));
      SetLetterLineTags(false);
    } else {
      ResetLineTagMarks();
      SetLetterLineTags(allowed);
    }
  } else if (name == "&scpsupport") {
    const std::string* mode = find("mode");
    // No parameters at all, or mode=init, empties the per-character table.
    if (params.empty() || (mode && *mode == "init")) {
      inserts_.finalChar.clear();
    } else if (mode && (*mode == "add" || *mode == "addsp")) {
      const std::string* command = find("command");
      const std::string* ch = find("char");
      std::string text = "@";
      // A command beginning with "@" appends just "@". Any other command is bracketed: command=l
      // gives "[l]", and a missing command gives "[]".
      if (!command || command->empty() || (*command)[0] != '@') {
        text = "[";
        if (command) text += *command;
        text += ']';
      }
      // Entries accumulate, so two adds for one character give, for example, "[l][p]". A missing
      // char files the text under "", the fallback used at line end. add and addsp act alike here.
      inserts_.finalChar[ch ? *ch : std::string()] += text;
    } else {
      Warn(line, "&scpsupport modeパラメータが不正です。");
    }
  } else if (name == "&autoinsert") {
    const std::string* target = find("target");
    const std::string* command = find("command");
    std::string text = command ? *command : std::string();
    // Without a target nothing changes, and an unknown target is ignored without a warning.
    if (!target) return;
    if (*target == "blankline") {
      inserts_.blankLine = std::move(text);
    } else if (*target == "linehead") {
      inserts_.lineHead = std::move(text);
    } else if (*target == "lineend") {
      inserts_.lineEnd = std::move(text);
    }
  } else {
    // The directive name is appended unconverted between the two converted UTF-8 parts.
    const int mode = GetCharsetMode();
    WarnEngineText(line, Utf8ToEngine(mode, "未知のプリプロセッサ ") + name +
                             Utf8ToEngine(mode, " が見つかりました。無視されます。"));
  }
}

}  // namespace velmora
