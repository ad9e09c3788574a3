// Shared pieces of the archive tests: byte builders and a fixture that
// points the game data folder and RootPackPath at a fresh temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "archive/pack_file.h"
#include "archive/pack_writer.h"
#include "host/data_paths.h"
#include "host/magic_paths.h"
#include "platform/charset.h"
#include "support/test_support.h"

namespace velmora::test {

inline std::string Le32(std::initializer_list<std::uint32_t> values) {
  std::string out;
  for (std::uint32_t v : values) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  return out;
}

// Deterministic bytes that are not all alike.
inline std::string Pattern(std::size_t n, unsigned seed) {
  std::string out(n, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    out[i] = static_cast<char>(x >> 24);
  }
  return out;
}

inline std::string BuildArchive(const PackEntryList& entries, int version, bool stub = false, bool startAtEnd = false) {
  PackWriteOptions options;
  options.version = version;
  options.executableStub = stub;
  options.startAtEnd = startAtEnd;
  std::string out, error;
  EXPECT_TRUE(BuildPackArchive(entries, options, out, &error)) << error;
  return out;
}

inline std::string ReadAll(CFile& file) {
  std::string out;
  char buf[777];  // odd size: reads cross the 20-byte key period unevenly
  while (std::size_t n = file.ReadBytes(buf, sizeof buf)) out.append(buf, n);
  return out;
}

class ArchiveTest : public testing::Test {
 protected:
  void SetUp() override {
    folders_ = std::make_unique<ScopedDataFolders>(dir_.Path());
    SetCharsetMode(kCharsetUtf8);
    ClearPackCaches();
    ClearMagicPaths();
    SetRootPackPath("root.pfs");
  }
  void TearDown() override {
    ClearPackCaches();
    ClearMagicPaths();
    SetRootPackPath("");
  }

  void WriteArchive(const std::string& osName, const PackEntryList& entries, int version = 8) {
    dir_.Write(osName, BuildArchive(entries, version));
  }

  // Contents of `name` through a fresh CVelmoraPackFile; nullopt-like "<fail>"
  // when it does not open.
  std::string Open(const std::string& name) {
    CVelmoraPackFile file;
    if (file.OpenFile(name)) return "<fail>";
    return ReadAll(file);
  }

  std::uint64_t Probes() const { return GetPackCacheStats().probes; }

  TempDir dir_;
  std::unique_ptr<ScopedDataFolders> folders_;
};

}  // namespace velmora::test
