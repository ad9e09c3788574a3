// Archive read speed against a loose file (64 MiB, version 9 so the data are
// descrambled), and entry lookup in a 20,000-entry archive.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/pack_file.h"
#include "archive/pack_writer.h"
#include "host/data_paths.h"
#include "platform/filesystem.h"

namespace velmora {
namespace {

// 64 MiB, that is 64 × 1,048,576 = 67,108,864 bytes; each full read must add up to exactly this,
// and it also sets the bytes-processed figure.
constexpr std::size_t kBigSize = 64u << 20;
// Entry count of many.pfs; the lookup benchmark skips with an error unless the loaded archive
// holds exactly this many.
constexpr int kManyEntries = 20000;

// Spreads names over 50 folder prefixes with a backslash separator, e.g. i = 123 gives
// "folder23\file123.png"; the file part carries the full index, so every i gives a distinct name.
std::string LookupName(int i) { return "folder" + std::to_string(i % 50) + "\\file" + std::to_string(i) + ".png"; }

// Builds the files once, in a temporary game data folder.
class CBenchData {
 public:
  // Any failure aborts, since no benchmark can run without the three files.
  CBenchData() {
    std::string templ = std::filesystem::temp_directory_path().string() + "/velmora-bench-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so the writable buffer is passed and only copied into
    // folder_ afterwards.
    if (!::mkdtemp(templ.data())) std::abort();
    folder_ = templ;
    SetGameDataFolder(folder_);

    std::string big(kBigSize, '\0');
    // Each byte is the top 8 bits of a linear congruential sequence seeded with 1, so the 64 MiB
    // content is the same on every run.
    std::uint32_t x = 1;
    for (char& c : big) {
      x = x * 1103515245u + 12345u;
      c = static_cast<char>(x >> 24);
    }
    PackWriteOptions options;
    options.version = 9;
    std::string archive;
    if (!BuildPackArchive({{"big.bin", big}}, options, archive) ||
        !WriteFileAtomic(folder_ + "/root.pfs", archive) || !WriteFileAtomic(folder_ + "/loose.bin", big)) {
      std::abort();
    }

    PackEntryList many;
    // Each entry holds the single byte "x"; only the size of the directory matters for the lookup.
    for (int i = 0; i < kManyEntries; ++i) many.emplace_back(LookupName(i), "x");
    if (!BuildPackArchive(many, options, archive) || !WriteFileAtomic(folder_ + "/many.pfs", archive)) std::abort();
    SetRootPackPath("root.pfs");
  }
  ~CBenchData() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

 private:
  std::string folder_;
};

// A function-local static: the files are built on the first call and the folder is removed at
// program exit, so each benchmark calls this before timing starts.
CBenchData& Data() {
  static CBenchData data;
  return data;
}

void ReadWhole(benchmark::State& state, const char* name) {
  Data();
  // With a 1 MiB buffer a 64 MiB read takes 64 full reads, then the loop ends when ReadBytes
  // returns 0.
  std::vector<char> buffer(1u << 20);
  CVelmoraPackFile file;
  for (auto _ : state) {
    // The file is reopened in every iteration, so the open cost is timed too; a nonzero result is
    // taken as failure.
    if (file.OpenFile(name)) {
      state.SkipWithError("cannot open");
      return;
    }
    std::size_t total = 0;
    while (std::size_t n = file.ReadBytes(buffer.data(), buffer.size())) total += n;
    if (total != kBigSize) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kBigSize));
}

void BM_ReadLooseFile(benchmark::State& state) { ReadWhole(state, "loose.bin"); }
void BM_ReadArchiveEntryV9(benchmark::State& state) { ReadWhole(state, "big.bin"); }
BENCHMARK(BM_ReadLooseFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadArchiveEntryV9)->Unit(benchmark::kMillisecond);

// The lookup itself: one hash lookup on the exact name.
void BM_EntryLookup20000(benchmark::State& state) {
  Data();
  CPackFile file;
  auto pack = file.GetPack("many.pfs");
  if (!pack || pack->entries.size() != kManyEntries) {
    state.SkipWithError("archive did not load");
    return;
  }
  std::vector<std::string> names;
  // Every 7th index, 0, 7, … 19999, gives 2858 names, a spread over the whole archive.
  for (int i = 0; i < kManyEntries; i += 7) names.push_back(LookupName(i));
  std::size_t i = 0, found = 0;
  for (auto _ : state) {
    // count gives 0 or 1, so found must end equal to the iteration count; i wraps after the last
    // of the 2858 names.
    found += pack->entries.count(names[i]);
    if (++i == names.size()) i = 0;
  }
  if (found != static_cast<std::size_t>(state.iterations())) state.SkipWithError("lookup missed");
}
BENCHMARK(BM_EntryLookup20000);

// Whole OpenFile of a packed name in a 20,000-entry sub-archive: the loose
// attempt, the root miss, the cached sub-archive and opening the volume.
void BM_OpenFileInSubArchive(benchmark::State& state) {
  Data();
  CVelmoraPackFile file;
  std::vector<std::string> names;
  // The same 2858 names as the lookup benchmark, each under the "many\" prefix.
  for (int i = 0; i < kManyEntries; i += 7) names.push_back("many\\" + LookupName(i));
  std::size_t i = 0;
  for (auto _ : state) {
    if (file.OpenFile(names[i])) {
      state.SkipWithError("open failed");
      return;
    }
    if (++i == names.size()) i = 0;
  }
}
BENCHMARK(BM_OpenFileInSubArchive);

}  // namespace
}  // namespace velmora

// Defines main, which runs every registered benchmark.
BENCHMARK_MAIN();
