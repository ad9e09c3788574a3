#include <gtest/gtest.h>

#include "platform/window_placement.h"

namespace velmora {
namespace {

TEST(WindowPlacement, CentredOrShrunkToTheDesktopWithTheSameRatio) {
  struct Case {
    int desktopW, desktopH, frameW, frameH, width, height;
    int x, y, clientW, clientH;
    bool shrunk;
  };
  const Case cases[] = {
      // Fits: centred by the outer size.
      {1024, 768, 6, 25, 800, 600, 109, 71, 800, 600, false},
      // Too large, and the free area is wider than 16:9: full height.
      {1366, 768, 6, 25, 1920, 1080, 22, 0, 1321, 743, true},
      // Too large, and the free area is narrower: full width.
      {1024, 1280, 6, 25, 1920, 1080, 0, 353, 1018, 573, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " on " + std::to_string(c.desktopW));
    WindowPlacement p = PlaceWindow(c.desktopW, c.desktopH, c.frameW, c.frameH, c.width, c.height);
    EXPECT_TRUE(p.fits);
    EXPECT_EQ(p.shrunk, c.shrunk);
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
    EXPECT_EQ(p.clientWidth, c.clientW);
    EXPECT_EQ(p.clientHeight, c.clientH);
  }
}

}  // namespace
}  // namespace velmora
