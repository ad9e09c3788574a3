// CSurfaceManager: the image cache. Images are loaded once per name and
// shared while in use; released ones stay cached within a byte budget
// (oldest dropped first); a background thread can preload names ahead.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "display/renderer.h"
#include "display/surface.h"

namespace velmora {

class CFileFactory;

// Decodes the image `name` (a game-data name) into `surface`. True on FAILURE.
using ImageLoadFunction = std::function<bool(ISurface& surface, const std::string& name)>;
// Makes one load function per loading thread, so decoders with scratch state
// are never shared between the caller's thread and the preload thread.
using ImageLoaderFactory = std::function<ImageLoadFunction()>;

class CSurfaceManager {
 public:
  // `budget`: bytes that released images may keep (ini.SurfaceCacheSize).
  CSurfaceManager(std::shared_ptr<IGraphicsRenderer> renderer, ImageLoaderFactory makeLoader,
                  std::size_t budget = 0);
  ~CSurfaceManager();
  CSurfaceManager(const CSurfaceManager&) = delete;
  CSurfaceManager& operator=(const CSurfaceManager&) = delete;

  // The standard decoders (PNG, JPEG, PSD) over the game's file layer; names
  // resolve in the game data folder and the packs, never the current folder.
  static ImageLoaderFactory StandardLoaders(std::shared_ptr<CFileFactory> fileFactory);

  // The shared surface of `name` (its use count + 1), loading it when needed;
  // null on failure. With `preload` the name is queued for the background
  // thread instead and null is returned.
  std::shared_ptr<ISurface> GetImage(const std::string& name, bool preload = false);
  // A layer lets go of a surface it got from GetImage.
  void ReleaseImage(const std::shared_ptr<ISurface>& surface);
  // GetImage for a holder that never calls ReleaseImage itself: the release
  // happens when the last copy of the returned pointer goes (layers clone
  // their pages and share surfaces). Null on failure.
  static std::shared_ptr<ISurface> Lease(const std::shared_ptr<CSurfaceManager>& cache,
                                         const std::string& name);
  // A lease of this surface is alive: its pixels belong to the cache and to
  // every layer that loaded the same name (even after ForgetImage).
  bool IsLeased(const ISurface* surface) const;
  // Drops the oldest released images while the bytes held exceed the budget.
  void TrimCache();
  // The cache stops holding the image (in use or released) and cancels its
  // preload; layers that hold the surface keep it.
  void ForgetImage(const std::string& name);
  void ForgetSurface(const std::shared_ptr<ISurface>& surface);
  // Drops every released image.
  void ClearCache();
  void ClearPreloads();
  bool IsPreloading(const std::string& name) const;
  bool HasPreloads() const;
  // Waits until the preload queue is empty. False when `timeout` ran out.
  bool WaitForPreloads(std::chrono::milliseconds timeout);

  std::size_t GetBudget() const;
  void SetBudget(std::size_t budget);
  // Bytes of every surface the cache holds, in use or released.
  std::size_t GetBytesInUse() const;
  // The use count of a name in use (0 when not in use), and whether a
  // released image of that name is cached.
  int GetUseCount(const std::string& name) const;
  bool IsCached(const std::string& name) const;

 private:
  struct InUse {
    std::shared_ptr<ISurface> surface;
    int count = 0;
  };

  void TrimLocked();
  void ForgetLocked(const std::string& name);
  void Enter(const std::string& name, std::shared_ptr<ISurface> surface);
  void LoaderThread(ImageLoadFunction load);
  void EndLease(const std::shared_ptr<ISurface>& surface);

  mutable std::mutex mutex_;
  std::condition_variable wake_;       // the loader thread: work or stop
  std::condition_variable preloaded_;  // callers waiting for preloads
  std::shared_ptr<IGraphicsRenderer> renderer_;
  ImageLoadFunction load_;  // for the callers' thread
  std::size_t budget_;
  std::size_t bytesInUse_ = 0;
  std::map<std::string, InUse> inUse_;
  std::map<const ISurface*, std::string> names_;  // surfaces in use -> name
  std::map<std::string, std::shared_ptr<ISurface>> cache_;
  std::deque<std::string> releaseQueue_;  // cached names, oldest first
  std::deque<std::string> preloadQueue_;
  std::map<const ISurface*, int> leases_;  // live leases per surface
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace velmora
