#include "engine/save_data.h"

#include "host/data_paths.h"
#include "platform/filesystem.h"
#include "engine/velmora.h"

namespace velmora {

namespace {

constexpr char kGlobalFile[] = "saveg.dat";
constexpr char kSystemFile[] = "system.dat";

void WriteTextMap(CSerializer& s, const std::map<std::string, std::string>& values, std::uint32_t id) {
  s.WriteCount(values.size(), id);
  for (const auto& [name, text] : values) {
    s.WriteString(name);
    s.WriteString(text);
  }
}

// Sets every saved name whose prefix belongs to this file.
void ReadTextMap(CSerializer& s, std::uint32_t id, std::string_view prefix, CVelmoraVariables& variables) {
  std::size_t n = s.ReadCount(id);
  for (std::size_t i = 0; i < n; ++i) {
    std::string name, text;
    s.ReadString(name);
    s.ReadString(text);
    if (HasPrefix(name, prefix)) variables.SetText(name, std::move(text));
  }
}

}  // namespace

CSaveData::CSaveData(CVelmora& engine, bool noSave) : engine_(engine), noSave_(noSave) {}

bool CSaveData::WriteFile(const std::string& name, char kind, CSerializer& s, std::size_t& capacityHint) {
  std::string stream = s.Finish();
  if (noSave_) return true;
  while (capacityHint < stream.size()) capacityHint *= 2;
  std::string error;
  if (!WriteFileAtomic(SaveOsPath(name, engine_.CharsetMode()), EncodeSaveFile(kind, stream), &error)) {
    engine_.Log(1, "セーブファイルを書き込めませんでした。(%s: %s)", name.c_str(), error.c_str());
    return false;
  }
  return true;
}

void CSaveData::WriteGlobal() {
  CSerializer s(globalCapacity_);
  auto table = engine_.ReadMarks().Table();
  s.WriteCount(table.size(), 1);
  for (const auto& [file, indexes] : table) {
    s.WriteString(file);
    s.WriteCount(indexes.size());
    for (std::int32_t index : indexes) s.WriteInt(index);
  }
  WriteTextMap(s, engine_.Variables().TextsWithPrefix("g."), 2);
  WriteFile(kGlobalFile, kSaveKindGlobal, s, globalCapacity_);
}

void CSaveData::WriteSystem() {
  CSerializer s(systemCapacity_);
  WriteTextMap(s, engine_.Variables().TextsWithPrefix("s."), 1);
  WriteFile(kSystemFile, kSaveKindSystem, s, systemCapacity_);
}

void CSaveData::Save(bool withBacklog, bool saveGlobals, const std::string& fileName) {
  (void)withBacklog;
  (void)fileName;  // game-state slots are written once the game state is serializable
  CVelmoraVariables& variables = engine_.Variables();
  if (saveGlobals || variables.GlobalChanged()) {
    WriteGlobal();
    variables.SetGlobalChanged(false);
    WriteSystem();
  }
}

bool CSaveData::ReadFile(const std::string& name, DecodedSaveFile& out, bool quietWhenMissing) {
  std::string bytes;
  std::string path = SaveOsPath(name, engine_.CharsetMode());
  if (!ReadOsFile(path, bytes)) {
    if (!quietWhenMissing) engine_.Log(1, "セーブファイルが見つかりません。(%s)", name.c_str());
    return false;
  }
  std::string error;
  if (!DecodeSaveFile(bytes, out, error)) {
    engine_.Log(1, "セーブファイルが壊れているため読み込めません。(%s: %s)", name.c_str(), error.c_str());
    return false;
  }
  return true;
}

void CSaveData::ReadGlobal(CSerializer& s) {
  std::map<std::string, std::set<std::int32_t>> table;
  std::size_t files = s.ReadCount(1);
  for (std::size_t i = 0; i < files; ++i) {
    std::string file;
    s.ReadString(file);
    std::set<std::int32_t>& indexes = table[file];
    std::size_t n = s.ReadCount();
    for (std::size_t j = 0; j < n; ++j) {
      std::int32_t index = 0;
      if (s.ReadInt(index)) indexes.insert(index);
    }
  }
  engine_.ReadMarks().Replace(table);
  ReadTextMap(s, 2, "g.", engine_.Variables());
}

void CSaveData::ReadSystem(CSerializer& s) { ReadTextMap(s, 1, "s.", engine_.Variables()); }

bool CSaveData::Load(bool saveGlobalsFirst, const std::string& fileName) {
  if (saveGlobalsFirst) Save(false, true, "");
  DecodedSaveFile file;
  if (!ReadFile(fileName, file, false)) return true;
  lastLoadedVersion_ = file.version;
  CSerializer s;
  s.Attach(file.layout, std::move(file.stream));
  switch (file.kind) {
    case kSaveKindGlobal:
      ReadGlobal(s);
      break;
    case kSaveKindSystem:
      ReadSystem(s);
      break;
    case kSaveKindGameState:
      engine_.Log(1, "ゲーム状態のセーブファイルはまだ読み込めません。(%s)", fileName.c_str());
      return true;
    default:
      break;
  }
  engine_.CallHook(engine_.Hooks().onLoad, "[Lua] onLoad %s: %s");
  return false;
}

void CSaveData::LoadGlobalAndSystem() {
  // A damaged file is refused whole, so the engine starts from defaults
  // rather than from half-read state.
  for (const char* name : {kGlobalFile, kSystemFile}) {
    DecodedSaveFile file;
    if (!ReadFile(name, file, true)) continue;
    CSerializer s;
    s.Attach(file.layout, std::move(file.stream));
    if (file.kind == kSaveKindGlobal) ReadGlobal(s);
    if (file.kind == kSaveKindSystem) ReadSystem(s);
  }
}

}  // namespace velmora
