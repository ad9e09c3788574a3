/*
 * Gives tests a temporary directory that deletes itself, a scope that points the game and save
 * data folders at a chosen path and puts the old ones back, and a way to run a program through the
 * shell and collect its output. RunProgram uses a TempDir of its own to catch the program's stderr
 * in a file, which it reads before the directory is removed.
 */
#include "support/test_support.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/data_paths.h"
#include "platform/filesystem.h"

namespace velmora::test {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // TMPDIR is used when it is set and not empty; mkdtemp replaces the six X's in place and creates
  // the directory.
  std::string templ = std::string(base && *base ? base : "/tmp") + "/velmora-test-XXXXXX";
  // Tests cannot run without the directory, so a failure ends the process.
  if (!::mkdtemp(templ.data())) std::abort();
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form never throws, which matters inside a destructor.
  std::filesystem::remove_all(path_, ec);
  ForgetDirectoryListings();
}

std::string TempDir::Write(std::string_view relative, std::string_view data) const {
  std::string path = JoinOsPath(path_, relative);
  // Creates any missing parent folders; the file is truncated, and the full path is returned.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  return path;
}

std::string TempDir::Read(std::string_view relative) const {
  // A file that is missing reads as an empty string.
  std::ifstream in(JoinOsPath(path_, relative), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

ScopedDataFolders::ScopedDataFolders(const std::string& gameFolder, const std::string& saveFolder)
    : oldGame_(GameDataFolder()), oldSave_(SaveDataFolder()), oldCharset_(CharsetMode()) {
  SetGameDataFolder(gameFolder);
  // With no save folder given, saves go to the game folder.
  SetSaveDataFolder(saveFolder.empty() ? gameFolder : saveFolder);
  ForgetDirectoryListings();
}

ScopedDataFolders::~ScopedDataFolders() {
  SetGameDataFolder(oldGame_);
  SetSaveDataFolder(oldSave_);
  SetCharsetMode(oldCharset_);
  ForgetDirectoryListings();
}

std::string TestDataDir() {
  const char* dir = std::getenv("VELMORA_TEST_DATA");
  // Without VELMORA_TEST_DATA the data is looked for in the current directory.
  return dir ? dir : ".";
}

namespace {

std::string ShellQuote(const std::string& arg) {
  std::string out = "'";
  for (char c : arg) {
    if (c == '\'') {
      // A quote cannot appear inside single quotes, so each one closes the quoting, adds an
      // escaped quote and reopens: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& folder) {
  std::string command;
  // The change of folder happens in the child shell only, leaving the test's own working directory
  // as it was.
  if (!folder.empty()) command = "cd " + ShellQuote(folder) + " && ";
  command += ShellQuote(program);
  for (const std::string& arg : args) {
    command += ' ';
    command += ShellQuote(arg);
  }
  TempDir errDir;
  command += " 2>" + ShellQuote(errDir.Path() + "/stderr");
  ProgramResult result;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  // If the shell cannot be started, the result keeps its default values.
  if (!pipe) return result;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) result.out.append(buf, n);
  int raw = ::pclose(pipe);
  // The exit code of the program, or -1 when it did not exit normally, for example when killed by
  // a signal.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.err = errDir.Read("stderr");
  return result;
}

}  // namespace velmora::test
