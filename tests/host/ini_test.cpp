#include <gtest/gtest.h>

#include "host/ini.h"
#include "platform/charset.h"

namespace velmora {
namespace {

TEST(Ini, Smoke) {
  CIni ini(kCharsetUtf8);
  ini.Parse("[WINDOWS]\nWIDTH=1024\n");
  EXPECT_EQ(ini.GetInt("WINDOWS", "WIDTH", 0), 1024);
}

}  // namespace
}  // namespace velmora
