// Cost of executing blocks: a straight-line script of a trivial tag run in
// one frame, per block; and of a frame that only waits at a click wait with
// many key records bound.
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

// Does nothing, so the time per block is the engine's own dispatch cost.
void TagNop(CVelmora&, CScriptBlock&, bool) {}

void BM_TrivialBlocks(benchmark::State& state) {
  const int blocks = static_cast<int>(state.range(0));
  // A fixed folder under the system temporary directory; create_directories accepts a folder that
  // already exists.
  std::string dir = std::filesystem::temp_directory_path() / "velmora-bench-engine";
  std::filesystem::create_directories(dir);
  {
    std::ofstream out(dir + "/main.iet");
    // The inner scope closes the stream, so the script is flushed before the engine reads it.
    for (int i = 0; i < blocks; ++i) out << "[nop value=" << i << "]\n";
  }
  SetGameDataFolder(dir);
  SetSaveDataFolder(dir);
  CDynamicVariables& store = CDynamicVariables::Instance();
  StoreIniDefaults(store);
  store.SetString("ini.Boot", "main.iet");

  CVelmora engine(CVelmora::Services{}, TagTable{{"nop", TagNop}});
  // A nonzero result from Start is taken as failure.
  if (engine.Start()) {
    state.SkipWithError("boot script did not load");
    return;
  }
  std::uint32_t now = 1;
  for (auto _ : state) {
    // Jump returns to the start of the script, so each iteration runs all blocks again.
    engine.Jump("main.iet", "");
    engine.Frame(now += 17);  // runs every block, then halts
    // Resetting the status after the halt is kept out of the timing.
    state.PauseTiming();
    engine.Caret().status = kStatusRunning;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * blocks);
  // kIsRate divides the block count by the time and kInvert turns that into time per block.
  state.counters["ns_per_block"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * blocks,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_TrivialBlocks)->Arg(100000)->Unit(benchmark::kMillisecond);

// Puts the engine into the click-wait status, which the waiting benchmark checks for after the
// loop.
void TagClickWait(CVelmora& engine, CScriptBlock&, bool) { engine.SetStatus(kStatusClickWait); }

// A waiting frame looks at every key record; none of the keys is pressed.
void BM_WaitingFrameWithKeyRecords(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  std::string dir = std::filesystem::temp_directory_path() / "velmora-bench-engine-wait";
  std::filesystem::create_directories(dir);
  {
    std::ofstream out(dir + "/main.iet");
    out << "[cw]\n";
  }
  SetGameDataFolder(dir);
  SetSaveDataFolder(dir);
  CDynamicVariables& store = CDynamicVariables::Instance();
  StoreIniDefaults(store);
  store.SetString("ini.Boot", "main.iet");

  CVelmora engine(CVelmora::Services{}, TagTable{{"cw", TagClickWait}});
  if (engine.Start()) {
    state.SkipWithError("boot script did not load");
    return;
  }
  for (int i = 0; i < records; ++i) {
    // The same record is bound to key i for both the push and the repeat tables, and i + 1 is
    // passed as the third argument.
    CScriptBlock record("setonpush", {{"key", std::to_string(i)}, {"label", "somewhere"}, {"call", "1"}}, i + 1);
    engine.Events().pushKeys[i] = record;
    engine.Events().pushKeysRepeat[i] = record;
  }
  std::uint32_t now = 1;
  // This untimed frame runs the [cw] tag, so the timed frames only wait.
  engine.Frame(now);
  for (auto _ : state) engine.Frame(now += 17);
  // The status must still be click wait, as no key is ever pressed.
  if (engine.GetStatus() != kStatusClickWait) state.SkipWithError("the click wait did not hold");
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WaitingFrameWithKeyRecords)->Arg(0)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
