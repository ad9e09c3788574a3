// The image cache: sharing by name, the budget and release order, forgetting,
// preloads, and a preload racing a direct load of the same name.
#include <gtest/gtest.h>

#include <png.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "display/gdi_renderer.h"
#include "display/surface_manager.h"
#include "host/file.h"
#include "image_fixtures.h"
#include "support/test_support.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

// Loads "NAME" as a 10x10 picture (400 bytes) unless the name starts with
// "bad"; counts loads per thread kind, and can hold the preload thread inside
// a load until released.
struct FakeImages {
  std::mutex mutex;
  std::condition_variable changed;
  std::atomic<int> callerLoads{0}, threadLoads{0};
  bool holdThread = false;
  bool threadInside = false;

  ImageLoaderFactory Factory() {
    auto made = std::make_shared<std::atomic<int>>(0);
    return [this, made]() -> ImageLoadFunction {
      // The first function serves the caller's thread, the second the preload thread.
      const bool forThread = (*made)++ == 1;
      return [this, forThread](ISurface& surface, const std::string& name) {
        if (forThread) {
          ++threadLoads;
          std::unique_lock lock(mutex);
          threadInside = true;
          changed.notify_all();
          changed.wait(lock, [this] { return !holdThread; });
          threadInside = false;
        } else {
          ++callerLoads;
        }
        if (name.rfind("bad", 0) == 0) return true;
        return surface.Create(10, 10, kFormatAlpha, 0);
      };
    };
  }
  void Release() {
    std::lock_guard lock(mutex);
    holdThread = false;
    changed.notify_all();
  }
  void WaitUntilThreadInside() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return threadInside; });
  }
};

constexpr std::size_t kImage = 400;

class ImageCache : public ::testing::Test {
 protected:
  std::unique_ptr<CSurfaceManager> Make(std::size_t budget) {
    return std::make_unique<CSurfaceManager>(renderer_, images_.Factory(), budget);
  }
  std::shared_ptr<CGdiRenderer> renderer_ = std::make_shared<CGdiRenderer>(8, 8);
  FakeImages images_;
};

// Budget 0: two layers share one load; deleting both frees it at once.
TEST_F(ImageCache, BudgetZeroSharesAndFreesAtOnce) {
  auto cache = Make(0);
  auto a = cache->GetImage("bg");
  auto b = cache->GetImage("bg");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(images_.callerLoads, 1);
  EXPECT_EQ(cache->GetUseCount("bg"), 2);
  EXPECT_EQ(cache->GetBytesInUse(), kImage);
  cache->ReleaseImage(a);
  EXPECT_EQ(cache->GetBytesInUse(), kImage);
  cache->ReleaseImage(b);
  EXPECT_EQ(cache->GetUseCount("bg"), 0);
  EXPECT_FALSE(cache->IsCached("bg"));
  EXPECT_EQ(cache->GetBytesInUse(), 0u);
  cache->GetImage("bg");
  EXPECT_EQ(images_.callerLoads, 2);
  // A failed load enters nothing; a surface that is not the cache's is ignored.
  EXPECT_EQ(cache->GetImage("bad"), nullptr);
  cache->ReleaseImage(std::make_shared<CSurface>());
  EXPECT_EQ(cache->GetBytesInUse(), kImage);
}

// A lease releases its image when the last copy of the pointer goes (two
// pages of a layer share it), and marks the pixels as the cache's even after
// the name is forgotten; a lease may outlive the cache.
TEST_F(ImageCache, LeasesReleaseWithTheirLastCopy) {
  std::shared_ptr<CSurfaceManager> cache = Make(0);
  std::shared_ptr<ISurface> first = CSurfaceManager::Lease(cache, "bg");
  ASSERT_NE(first, nullptr);
  std::shared_ptr<ISurface> page = first;  // a cloned page
  std::shared_ptr<ISurface> second = CSurfaceManager::Lease(cache, "bg");
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(cache->GetUseCount("bg"), 2);
  EXPECT_TRUE(cache->IsLeased(first.get()));
  first.reset();
  EXPECT_EQ(cache->GetUseCount("bg"), 2);
  page.reset();
  EXPECT_EQ(cache->GetUseCount("bg"), 1);
  cache->ForgetImage("bg");
  EXPECT_TRUE(cache->IsLeased(second.get()));
  second.reset();
  EXPECT_EQ(cache->GetBytesInUse(), 0u);
  EXPECT_EQ(CSurfaceManager::Lease(cache, "bad"), nullptr);
  EXPECT_EQ(CSurfaceManager::Lease(nullptr, "bg"), nullptr);

  std::shared_ptr<ISurface> orphan = CSurfaceManager::Lease(cache, "bg");
  cache.reset();
  EXPECT_EQ(orphan->GetWidth(), 10);
}

// Budget of two images: released images stay cached until the bytes held
// exceed the budget; the oldest goes first.
TEST_F(ImageCache, BudgetKeepsReleasedImagesOldestDroppedFirst) {
  auto cache = Make(2 * kImage);
  auto a = cache->GetImage("a");
  auto b = cache->GetImage("b");
  auto c = cache->GetImage("c");
  ASSERT_EQ(cache->GetBytesInUse(), 3 * kImage);
  cache->ReleaseImage(a);  // 1200 > 800 held: dropped
  EXPECT_FALSE(cache->IsCached("a"));
  EXPECT_EQ(cache->GetBytesInUse(), 2 * kImage);
  cache->ReleaseImage(b);  // within the budget: cached
  cache->ReleaseImage(c);
  EXPECT_TRUE(cache->IsCached("b"));
  EXPECT_TRUE(cache->IsCached("c"));
  // Back from the cache without a load, then released again: now the newest.
  EXPECT_EQ(cache->GetImage("b"), b);
  EXPECT_EQ(images_.callerLoads, 3);
  cache->ReleaseImage(b);
  cache->GetImage("d");  // 800 held, nothing to trim; 1200 after the load
  EXPECT_EQ(cache->GetBytesInUse(), 3 * kImage);
  cache->GetImage("e");  // trims "c", the oldest, first
  EXPECT_FALSE(cache->IsCached("c"));
  EXPECT_TRUE(cache->IsCached("b"));
  EXPECT_EQ(cache->GetBytesInUse(), 3 * kImage);
  cache->SetBudget(0);
  cache->TrimCache();
  EXPECT_FALSE(cache->IsCached("b"));
  EXPECT_EQ(cache->GetBytesInUse(), 2 * kImage);
}

TEST_F(ImageCache, ForgetAndClear) {
  auto cache = Make(10 * kImage);
  auto a = cache->GetImage("a");
  auto b = cache->GetImage("b");
  auto c = cache->GetImage("c");
  cache->ReleaseImage(b);
  cache->ReleaseImage(c);
  cache->ForgetImage("a");  // in use: the layer keeps its surface, the cache lets go
  EXPECT_EQ(cache->GetUseCount("a"), 0);
  EXPECT_EQ(cache->GetBytesInUse(), 2 * kImage);
  cache->ReleaseImage(a);  // no longer the cache's: ignored
  EXPECT_FALSE(cache->IsCached("a"));
  cache->ForgetSurface(b);  // a cached one
  EXPECT_FALSE(cache->IsCached("b"));
  EXPECT_EQ(cache->GetBytesInUse(), kImage);
  cache->ClearCache();
  EXPECT_FALSE(cache->IsCached("c"));
  EXPECT_EQ(cache->GetBytesInUse(), 0u);
}

// A preloaded image is held by the preload itself until it is forgotten.
TEST_F(ImageCache, PreloadHoldsTheImage) {
  auto cache = Make(0);
  EXPECT_EQ(cache->GetImage("p", true), nullptr);
  ASSERT_TRUE(cache->WaitForPreloads(5s));
  EXPECT_EQ(images_.threadLoads, 1);
  EXPECT_EQ(cache->GetUseCount("p"), 1);
  auto p = cache->GetImage("p");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(images_.callerLoads, 0);
  cache->ReleaseImage(p);
  EXPECT_EQ(cache->GetUseCount("p"), 1);
  cache->ForgetImage("p");
  EXPECT_EQ(cache->GetBytesInUse(), 0u);
  // A failed preload leaves nothing behind.
  cache->GetImage("bad", true);
  ASSERT_TRUE(cache->WaitForPreloads(5s));
  EXPECT_EQ(cache->GetUseCount("bad"), 0);
  EXPECT_FALSE(cache->HasPreloads());
}

// The thread is inside the load of "r" when a layer asks for "r": the layer
// loads it at once, and the thread's copy is dropped when it finishes.
TEST_F(ImageCache, PreloadRacingAGetOfTheSameName) {
  images_.holdThread = true;
  auto cache = Make(0);
  cache->GetImage("r", true);
  cache->GetImage("queued", true);
  images_.WaitUntilThreadInside();
  EXPECT_TRUE(cache->IsPreloading("r"));
  auto r = cache->GetImage("r");
  ASSERT_NE(r, nullptr);
  EXPECT_FALSE(cache->IsPreloading("r"));
  EXPECT_TRUE(cache->IsPreloading("queued"));
  images_.Release();
  ASSERT_TRUE(cache->WaitForPreloads(5s));
  EXPECT_EQ(cache->GetImage("r"), r);
  EXPECT_EQ(cache->GetUseCount("r"), 2);  // the layer's two gets; none from the preload
  EXPECT_EQ(cache->GetUseCount("queued"), 1);
  EXPECT_EQ(cache->GetBytesInUse(), 2 * kImage);
}

std::string Numbered(int i) {
  std::string name = "n";
  name += std::to_string(i);
  return name;
}

// Many rounds without holding the thread: whatever the interleaving, the
// counts and bytes add up.
TEST_F(ImageCache, PreloadsAndGetsInterleaved) {
  auto cache = Make(3 * kImage);
  std::vector<std::shared_ptr<ISurface>> held;
  for (int round = 0; round < 300; ++round) {
    const std::string name = Numbered(round % 17);
    cache->GetImage(name, true);
    if (round % 3 == 0) cache->ClearPreloads();
    if (round % 2 == 0) {
      if (auto s = cache->GetImage(name)) held.push_back(s);
    }
    if (held.size() > 4) {
      cache->ReleaseImage(held.front());
      held.erase(held.begin());
    }
    if (round % 50 == 0) cache->ForgetImage(name);
  }
  ASSERT_TRUE(cache->WaitForPreloads(5s));
  for (auto& s : held) cache->ReleaseImage(s);
  cache->ClearCache();
  // Only the uses held by preloads remain, and each image counts once.
  std::size_t bytes = 0;
  for (int i = 0; i < 17; ++i) {
    if (cache->GetUseCount(Numbered(i)) > 0) bytes += kImage;
  }
  EXPECT_EQ(cache->GetBytesInUse(), bytes);
}

// The standard loaders read game files from the game data folder, not from
// the current one.
TEST(ImageCacheFiles, StandardLoadersResolveInTheGameFolder) {
  test::TempDir dir;
  test::ScopedDataFolders folders(dir.Path());
  dir.Write("image/title.png", test::EncodePng({2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}}));
  auto renderer = std::make_shared<CGdiRenderer>(8, 8);
  CSurfaceManager cache(renderer, CSurfaceManager::StandardLoaders(std::make_shared<CFileFactory>()));
  auto title = cache.GetImage("image\\title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->GetWidth(), 2);
  EXPECT_EQ(title->GetPixel({1, 0}), 0xFF040506u);
  EXPECT_EQ(cache.GetImage("image\\missing"), nullptr);
  cache.GetImage("image\\title.png", true);
  EXPECT_TRUE(cache.WaitForPreloads(5s));
  EXPECT_EQ(cache.GetUseCount("image\\title.png"), 1);
}

}  // namespace
}  // namespace velmora
