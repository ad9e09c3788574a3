// CSaveData: the save manager. Writes and reads the save files in the save
// folder (global data "saveg.dat", system data "system.dat"), atomically.
#pragma once

#include <cstdint>
#include <string>

#include "save/save_file.h"
#include "engine/engine_services.h"

namespace velmora {

class CVelmora;

class CSaveData final : public ISaveManager {
 public:
  // `noSave` suppresses every write (ini.NoSave).
  CSaveData(CVelmora& engine, bool noSave);

  void Save(bool withBacklog, bool saveGlobals, const std::string& fileName) override;
  bool Load(bool saveGlobalsFirst, const std::string& fileName) override;
  void LoadGlobalAndSystem() override;
  void RoundTripInMemory() override {}  // the game state is not serialized yet

  std::int32_t LastLoadedVersion() const { return lastLoadedVersion_; }

 private:
  // Finishes the stream and writes it as `kind`. True on success.
  bool WriteFile(const std::string& name, char kind, CSerializer& s, std::size_t& capacityHint);
  // Reads and checks a file. False (logged) when it is missing or refused.
  bool ReadFile(const std::string& name, DecodedSaveFile& out, bool quietWhenMissing);
  void WriteGlobal();
  void WriteSystem();
  void ReadGlobal(CSerializer& s);
  void ReadSystem(CSerializer& s);

  CVelmora& engine_;
  bool noSave_;
  std::size_t gameCapacity_ = 20480;
  std::size_t globalCapacity_ = 2048;
  std::size_t systemCapacity_ = 10240;
  std::int32_t lastLoadedVersion_ = 0;
};

}  // namespace velmora
