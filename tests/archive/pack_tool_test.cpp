// Runs the velmora-pack binary: create/list/cat/extract round trips, the
// Shift_JIS option, and refusals (bad archives, hostile entry names, entries
// cut off by a truncated file).
#include <gtest/gtest.h>

#include <filesystem>

#include "archive/pack_index.h"
#include "archive_test_util.h"
#include "platform/filesystem.h"

namespace velmora {
namespace {

using test::BuildArchive;
using test::Pattern;
using test::TempDir;

using Result = test::ProgramResult;

// Each test runs the tool at the path the build supplies as VELMORA_PACK_TOOL. P makes a path
// inside the test's temporary folder.
class PackToolTest : public testing::Test {
 protected:
  Result Run(const std::vector<std::string>& args) { return test::RunProgram(VELMORA_PACK_TOOL, args); }

  std::string P(const std::string& relative) const { return dir_.Path() + "/" + relative; }

  TempDir dir_;
};

TEST_F(PackToolTest, CreateListCatExtractRoundTrip) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"a.txt", "alpha"},
      {"sub/b.bin", Pattern(5000, 1)},
      {"sub/deeper/c", ""},
      {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "nihon"},
  };
  for (const auto& [name, data] : files) dir_.Write("in/" + name, data);

  // An empty version string means no -v option is passed. The header digit then shows the default
  // version, 8.
  for (const char* version : {"", "0", "3", "5", "9"}) {
    SCOPED_TRACE(*version ? version : "default");
    std::string archive = P(std::string("out") + version + ".pfs");
    std::vector<std::string> create = {"create"};
    if (*version) create.insert(create.end(), {"-v", version});
    create.insert(create.end(), {archive, P("in")});
    Result made = Run(create);
    ASSERT_EQ(made.status, 0) << made.err;

    std::string bytes;
    ASSERT_TRUE(ReadOsFile(archive, bytes));
    EXPECT_EQ(bytes.substr(0, 3), std::string("pf") + (*version ? version : "8"));

    Result listed = Run({"list", archive});
    ASSERT_EQ(listed.status, 0) << listed.err;
    // Listing shows backslash separators. The multibyte name sorts last because its first byte is
    // above every ASCII byte.
    EXPECT_EQ(listed.out, "a.txt\nsub\\b.bin\nsub\\deeper\\c\n\xE6\x97\xA5\xE6\x9C\xAC.txt\n");

    // cat takes a forward-slash name and writes the entry's bytes to stdout.
    Result cat = Run({"cat", archive, "sub/b.bin"});
    ASSERT_EQ(cat.status, 0) << cat.err;
    EXPECT_EQ(cat.out, files[1].second);

    std::string target = P(std::string("x") + version);
    Result extracted = Run({"extract", archive, target});
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    for (const auto& [name, data] : files) {
      std::string got;
      ASSERT_TRUE(ReadOsFile(target + "/" + name, got)) << name;
      EXPECT_EQ(got, data) << name;
    }
  }
}

TEST_F(PackToolTest, ShiftJisNames) {
  dir_.Write("in/\xE6\x97\xA5\xE6\x9C\xAC/a.txt", "sjis");  // 日本/a.txt
  std::string archive = P("sjis.pfs");
  // -sjis comes before the command. Names are stored in Shift_JIS inside the archive, while list,
  // cat and extract show and accept UTF-8.
  ASSERT_EQ(Run({"-sjis", "create", "-v", "0", archive, P("in")}).status, 0);
  std::string bytes;
  ASSERT_TRUE(ReadOsFile(archive, bytes));
  CMemoryPackSource source(bytes);
  auto info = ReadPackArchive(source, "sjis.pfs");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->entries.count("\x93\xFA\x96\x7B\\a.txt"), 1u);

  Result listed = Run({"-sjis", "list", archive});
  EXPECT_EQ(listed.out, "\xE6\x97\xA5\xE6\x9C\xAC\\a.txt\n");
  EXPECT_EQ(Run({"-sjis", "cat", archive, "\xE6\x97\xA5\xE6\x9C\xAC/a.txt"}).out, "sjis");
  ASSERT_EQ(Run({"-sjis", "extract", archive, P("x")}).status, 0);
  std::string got;
  ASSERT_TRUE(ReadOsFile(P("x/\xE6\x97\xA5\xE6\x9C\xAC/a.txt"), got));
  EXPECT_EQ(got, "sjis");
}

TEST_F(PackToolTest, ExtractRefusesNamesLeavingTheFolder) {
  dir_.Write("hostile.pfs", BuildArchive({{"..\\evil", "x"},
                                          {"ok\\..\\..\\evil2", "x"},
                                          {"\\abs", "x"},
                                          {"C:\\drive", "x"},
                                          {"good.txt", "fine"}},
                                         8));
  // Names that climb with parent steps, start with a backslash, or carry a drive letter are
  // refused and named on stderr. good.txt is still extracted, and the exit status is non-zero.
  Result r = Run({"extract", P("hostile.pfs"), P("target/inner")});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("refused entry name"), std::string::npos) << r.err;
  for (const char* name : {"..\\evil", "ok\\..\\..\\evil2", "\\abs", "C:\\drive"}) {
    EXPECT_NE(r.err.find(name), std::string::npos) << name;
  }
  std::string got;
  ASSERT_TRUE(ReadOsFile(P("target/inner/good.txt"), got));
  EXPECT_EQ(got, "fine");
  // These are the places the refused names would have reached from target/inner.
  EXPECT_FALSE(std::filesystem::exists(P("target/evil")));
  EXPECT_FALSE(std::filesystem::exists(P("evil2")));
  EXPECT_FALSE(std::filesystem::exists(P("target/evil2")));
}

TEST_F(PackToolTest, TruncatedArchiveNamesTheLostEntriesAndFails) {
  // Entries are stored in name order, so cutting the tail loses c.bin whole
  // and the last bytes of b.txt; a.txt stays readable.
  dir_.Write("in/a.txt", "alpha");
  dir_.Write("in/b.txt", "bravo");
  dir_.Write("in/c.bin", Pattern(1000, 3));
  for (const char* version : {"0", "5", "8"}) {
    SCOPED_TRACE(std::string("version ") + version);
    std::string archive = P(std::string("cut") + version + ".pfs");
    ASSERT_EQ(Run({"create", "-v", version, archive, P("in")}).status, 0);
    std::string bytes;
    ASSERT_TRUE(ReadOsFile(archive, bytes));
    // Cutting 1003 bytes removes c.bin's 1000 bytes and the last 3 of "bravo". That leaves only
    // a.txt whole, and the tool must name both lost entries.
    dir_.Write(std::string("cut") + version + ".pfs", bytes.substr(0, bytes.size() - 1003));

    Result listed = Run({"list", archive});
    // Exit status 1 means the listing ran but some entries lie outside the file. Only a.txt is
    // printed, and it is never mentioned among the errors.
    EXPECT_EQ(listed.status, 1);
    EXPECT_EQ(listed.out, "a.txt\n");
    for (const char* lost : {"b.txt", "c.bin"}) {
      EXPECT_NE(listed.err.find(std::string("entry ") + lost + " lies outside the file"), std::string::npos)
          << listed.err;
    }
    EXPECT_EQ(listed.err.find("a.txt"), std::string::npos) << listed.err;

    std::string target = P(std::string("x") + version);
    Result extracted = Run({"extract", archive, target});
    EXPECT_EQ(extracted.status, 1);
    // extract reports the same lost entries as list, writes only a.txt, and creates neither lost
    // file.
    EXPECT_EQ(extracted.err, listed.err);
    std::string got;
    ASSERT_TRUE(ReadOsFile(target + "/a.txt", got));
    EXPECT_EQ(got, "alpha");
    EXPECT_FALSE(std::filesystem::exists(target + "/b.txt"));
    EXPECT_FALSE(std::filesystem::exists(target + "/c.bin"));

    Result cat = Run({"cat", archive, "c.bin"});
    EXPECT_EQ(cat.status, 1);
    // cat of a lost entry reports just that entry, not the other lost one.
    EXPECT_NE(cat.err.find("entry c.bin lies outside the file"), std::string::npos) << cat.err;
    EXPECT_EQ(cat.err.find("b.txt"), std::string::npos) << cat.err;
  }
}

TEST_F(PackToolTest, BadInputGivesAClearErrorAndNonZeroStatus) {
  dir_.Write("junk.pfs", "this is not an archive");
  dir_.Write("folder/a", "a");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // The cases cover a file that is not an archive, for each of the three reading commands, plus a
  // missing file, an unknown version, a source that is not a folder, an unknown command and no
  // arguments at all.
  const std::vector<Case> cases = {
      {{"list", P("junk.pfs")}, "not a pack archive"},
      {{"cat", P("junk.pfs"), "a"}, "not a pack archive"},
      {{"extract", P("junk.pfs"), P("x")}, "not a pack archive"},
      {{"list", P("missing.pfs")}, "cannot open"},
      {{"create", "-v", "12", P("o.pfs"), P("folder")}, "version"},
      {{"create", P("o.pfs"), P("nofolder")}, "not a folder"},
      {{"frobnicate"}, "usage"},
      {{}, "usage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args[0]);
    Result r = Run(c.args);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  ASSERT_EQ(Run({"create", P("o.pfs"), P("folder")}).status, 0);
  // A valid archive asked for an entry it lacks gives a non-zero status and names the missing
  // entry.
  Result missing = Run({"cat", P("o.pfs"), "b"});
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(missing.err.find("no entry named b"), std::string::npos);
}

}  // namespace
}  // namespace velmora
