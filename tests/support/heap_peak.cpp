// Counts live heap bytes from the sanitizer allocator's malloc and free
// hooks while a measurement runs. The hooks must not allocate.
#include "support/heap_peak.h"

#include <atomic>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_HEAP_PEAK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_HEAP_PEAK 1
#endif
#endif

#ifdef VELMORA_HEAP_PEAK
// The sanitizer runtime's own entry points; GCC ships no header for them.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                              void (*freeHook)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#endif

namespace velmora::test {

namespace {

std::atomic<bool> gCounting{false};
std::atomic<std::int64_t> gLive{0};
std::atomic<std::int64_t> gPeak{0};

#ifdef VELMORA_HEAP_PEAK
void OnMalloc(const volatile void*, std::size_t size) {
  if (!gCounting.load(std::memory_order_relaxed)) return;
  std::int64_t live =
      gLive.fetch_add(static_cast<std::int64_t>(size)) + static_cast<std::int64_t>(size);
  std::int64_t peak = gPeak.load();
  while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
  }
}

// Runs before the block is released, so its size is still known. Blocks
// from before the measurement count as freed too, which can only lower
// the figure by what existed earlier.
void OnFree(const volatile void* p) {
  if (!gCounting.load(std::memory_order_relaxed) || !p) return;
  gLive.fetch_sub(static_cast<std::int64_t>(__sanitizer_get_allocated_size(p)));
}

bool InstallHooks() {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
  return installed;
}
#endif

}  // namespace

bool HeapPeakAvailable() {
#ifdef VELMORA_HEAP_PEAK
  return InstallHooks();
#else
  return false;
#endif
}

std::size_t HeapPeakDuring(const std::function<void()>& body) {
  if (!HeapPeakAvailable()) {
    body();
    return 0;
  }
  gLive = 0;
  gPeak = 0;
  gCounting = true;
  body();
  gCounting = false;
  return static_cast<std::size_t>(gPeak.load());
}

}  // namespace velmora::test
