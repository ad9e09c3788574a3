// CSaveData: the save manager. Writes and reads the save files in the save
// folder atomically: game-state slots (kind S, replayed from the tag logs on
// load), global data "saveg.dat" and system data "system.dat".
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/caret.h"
#include "save/save_file.h"
#include "engine/engine_services.h"

namespace velmora {

class CVelmora;
struct GameStateImage;

class CSaveData final : public ISaveManager {
 public:
  // `noSave` suppresses every write (ini.NoSave).
  CSaveData(CVelmora& engine, bool noSave);

  void Save(bool withBacklog, bool saveGlobals, const std::string& fileName) override;
  bool Load(bool saveGlobalsFirst, const std::string& fileName) override;
  void LoadGlobalAndSystem() override;
  void RoundTripInMemory() override;
  void KeepRestoredOnBackPage(bool keep) override { keepBackPage_ = keep; }

  std::int32_t LastLoadedVersion() const { return lastLoadedVersion_; }

  // Serializer extension for text animation definitions (CTextTweenInfo)
  // held in a stream: a format code under id 10, then the nine fields.
  // Reading takes the older form too, whose diff is an integer in the
  // property's script unit.
  class CTweenInfoSerializer final : public ISerializerExtension {
   public:
    bool Write(CSerializer& s, const std::any& value) override;
    bool Read(CSerializer& s, std::any& value) override;
  };

  // Tests: runs between writing a file's temporary copy and renaming it over
  // the target; returning false makes the write fail there.
  void SetWriteFault(std::function<bool()> beforeRename) { beforeRename_ = std::move(beforeRename); }

  // The game-state stream of the engine as it stands.
  std::string SerializeGameState(bool compact);
  // Restores a game-state stream; false (with `error`) when the stream is
  // refused, and then nothing of the running state has changed.
  bool RestoreGameState(CSerializer::Layout layout, const std::string& stream, bool compact, std::string& error);

 private:
  // Writes a finished stream as `kind` (nothing with NoSave). True on
  // success; a failure is logged and leaves the old file as it was.
  bool WriteFile(const std::string& name, const std::string& osPath, char kind, const std::string& stream);
  // Reads and checks a file. False (logged) when it is missing or refused.
  bool ReadFile(const std::string& name, DecodedSaveFile& out, bool quietWhenMissing);
  void WriteGlobal();
  void WriteSystem();
  void ReadGlobal(CSerializer& s);
  void ReadSystem(CSerializer& s);
  void CaptureGameState(GameStateImage& image);
  void ClearRunningState();
  void ApplyGameState(GameStateImage& image);
  void RepairPosition(CCaret& caret);
  void CallFileHook(std::string& hook, const char* errorFormat, const std::string& fileName);

  CVelmora& engine_;
  bool noSave_;
  std::size_t gameCapacity_ = 20480;
  std::size_t globalCapacity_ = 2048;
  std::size_t systemCapacity_ = 10240;
  std::int32_t lastLoadedVersion_ = 0;
  bool keepBackPage_ = false;
  std::function<bool()> beforeRename_;
};

}  // namespace velmora
