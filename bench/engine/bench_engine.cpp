// Cost of executing blocks: a straight-line script of a trivial tag run in
// one frame, per block.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/config.h"
#include "host/data_paths.h"
#include "host/dynamic_variables.h"
#include "engine/velmora.h"

using namespace velmora;

namespace {

void TagNop(CVelmora&, CScriptBlock&, bool) {}

void BM_TrivialBlocks(benchmark::State& state) {
  const int blocks = static_cast<int>(state.range(0));
  std::string dir = std::filesystem::temp_directory_path() / "velmora-bench-engine";
  std::filesystem::create_directories(dir);
  {
    std::ofstream out(dir + "/main.iet");
    for (int i = 0; i < blocks; ++i) out << "[nop value=" << i << "]\n";
  }
  SetGameDataFolder(dir);
  SetSaveDataFolder(dir);
  CDynamicVariables& store = CDynamicVariables::Instance();
  StoreIniDefaults(store);
  store.SetString("ini.Boot", "main.iet");

  CVelmora engine(CVelmora::Services{}, TagTable{{"nop", TagNop}});
  if (engine.Start()) {
    state.SkipWithError("boot script did not load");
    return;
  }
  std::uint32_t now = 1;
  for (auto _ : state) {
    engine.Jump("main.iet", "");
    engine.Frame(now += 17);  // runs every block, then halts
    state.PauseTiming();
    engine.Caret().status = kStatusRunning;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * blocks);
  state.counters["ns_per_block"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * blocks,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_TrivialBlocks)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
