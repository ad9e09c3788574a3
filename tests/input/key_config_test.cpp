// Role table: defaults, role queries, the Alt+Enter exclusion, the saved
// form and the keyconfig tag.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "input/fake_device.h"
#include "input/input_tags.h"
#include "input/key_config.h"
#include "input/velmora_input.h"

namespace velmora {
namespace {

using test::FakeInputDevice;
using Keys = std::set<std::int32_t>;
using RoleKeys = CKeyConfig::TRoleKeys;

// Each role pairs a key set with two wheel flags: the first stands for notch code 136 and the
// second for 137, which AddKey and the tag store as flags, not in the set. The defaults configure
// roles 0 to 14.
TEST(KeyConfigDefaults, RoleTable) {
  const CVelmoraKeyConfig config;
  const Keys showWindow = {1, 13, 2, 27, 32, 38, 40, 65, 16, 17, 139, 154, 151, 153, 143, 152, 140};
  const std::vector<std::pair<int, RoleKeys>> expected = {
      {0, {{1, 13}, false, true}},
      {1, {{2, 27, 139}, false, false}},
      {2, {{2, 27, 139}, false, false}},
      {3, {{32, 154}, false, false}},
      {4, {showWindow, true, true}},
      {5, {{38, 151}, true, false}},
      {6, {{2, 27, 139}, false, false}},
      {7, {{38, 151}, true, false}},
      {8, {{40, 153}, false, true}},
      {9, {{65, 143}, false, false}},
      {10, {showWindow, true, true}},
      {11, {{2, 27, 32, 38, 40, 65, 16, 17, 139, 154, 151, 153, 143, 152, 140}, true, false}},
      {12, {{16, 152}, false, false}},
      {13, {{1, 13, 2, 27, 32, 38, 40, 65, 16, 17, 139, 154, 151, 153}, true, true}},
      {14, {{17}, false, false}},
  };
  ASSERT_EQ(config.Roles().size(), expected.size());
  for (const auto& [role, keys] : expected) {
    const RoleKeys* found = config.Find(role);
    ASSERT_NE(found, nullptr) << role;
    EXPECT_EQ(*found, keys) << role;
  }
  // Role 15 is one past the defaults, so Find answers null.
  EXPECT_EQ(config.Find(15), nullptr);
}

class RoleTest : public ::testing::Test {
 protected:
  // Time moves before each update, so the first frame runs at 116.
  void Frame() { input.Update(time += 16); }

  std::uint32_t time = 100;
  FakeInputDevice device;
  CVelmoraInput input{device};
  CVelmoraKeyConfig config;
};

TEST_F(RoleTest, KeysTriggerTheirRoles) {
  device.state.keys[13] = true;
  Frame();
  // Key 13 is listed in roles 0 and 4 but not in role 1, and it decides on this press frame.
  EXPECT_TRUE(config.RoleTriggered(0, input));
  EXPECT_TRUE(config.RoleTriggered(4, input));
  EXPECT_FALSE(config.RoleTriggered(1, input));
  EXPECT_FALSE(config.RoleTriggered(99, input));  // never configured
  Frame();
  EXPECT_FALSE(config.RoleTriggered(0, input));  // held, no longer decided

  device.state.keys[17] = true;
  Frame();
  // RoleHeld follows the held state instead, so it stays true across frames until the key is let
  // go.
  EXPECT_TRUE(config.RoleHeld(14, input));
  Frame();
  EXPECT_TRUE(config.RoleHeld(14, input));
  device.state.keys[17] = false;
  Frame();
  EXPECT_FALSE(config.RoleHeld(14, input));
}

TEST_F(RoleTest, WheelNotchTriggersOnceAndIsConsumed) {
  Frame();
  // A downward notch is code 137, flagged in both roles 0 and 8; the first role to read it
  // consumes it.
  input.OnWheel(-120);
  EXPECT_TRUE(config.RoleTriggered(0, input));
  EXPECT_FALSE(config.RoleTriggered(8, input));  // the same notch is gone
  // An upward notch is 136: role 0 lacks that flag and leaves it, so role 5 still finds it.
  input.OnWheel(120);
  EXPECT_FALSE(config.RoleTriggered(0, input));
  EXPECT_TRUE(config.RoleTriggered(5, input));
}

TEST_F(RoleTest, AltEnterNeverTriggersARole) {
  // Alt (18) is held first; pressing Enter (13) on top must trigger neither Enter role.
  device.state.keys[18] = true;
  Frame();
  device.state.keys[13] = true;
  Frame();
  EXPECT_FALSE(config.RoleTriggered(0, input));
  EXPECT_FALSE(config.RoleTriggered(4, input));
  // The plain table has no such exclusion.
  CKeyConfig plain;
  // A bare CKeyConfig with only 13 in role 0 triggers on the same input state.
  plain.AddKey(0, 13);
  EXPECT_TRUE(plain.RoleTriggered(0, input));
  // Without Alt, Enter proceeds again.
  device.state.keys[18] = false;
  device.state.keys[13] = false;
  Frame();
  device.state.keys[13] = true;
  Frame();
  EXPECT_TRUE(config.RoleTriggered(0, input));
}

TEST_F(RoleTest, InjectedTapTriggersOnRelease) {
  // Key 1 injected as a hold: its press frame does not decide, its release frame does.
  input.InjectHold(1, true);
  Frame();
  EXPECT_FALSE(config.RoleTriggered(0, input));
  Frame();
  input.InjectHold(1, false);
  Frame();
  EXPECT_TRUE(config.RoleTriggered(0, input));
}

TEST(KeyConfigSave, RoundTripKeepsKeysAndWheelFlags) {
  CVelmoraKeyConfig original;
  original.ClearRole(0);
  original.AddKey(0, 13);
  original.AddKey(0, 136);
  // Role 20 is outside the defaults; it ends with 319 in its set and 137 as its second flag.
  original.ClearRole(20);
  original.AddKey(20, 319);
  original.AddKey(20, 137);
  original.ClearRole(-3);  // an empty role survives as empty

  CSerializer writer;
  writer.WriteInt(7, 2);  // a neighbouring field of the owner
  original.Serialize(writer);
  const std::string bytes = writer.Finish();

  CVelmoraKeyConfig loaded;
  // The loaded table starts with an unrelated role 50; equality afterwards shows Deserialize
  // replaces the whole table rather than merging.
  loaded.ClearAll();
  loaded.AddKey(50, 65);
  CSerializer reader;
  ASSERT_TRUE(reader.Attach(CSerializer::kTrailingDirectory, bytes));
  loaded.Deserialize(reader);
  EXPECT_EQ(loaded.Roles(), original.Roles());
  EXPECT_EQ(*loaded.Find(0), (RoleKeys{{13}, true, false}));
  EXPECT_EQ(*loaded.Find(20), (RoleKeys{{319}, false, true}));
}

TEST(KeyConfigSave, MissingFieldKeepsTheTable) {
  CSerializer writer;
  writer.WriteInt(7, 2);
  const std::string bytes = writer.Finish();
  CVelmoraKeyConfig loaded;
  CSerializer reader;
  ASSERT_TRUE(reader.Attach(CSerializer::kTrailingDirectory, bytes));
  // With no key config field present, Deserialize leaves the defaults untouched.
  loaded.Deserialize(reader);
  EXPECT_EQ(loaded.Roles(), CVelmoraKeyConfig().Roles());
}

TEST(KeyConfigSave, CodesOutsideTheTableAreDropped) {
  CSerializer writer;
  // A hand-built record for role 0 listing four codes; 320, -1 and 2000000000 fall outside 0 to
  // 319 and are dropped, 13 is kept.
  writer.WriteCount(1, 1);
  writer.WriteInt(0);
  writer.WriteCount(4);
  for (std::int32_t code : {13, 320, -1, 2000000000}) writer.WriteInt(code);
  const std::string bytes = writer.Finish();
  CVelmoraKeyConfig loaded;
  CSerializer reader;
  ASSERT_TRUE(reader.Attach(CSerializer::kTrailingDirectory, bytes));
  loaded.Deserialize(reader);
  ASSERT_EQ(loaded.Roles().size(), 1u);
  EXPECT_EQ(*loaded.Find(0), (RoleKeys{{13}, false, false}));
}

TEST(KeyConfigSave, CountsBeyondTheDataReadWhatIsThere) {
  CSerializer cut;
  // The counts promise 15 roles and a million codes but the data stops after one role with one
  // code; loading keeps what was read rather than failing.
  cut.WriteCount(15, 1);
  cut.WriteInt(0);
  cut.WriteCount(1000000);
  cut.WriteInt(13);
  CVelmoraKeyConfig loaded;
  CSerializer reader;
  ASSERT_TRUE(reader.Attach(CSerializer::kTrailingDirectory, cut.Finish()));
  loaded.Deserialize(reader);
  ASSERT_EQ(loaded.Roles().size(), 1u);
  EXPECT_EQ(*loaded.Find(0), (RoleKeys{{13}, false, false}));
}

struct LogLine {
  int level;
  std::string text;
  bool operator==(const LogLine&) const = default;
};

class KeyConfigTagTest : public ::testing::Test {
 protected:
  void Run(const TagParams& params) {
    // The callback appends each report with its level, so tests compare the whole log.
    RunKeyConfigTag(params, config, [this](int level, const std::string& text) { log.push_back({level, text}); });
  }
  CVelmoraKeyConfig config;
  std::vector<LogLine> log;
};

TEST_F(KeyConfigTagTest, ReplacesTheRoleKeys) {
  // 136 in the list sets the first wheel flag instead of entering the set.
  Run({{"role", "0"}, {"keys", "13,136"}});
  EXPECT_EQ(*config.Find(0), (RoleKeys{{13}, true, false}));
  EXPECT_TRUE(log.empty());

  Run({{"role", "4"}});  // no keys: the role is left empty
  EXPECT_EQ(*config.Find(4), RoleKeys{});

  // Spaces around codes are tolerated, 137 sets the second flag, and role 16 is created though it
  // is not a default.
  Run({{"role", "16"}, {"keys", " 65, 66 ,137"}});
  EXPECT_EQ(*config.Find(16), (RoleKeys{{65, 66}, false, true}));
  EXPECT_TRUE(log.empty());
}

TEST_F(KeyConfigTagTest, MissingRoleIsReported) {
  // Without a role the tag logs one error at level 1 and changes nothing.
  Run({{"keys", "13"}});
  EXPECT_EQ(log, (std::vector<LogLine>{{1, "roleパラメータが必要です。"}}));
  EXPECT_EQ(config.Roles(), CVelmoraKeyConfig().Roles());
}

TEST_F(KeyConfigTagTest, CodesOutsideTheTableAreRefused) {
  // Bad codes, including one too large for 32 bits, are skipped; the valid ones are kept and a
  // single error line covers the whole list.
  Run({{"role", "3"}, {"keys", "13,320,-5,99999999999,32"}});
  EXPECT_EQ(*config.Find(3), (RoleKeys{{13, 32}, false, false}));
  EXPECT_EQ(log, (std::vector<LogLine>{{1, "パラメータが不正です。"}}));
}

}  // namespace
}  // namespace velmora
