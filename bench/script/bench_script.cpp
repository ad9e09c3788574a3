// Scenario parsing and expression evaluation speed. Both are printed as
// ratios to a plain memchr line count of the same scenario buffer measured in
// the same run, so figures compare across machines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "platform/charset.h"
#include "script/velmora_parser.h"
#include "script/velmora_variables.h"

namespace velmora {
namespace {

// 10 MiB, that is 10,485,760 bytes of scenario text.
constexpr std::size_t kScenarioBytes = 10u << 20;

// A scenario of the usual mix: dialogue runs, tags with parameters, labels,
// if/elseif/else and loops, comments and click waits.
const std::string& Scenario() {
  // Built once on the first call; every benchmark and the reporter read the same buffer.
  static const std::string text = [] {
    std::string out;
    // Each chunk fits in the 512-byte line buffer, so the loop overshoots by at most 511 bytes and
    // the extra 1024 keeps it in one allocation.
    out.reserve(kScenarioBytes + 1024);
    char line[512];
    for (unsigned i = 0; out.size() < kScenarioBytes; ++i) {
      // The eight chunk kinds repeat in turn, so each one makes up about an eighth of the text.
      switch (i % 8) {
        case 0:
          std::snprintf(line, sizeof line, "*scene%u\n[lyc id=bg%u file=\"image/bg%02u.png\" x=0 y=0 alpha=255]\n", i,
                        i % 7, i % 40);
          break;
        case 1:
          std::snprintf(line, sizeof line,
                        "「ここは%u番目の台詞です。今日はとてもいい天気ですね。」[r]\n"
                        "「そうですね、散歩にでも行きましょうか。」@\n",
                        i);
          break;
        case 2:
          std::snprintf(line, sizeof line,
                        "[if exp=\"f.flag%u==1\"]\n「はい」@\n[elseif exp=\"f.flag%u==2\"]\n「いいえ」\n"
                        "[else]\n[wait time=500 fast]\n[/if]\n",
                        i % 50, i % 50);
          break;
        case 3:
          std::snprintf(line, sizeof line,
                        "[loop]\n[var name=t.i data=\"$t.i+1\"]\n[if exp=\"t.i>3\"][break][/if]\n[/loop]\n");
          break;
        case 4:
          std::snprintf(line, sizeof line, "; stage directions for scene %u\n[font size=24 color=0xffffff]\n", i);
          break;
        case 5:
          std::snprintf(line, sizeof line,
                        "　地の文がここに入ります。少し長めの文章で、行の終わりまで続きます。%u\n", i);
          break;
        case 6:
          std::snprintf(line, sizeof line, "[splay file=\"bgm/track%02u.ogg\" loop=1 volume=800]\n[wait 300]\n",
                        i % 30);
          break;
        default:
          std::snprintf(line, sizeof line, "[link target=\"*scene%u\" text=\"次へ\"]/* choice */\n", i);
          break;
      }
      out += line;
    }
    return out;
  }();
  return text;
}

void BM_MemchrLineCount(benchmark::State& state) {
  const std::string& text = Scenario();
  for (auto _ : state) {
    std::size_t lines = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    // Each hit counts one line and p steps past the newline; memchr returns null once no newline
    // is left.
    while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr) {
      ++lines;
      ++p;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MemchrLineCount)->Unit(benchmark::kMillisecond);

void BM_ParseScenario(benchmark::State& state) {
  const std::string& text = Scenario();
  std::size_t blocks = 0;
  for (auto _ : state) {
    // A new parser in every iteration, so its construction is timed with the parse.
    CVelmoraParser parser(kCharsetUtf8, std::shared_ptr<const CIni>());
    parser.SetText(text);
    parser.Parse();
    // The block count of the last pass is the one reported.
    blocks = parser.Blocks().size();
    benchmark::DoNotOptimize(blocks);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["blocks"] = static_cast<double>(blocks);
}
// Several passes, so the first one (which also faults in fresh heap pages)
// does not stand alone.
BENCHMARK(BM_ParseScenario)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Ten operators over existing variables.
void BM_Evaluate(benchmark::State& state) {
  CVelmoraVariables vars(kCharsetUtf8);
  const char* names[] = {"f.a", "f.b", "f.c", "f.d", "f.e", "f.f", "f.g", "f.h", "f.i", "f.j", "f.k"};
  // Sets f.a to f.k to 3, 10, 17 and so on up to 73, in steps of 7.
  for (int i = 0; i < 11; ++i) vars.SetInt(names[i], i * 7 + 3);
  // f.j, set to 66 just above, is replaced by the text "73".
  vars.SetText("f.j", "73");
  // A thousand extra variables, so every name is looked up in a larger table.
  for (int i = 0; i < 1000; ++i) vars.SetInt("f.other" + std::to_string(i), i);
  const std::string expression = "f.a+f.b*f.c-f.d/f.e+f.f%f.g<f.h&&f.i==f.j||f.k";
  std::string result;
  for (auto _ : state) {
    result = vars.Evaluate(expression);
    benchmark::DoNotOptimize(result);
  }
  // With C-style precedence the sum comes to about 211, which is not below 52, so the && side is
  // false, and f.k's 73 makes the || true: hence "1".
  if (result != "1") state.SkipWithError("unexpected result");
}
BENCHMARK(BM_Evaluate)->Unit(benchmark::kNanosecond);

// Prints the ratios once every benchmark has run.
class CRatioReporter : public benchmark::ConsoleReporter {
 public:
  // GetAdjustedRealTime is in the run's time unit; dividing by that unit's multiplier gives
  // seconds, e.g. 2.5 ms / 1000 = 0.0025 s.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Aggregate rows and failed runs are skipped, so only real timings feed the ratios.
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      seconds_[run.run_name.function_name] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
  }

  // Called once after all runs, so all three timings are known here.
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto find = [this](const char* name) {
      auto it = seconds_.find(name);
      return it == seconds_.end() ? 0.0 : it->second;
    };
    const double memchr = find("BM_MemchrLineCount");
    const double parse = find("BM_ParseScenario");
    const double evaluate = find("BM_Evaluate");
    // Without the memchr baseline no ratio can be printed.
    if (memchr <= 0) return;
    // Decimal megabytes: 10,485,760 bytes print as 10.5 MB.
    const double mb = static_cast<double>(Scenario().size()) / 1e6;
    std::printf("\nscenario: %.1f MB\n", mb);
    std::printf("memchr line count: %8.1f MB/s\n", mb / memchr);
    if (parse > 0) {
      std::printf("parse:             %8.1f MB/s  (%.1fx the memchr time; target 50 MB/s)\n", mb / parse,
                  parse / memchr);
    }
    if (evaluate > 0) {
      // The last figure is evaluate / memchr × bytes: if memchr takes 1 ms over 10.5 MB and
      // evaluate 1 µs, the ratio is 1e-3, about 10,486 bytes.
      std::printf("evaluate:          %8.3f us    (%.2e of the memchr time, i.e. the time memchr scans %.0f bytes;"
                  " target 2 us)\n",
                  evaluate * 1e6, evaluate / memchr, evaluate / memchr * mb * 1e6);
    }
  }

 private:
  // Keyed by function name; a later run of the same function overwrites the earlier time.
  std::map<std::string, double> seconds_;
};

}  // namespace
}  // namespace velmora

// A custom main in place of BENCHMARK_MAIN, so the ratio reporter receives the results.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  velmora::CRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
