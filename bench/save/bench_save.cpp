// Save and load of a full scene: 50 picture layers, each made, placed and
// faded by its own tags, a message window with a full page of text, and a
// few hundred game variables. Save is capture, serialize, compress and the
// atomic write; load is read, inflate, check and the replay of every log.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "engine/display_bridge.h"
#include "engine/save_data.h"
#include "engine/velmora.h"
#include "host/config.h"
#include "host/data_paths.h"
#include "host/dynamic_variables.h"

using namespace velmora;

namespace {

class CScene {
 public:
  CScene() : dir_(std::filesystem::temp_directory_path() / "velmora-bench-save") {
    std::filesystem::create_directories(dir_);
    {
      std::ofstream out(dir_ / "main.iet");
      out << "[&linetag allow=0]\n[fontdefault left=10 top=400 width=780 height=180 size=24]\n[fontinit]\n";
      for (int i = 0; i < 50; ++i) {
        out << "[lyc id=l" << i << " width=64 height=64 color=" << (i % 2 ? "ff8000" : "2040a0") << "]\n"
            << "[lyprop id=l" << i << " left=" << (i % 10) * 80 << " top=" << (i / 10) * 80 << "]\n"
            << "[lyprop id=l" << i << " alpha=" << 100 + i << "]\n";
      }
      for (int i = 0; i < 300; ++i) out << "[var name=f.v" << i << " data=value" << i << "]\n";
      // Text until the page is full (the rest waits for a click).
      for (int i = 0; i < 12; ++i) out << "A line of the story that fills the message window.[rt]\n";
      out << "@\n";
    }
    SetGameDataFolder(dir_.string());
    SetSaveDataFolder(dir_.string());
    CDynamicVariables& store = CDynamicVariables::Instance();
    StoreIniDefaults(store);
    store.SetString("ini.Boot", "main.iet");
    store.SetInt("ini.DebugMode", 0);
    engine_ = std::make_unique<CVelmora>(CVelmora::Services{});
    engine_->UseSaveFiles(false);
    ok_ = !engine_->Start();
    for (int frame = 0; ok_ && frame < 5; ++frame) engine_->Frame(1 + 17u * static_cast<unsigned>(frame));
  }
  ~CScene() {
    engine_.reset();
    std::filesystem::remove_all(dir_);
  }
  bool Ok() const { return ok_ && engine_->GetStatus() == kStatusClickWait; }
  CVelmora& Engine() { return *engine_; }
  ISaveManager& Saves() { return *engine_->GetServices().save; }
  std::size_t FileSize(const char* name) const { return std::filesystem::file_size(dir_ / name); }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<CVelmora> engine_;
  bool ok_ = false;
};

void BM_SaveScene(benchmark::State& state) {
  CScene scene;
  if (!scene.Ok()) {
    state.SkipWithError("the scene did not build");
    return;
  }
  for (auto _ : state) scene.Saves().Save(true, false, "bench.dat");
  state.counters["file_bytes"] = static_cast<double>(scene.FileSize("bench.dat"));
}
BENCHMARK(BM_SaveScene)->Unit(benchmark::kMillisecond);

void BM_LoadScene(benchmark::State& state) {
  CScene scene;
  if (!scene.Ok()) {
    state.SkipWithError("the scene did not build");
    return;
  }
  scene.Saves().Save(true, false, "bench.dat");
  for (auto _ : state) {
    if (scene.Saves().Load(false, "bench.dat")) {
      state.SkipWithError("the load failed");
      return;
    }
  }
  if (!scene.Engine().Display().Root()->Find("l49")) state.SkipWithError("the layers did not come back");
}
BENCHMARK(BM_LoadScene)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
