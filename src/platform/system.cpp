/*
 * Process helpers for a POSIX desktop: display detection, message boxes that fall back to standard
 * error, a single-instance lock, user folder lookup, detached program launch, and executable and
 * kernel information. Paths come from XDG and HOME variables, with /tmp wherever these are unset
 * or empty.
 */
#include "platform/system.h"

#include <SDL.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/filesystem.h"

extern char** environ;

namespace velmora {

namespace {

// An unset and an empty variable both give the fallback.
std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : fallback;
}

std::string Home() { return EnvOr("HOME", "/tmp"); }

}  // namespace

bool HaveDisplay() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  // SDL's dummy and offscreen drivers show nothing, so they count as no display even when DISPLAY
  // is set.
  if (driver && (std::string(driver) == "dummy" || std::string(driver) == "offscreen")) return false;
  return (std::getenv("DISPLAY") && *std::getenv("DISPLAY")) ||
         (std::getenv("WAYLAND_DISPLAY") && *std::getenv("WAYLAND_DISPLAY"));
}

void ShowMessageBox(const std::string& caption, const std::string& text, MessageBoxIcon icon, bool headless) {
  if (!headless && HaveDisplay()) {
    Uint32 flags = 0;
    if (icon == MessageBoxIcon::Error) flags = SDL_MESSAGEBOX_ERROR;
    if (icon == MessageBoxIcon::Warning) flags = SDL_MESSAGEBOX_WARNING;
    if (icon == MessageBoxIcon::Information) flags = SDL_MESSAGEBOX_INFORMATION;
    // When the box cannot be shown, the text falls through to standard error.
    if (SDL_ShowSimpleMessageBox(flags, caption.c_str(), text.c_str(), nullptr) == 0) return;
  }
  if (!caption.empty()) std::fprintf(stderr, "%s\n", caption.c_str());
  std::fprintf(stderr, "%s", text.c_str());
  // Ends the output with exactly one newline unless the text already ends with one.
  if (text.empty() || text.back() != '\n') std::fputc('\n', stderr);
  std::fflush(stderr);
}

bool AcquireInstanceLock(const std::string& name) {
  std::string safe;
  // Slashes and NUL bytes become '_', so the name stays a single file name inside the folder.
  for (char c : name) safe += (c == '/' || c == '\0') ? '_' : c;
  std::string folder = EnvOr("XDG_RUNTIME_DIR", "/tmp");
  std::string path = folder + "/velmora-" + safe + ".lock";
  // O_CLOEXEC keeps programs started later from inheriting the descriptor, and with it the lock.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return true;  // no lock file possible: do not refuse to run
  // LOCK_NB makes a lock held elsewhere fail at once instead of waiting.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  return true;  // the descriptor stays open, holding the lock, until exit
}

std::string SpecialFolderPath(int csidl, const std::string& gameFolder) {
  switch (csidl) {
    case 0x05:
      return EnvOr("XDG_DOCUMENTS_DIR", Home() + "/Documents");
    case 0x1A:
    case 0x1C:
    case 0x23:
      return EnvOr("XDG_DATA_HOME", Home() + "/.local/share");
    default:
      return gameFolder;
  }
}

bool SpawnDetached(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  // posix_spawnp searches PATH for the program; argv points into strings that outlive the call.
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  // Reap the child without blocking the caller.
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  return true;
}

std::string ExecutablePath() {
  char buf[PATH_MAX];
  // readlink adds no terminator, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

std::string KernelVersion() {
  utsname u;
  if (::uname(&u) != 0) return "0.0";
  int major = 0, minor = 0;
  // Only the first two numbers are read, so "6.1.0-generic" gives "6.1"; parts that do not parse
  // stay 0.
  std::sscanf(u.release, "%d.%d", &major, &minor);
  return std::to_string(major) + "." + std::to_string(minor);
}

}  // namespace velmora
