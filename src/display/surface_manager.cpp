// CSurfaceManager: use counts, the release queue within the budget, and the
// preload thread (it loads outside the lock and keeps a result only when its
// name is still first in the queue).
#include "display/surface_manager.h"

#include <algorithm>

#include "display/image_loader.h"
#include "host/file.h"

namespace velmora {

// Two load functions are made from the factory: load_ for GetImage on the callers' thread, and a
// second one moved into the preload thread, so no decoder state is shared between the threads.
CSurfaceManager::CSurfaceManager(std::shared_ptr<IGraphicsRenderer> renderer,
                                 ImageLoaderFactory makeLoader, std::size_t budget)
    : renderer_(std::move(renderer)), load_(makeLoader()), budget_(budget) {
  // The thread starts in the body, after every member it reads (mutex_, renderer_, the queues,
  // stop_) has been initialised.
  thread_ = std::thread(&CSurfaceManager::LoaderThread, this, makeLoader());
}

// stop_ is set under mutex_, so the loader's wait predicate cannot miss it between its check and
// its sleep. join then blocks until a decode in progress (run without the lock) returns.
CSurfaceManager::~CSurfaceManager() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

// Each call of the returned factory builds its own standard loader set, so the two load functions
// made in the constructor hold separate CImageLoaders.
ImageLoaderFactory CSurfaceManager::StandardLoaders(std::shared_ptr<CFileFactory> fileFactory) {
  return [fileFactory]() -> ImageLoadFunction {
    std::shared_ptr<CImageLoaders> loaders = CImageLoaders::MakeStandard(fileFactory);
    return [loaders](ISurface& surface, const std::string& name) {
      return loaders->LoadFile(surface, name);
    };
  };
}

// Caller holds mutex_ and has checked inUse_ for the name. The surface's bytes are charged, names_
// gets the reverse lookup used by ReleaseImage, and the use count starts at 1.
void CSurfaceManager::Enter(const std::string& name, std::shared_ptr<ISurface> surface) {
  bytesInUse_ += surface->GetSize();
  names_[surface.get()] = name;
  inUse_[name] = InUse{std::move(surface), 1};
}

// Lookup order is in use, then cached, then load. A cached surface's bytes are already counted, so
// reviving it only moves it back to inUse_ and takes its name out of releaseQueue_.
std::shared_ptr<ISurface> CSurfaceManager::GetImage(const std::string& name, bool preload) {
  std::lock_guard lock(mutex_);
  if (auto it = inUse_.find(name); it != inUse_.end()) {
    ++it->second.count;
    return it->second.surface;
  }
  if (auto it = cache_.find(name); it != cache_.end()) {
    std::shared_ptr<ISurface> surface = std::move(it->second);
    cache_.erase(it);
    std::erase(releaseQueue_, name);
    names_[surface.get()] = name;
    inUse_[name] = InUse{surface, 1};
    return surface;
  }
  // Released images are trimmed before a new one is loaded, so the budget is checked ahead of the
  // new allocation.
  TrimLocked();
  auto queued = std::find(preloadQueue_.begin(), preloadQueue_.end(), name);
  if (preload) {
    if (queued == preloadQueue_.end()) {
      preloadQueue_.push_back(name);
      wake_.notify_one();
    }
    return nullptr;
  }
  // Loaded here and now; should the thread be busy with it, its copy is
  // dropped because the name is no longer first in the queue.
  if (queued != preloadQueue_.end()) preloadQueue_.erase(queued);
  // Wakes WaitForPreloads when removing this name left the queue empty.
  if (preloadQueue_.empty()) preloaded_.notify_all();
  std::shared_ptr<ISurface> surface = renderer_ ? renderer_->CreateSurface() : nullptr;
  // The decode runs with mutex_ held, so the preload thread's bookkeeping and other callers wait
  // for it. On failure nothing is entered, so the next GetImage of the name tries again.
  if (!surface || load_(*surface, name)) return nullptr;
  Enter(name, surface);
  return surface;
}

// At use count 0 the surface leaves inUse_ and names_. Over budget it is dropped at once and
// uncharged (budget 100, 150 held, a 40-byte surface leaves 110); otherwise it stays charged in
// cache_ at the back of releaseQueue_.
void CSurfaceManager::ReleaseImage(const std::shared_ptr<ISurface>& surface) {
  std::lock_guard lock(mutex_);
  auto named = names_.find(surface.get());
  if (!surface || named == names_.end()) return;
  // Copied because the names_ entry it comes from is erased below.
  const std::string name = named->second;
  InUse& entry = inUse_[name];
  if (--entry.count > 0) return;
  std::shared_ptr<ISurface> released = std::move(entry.surface);
  inUse_.erase(name);
  names_.erase(named);
  if (bytesInUse_ > budget_) {
    bytesInUse_ -= released->GetSize();
    return;
  }
  cache_[name] = std::move(released);
  releaseQueue_.push_back(name);
}

std::shared_ptr<ISurface> CSurfaceManager::Lease(const std::shared_ptr<CSurfaceManager>& cache,
                                                 const std::string& name) {
  if (!cache) return nullptr;
  std::shared_ptr<ISurface> surface = cache->GetImage(name);
  if (!surface) return nullptr;
  // Holds a weak_ptr, so a lease that outlives the manager ends without calling back into it.
  class CLease {
   public:
    CLease(std::shared_ptr<ISurface> surface, std::weak_ptr<CSurfaceManager> cache)
        : surface_(std::move(surface)), cache_(std::move(cache)) {}
    ~CLease() {
      if (auto cache = cache_.lock()) cache->EndLease(surface_);
    }
    CLease(const CLease&) = delete;
    CLease& operator=(const CLease&) = delete;
    ISurface* Get() const { return surface_.get(); }

   private:
    std::shared_ptr<ISurface> surface_;
    std::weak_ptr<CSurfaceManager> cache_;
  };
  {
    std::lock_guard lock(cache->mutex_);
    // Counted per surface: two leases of one name make 2, and IsLeased stays true until both have
    // ended.
    ++cache->leases_[surface.get()];
  }
  auto lease = std::make_shared<CLease>(std::move(surface), cache);
  // Aliasing constructor: every copy shares ownership of the CLease but points at the surface, so
  // the last copy destroys the CLease, which ends the lease.
  return std::shared_ptr<ISurface>(lease, lease->Get());
}

void CSurfaceManager::EndLease(const std::shared_ptr<ISurface>& surface) {
  {
    std::lock_guard lock(mutex_);
    auto it = leases_.find(surface.get());
    // The entry is erased at 0, so IsLeased only tests for the key. ReleaseImage is called after
    // the lock is dropped because it takes the same non-recursive mutex.
    if (it != leases_.end() && --it->second <= 0) leases_.erase(it);
  }
  ReleaseImage(surface);
}

bool CSurfaceManager::IsLeased(const ISurface* surface) const {
  std::lock_guard lock(mutex_);
  return leases_.count(surface) != 0;
}

void CSurfaceManager::TrimCache() {
  std::lock_guard lock(mutex_);
  TrimLocked();
}

// Drops released images oldest first. Names no longer in cache_ (revived or forgotten) are
// skipped. In-use surfaces are never dropped here, so the loop can end with the queue empty and
// the bytes still over budget.
void CSurfaceManager::TrimLocked() {
  while (bytesInUse_ > budget_ && !releaseQueue_.empty()) {
    auto it = cache_.find(releaseQueue_.front());
    releaseQueue_.pop_front();
    if (it == cache_.end()) continue;
    bytesInUse_ -= it->second->GetSize();
    cache_.erase(it);
  }
}

// An in-use entry is dropped whatever its count, so later ReleaseImage calls for that surface find
// no name and return.
void CSurfaceManager::ForgetLocked(const std::string& name) {
  if (auto it = inUse_.find(name); it != inUse_.end()) {
    bytesInUse_ -= it->second.surface->GetSize();
    names_.erase(it->second.surface.get());
    inUse_.erase(it);
  }
  if (auto it = cache_.find(name); it != cache_.end()) {
    bytesInUse_ -= it->second->GetSize();
    cache_.erase(it);
    std::erase(releaseQueue_, name);
  }
  std::erase(preloadQueue_, name);
  if (preloadQueue_.empty()) preloaded_.notify_all();
}

void CSurfaceManager::ForgetImage(const std::string& name) {
  std::lock_guard lock(mutex_);
  ForgetLocked(name);
}

void CSurfaceManager::ForgetSurface(const std::shared_ptr<ISurface>& surface) {
  std::lock_guard lock(mutex_);
  if (auto it = names_.find(surface.get()); it != names_.end()) {
    // The name is copied because ForgetLocked erases the names_ entry it comes from.
    ForgetLocked(std::string(it->second));
    return;
  }
  // A released surface has no names_ entry, so cache_ is searched by pointer.
  for (const auto& [name, cached] : cache_) {
    if (cached == surface) {
      ForgetLocked(std::string(name));
      return;
    }
  }
}

// Only released images are uncharged; in-use bytes stay counted.
void CSurfaceManager::ClearCache() {
  std::lock_guard lock(mutex_);
  for (const auto& [name, surface] : cache_) bytesInUse_ -= surface->GetSize();
  cache_.clear();
  releaseQueue_.clear();
}

// A decode in progress still finishes, but its result is dropped because its name is no longer
// first in the queue.
void CSurfaceManager::ClearPreloads() {
  std::lock_guard lock(mutex_);
  preloadQueue_.clear();
  preloaded_.notify_all();
}

bool CSurfaceManager::IsPreloading(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return std::find(preloadQueue_.begin(), preloadQueue_.end(), name) != preloadQueue_.end();
}

bool CSurfaceManager::HasPreloads() const {
  std::lock_guard lock(mutex_);
  return !preloadQueue_.empty();
}

bool CSurfaceManager::WaitForPreloads(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return preloaded_.wait_for(lock, timeout, [this] { return preloadQueue_.empty(); });
}

std::size_t CSurfaceManager::GetBudget() const {
  std::lock_guard lock(mutex_);
  return budget_;
}

void CSurfaceManager::SetBudget(std::size_t budget) {
  std::lock_guard lock(mutex_);
  budget_ = budget;
}

std::size_t CSurfaceManager::GetBytesInUse() const {
  std::lock_guard lock(mutex_);
  return bytesInUse_;
}

int CSurfaceManager::GetUseCount(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = inUse_.find(name);
  return it == inUse_.end() ? 0 : it->second.count;
}

bool CSurfaceManager::IsCached(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return cache_.contains(name);
}

// The front name is read but not popped and is decoded without the lock. The result is kept only
// if that name is still first afterward; GetImage, ForgetImage or ClearPreloads removing it in the
// meantime discards the load.
void CSurfaceManager::LoaderThread(ImageLoadFunction load) {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (preloadQueue_.empty()) {
      wake_.wait(lock, [this] { return stop_ || !preloadQueue_.empty(); });
      continue;
    }
    const std::string name = preloadQueue_.front();
    lock.unlock();
    std::shared_ptr<ISurface> surface = renderer_ ? renderer_->CreateSurface() : nullptr;
    const bool failed = !surface || load(*surface, name);
    lock.lock();
    if (preloadQueue_.empty() || preloadQueue_.front() != name) continue;
    preloadQueue_.pop_front();
    if (!failed) {
      // The preload holds one use, so the image stays until it is forgotten.
      if (auto it = inUse_.find(name); it != inUse_.end()) {
        ++it->second.count;
      } else {
        Enter(name, std::move(surface));
      }
    }
    // Wakes WaitForPreloads once the last queued name is handled, whether or not it loaded.
    if (preloadQueue_.empty()) preloaded_.notify_all();
  }
}

}  // namespace velmora
