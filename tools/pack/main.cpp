// velmora-pack: builds pack archives from folders and lists, prints or
// unpacks them. Archive arguments are files on disk; patches are separate
// archives named ARCHIVE.000 to ARCHIVE.999 and are not merged here.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/pack_index.h"
#include "archive/pack_writer.h"
#include "platform/charset.h"
#include "platform/filesystem.h"

namespace velmora {
namespace {

// Turns command-line arguments into one of four archive commands. Run strips an optional leading
// -sjis, which switches every name conversion from UTF-8 to Shift_JIS through the shared Options,
// then dispatches to Create, List, Extract or Cat. Create walks a folder, turns each relative path
// into an entry name and gives the whole list to the pack writer before anything is written. The
// other three open the archive through LoadArchive, which also collects entries whose bytes lie
// outside the file, and report those through ReportOutside. Exit status is 0 on success, 1 on any
// failed or refused entry and 2 on a usage error.
constexpr const char* kUsage =
    "usage: velmora-pack [-sjis] COMMAND ARGUMENTS\n"
    "\n"
    "  create [-v VERSION] ARCHIVE FOLDER  pack every file under FOLDER, recursively;\n"
    "                                      VERSION is 0 to 9 (default 8)\n"
    "  list ARCHIVE                        print the entry names, one per line\n"
    "  extract ARCHIVE FOLDER              write every entry into FOLDER\n"
    "  cat ARCHIVE NAME                    write one entry, descrambled, to standard output\n"
    "\n"
    "Entry names are relative paths with \"\\\" as separator (NAME may use \"/\").\n"
    "They are stored as UTF-8, for games whose CHARSET is UTF-8. With -sjis they\n"
    "are stored in Shift_JIS (CP932) for the other games; names on the command\n"
    "line and in the output stay UTF-8 either way.\n"
    "Patches are ordinary archives named ARCHIVE.000 to ARCHIVE.999: make one by\n"
    "packing a folder to such a name; list or extract it by its own name.\n"
    "extract refuses entry names that are absolute or contain \"..\"; any refused\n"
    "or unwritable entry makes the exit status 1.\n"
    "list and extract name every entry whose bytes lie outside the file (a cut or\n"
    "damaged archive), still handle the others, and exit with status 1.\n";

// Status 2 marks a wrong command line, kept apart from the status 1 that failed work returns.
int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

struct Options {
  // Stays kCharsetUtf8 unless -sjis came first on the command line; it decides both how names are
  // stored and how they are printed.
  int charsetMode = kCharsetUtf8;
};

// Entry name (engine form) from a UTF-8 name with "/" separators.
bool ToEntryName(const Options& options, const std::string& utf8, std::string& entry) {
  std::string slashed = utf8;
  // Command-line and walked paths use "/" while entries use a backslash, so "a/b.txt" becomes
  // a\b.txt before any encoding step.
  std::replace(slashed.begin(), slashed.end(), '/', '\\');
  if (options.charsetMode == kCharsetUtf8) {
    entry = slashed;
    return true;
  }
  // Fails when a character has no CP932 form; callers treat that as an unusable name.
  return ConvertEncoding("UTF-8", "CP932", slashed, entry);
}

std::string ToDisplayName(const Options& options, const std::string& entry) {
  return EngineToUtf8(options.charsetMode, entry);
}

// The source stays open after this returns because callers read entry bytes through it later; a
// null result always follows a printed message.
std::shared_ptr<CPackFile::CPackFileInfo> LoadArchive(const std::string& path, COsFilePackSource& source,
                                                       std::vector<PackEntryOutside>* outside = nullptr) {
  if (!source.Open(path)) {
    std::fprintf(stderr, "velmora-pack: %s: cannot open: %s\n", path.c_str(), std::strerror(errno));
    return nullptr;
  }
  // outside, when given, receives the entries the reader drops because their offset and size run
  // past the end of the file.
  auto info = ReadPackArchive(source, path, outside);
  if (!info) std::fprintf(stderr, "velmora-pack: %s: not a pack archive, or damaged\n", path.c_str());
  return info;
}

// Names each entry the reader dropped because its bytes are not in the
// file; true when there was any.
bool ReportOutside(const Options& options, const std::string& path, std::uint64_t fileSize,
                   std::vector<PackEntryOutside> outside) {
  // Sorting the by-value copy by name gives the same report order whatever order the reader found
  // them in, without touching the caller's vector.
  std::sort(outside.begin(), outside.end(),
            [](const PackEntryOutside& a, const PackEntryOutside& b) { return a.name < b.name; });
  for (const PackEntryOutside& entry : outside) {
    std::fprintf(stderr,
                 "velmora-pack: %s: entry %s lies outside the file (offset %lld, size %lld, file size %llu)\n",
                 path.c_str(), ToDisplayName(options, entry.name).c_str(), static_cast<long long>(entry.offset),
                 static_cast<long long>(entry.size), static_cast<unsigned long long>(fileSize));
  }
  return !outside.empty();
}

// Listing and extracting both go through this, so their output follows name order rather than the
// order of the entry container.
std::vector<std::string> SortedNames(const CPackFile::CPackFileInfo& info) {
  std::vector<std::string> names;
  for (const auto& entry : info.entries) names.push_back(entry.first);
  std::sort(names.begin(), names.end());
  return names;
}

int Create(const Options& options, const std::vector<std::string>& args) {
  int version = 8;
  std::size_t at = 0;
  // -v is recognised only as the first argument, before ARCHIVE.
  if (args.size() >= 2 && args[0] == "-v") {
    const std::string& v = args[1];
    // Exactly one character from '0' to '9' is accepted, so "10" or "-1" fails here with status 2.
    if (v.size() != 1 || v[0] < '0' || v[0] > '9') {
      std::fprintf(stderr, "velmora-pack: version must be a digit 0 to 9, not '%s'\n", v.c_str());
      return 2;
    }
    version = v[0] - '0';
    at = 2;
  }
  // at is 2 only when at least two arguments exist, so the subtraction cannot wrap; exactly
  // ARCHIVE and FOLDER must remain.
  if (args.size() - at != 2) return Usage();
  const std::string& archivePath = args[at];
  const std::string& folder = args[at + 1];
  if (!IsDirectory(folder)) {
    std::fprintf(stderr, "velmora-pack: %s: not a folder\n", folder.c_str());
    return 1;
  }

  namespace fs = std::filesystem;
  std::vector<std::string> files;
  std::error_code ec;
  // One error code serves the whole walk; the loop stops on the first error, and the check below
  // turns it into status 1.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // generic_string gives "/" separators on every platform, which ToEntryName then turns into
    // entry separators.
    if (it->is_regular_file(ec)) files.push_back(fs::relative(it->path(), folder, ec).generic_string());
  }
  if (ec) {
    std::fprintf(stderr, "velmora-pack: %s: %s\n", folder.c_str(), ec.message().c_str());
    return 1;
  }
  // Sorting makes the entry order, and so the archive bytes, depend only on the folder's contents
  // and not on walk order.
  std::sort(files.begin(), files.end());

  PackEntryList entries;
  for (const std::string& relative : files) {
    std::string name, bytes;
    // A single name that cannot be converted stops the whole run before any archive is built.
    if (!ToEntryName(options, relative, name)) {
      std::fprintf(stderr, "velmora-pack: %s: name cannot be written in Shift_JIS\n", relative.c_str());
      return 1;
    }
    if (!ReadOsFile(JoinOsPath(folder, relative), bytes)) {
      std::fprintf(stderr, "velmora-pack: %s: cannot read\n", relative.c_str());
      return 1;
    }
    entries.emplace_back(std::move(name), std::move(bytes));
  }

  PackWriteOptions writeOptions;
  writeOptions.version = version;
  std::string archive, error;
  // The archive is built entirely in memory, so nothing reaches archivePath unless every file was
  // read and packed.
  if (!BuildPackArchive(entries, writeOptions, archive, &error)) {
    std::fprintf(stderr, "velmora-pack: %s\n", error.c_str());
    return 1;
  }
  if (!WriteFileAtomic(archivePath, archive, &error)) {
    std::fprintf(stderr, "velmora-pack: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

int List(const Options& options, const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage();
  COsFilePackSource source;
  std::vector<PackEntryOutside> outside;
  auto info = LoadArchive(args[0], source, &outside);
  if (!info) return 1;
  // Names print before the damage report, so stdout holds every readable entry even when the
  // status ends up 1.
  for (const std::string& name : SortedNames(*info)) std::printf("%s\n", ToDisplayName(options, name).c_str());
  bool damaged = ReportOutside(options, args[0], source.Size(), std::move(outside));
  // A failed flush, such as a closed pipe, also gives status 1.
  return std::fflush(stdout) == 0 && !damaged ? 0 : 1;
}

int Cat(const Options& options, const std::vector<std::string>& args) {
  if (args.size() != 2) return Usage();
  COsFilePackSource source;
  std::vector<PackEntryOutside> outside;
  auto info = LoadArchive(args[0], source, &outside);
  if (!info) return 1;
  std::string name, bytes;
  // Starting at end makes a NAME that cannot be converted fall through to the not-found branch.
  auto it = info->entries.end();
  if (ToEntryName(options, args[1], name)) it = info->entries.find(name);
  if (it == info->entries.end()) {
    // Keeps only the dropped record for the requested name, so a name that exists but lies outside
    // the file is reported as damage instead of as missing.
    std::erase_if(outside, [&name](const PackEntryOutside& entry) { return entry.name != name; });
    if (!ReportOutside(options, args[0], source.Size(), std::move(outside))) {
      std::fprintf(stderr, "velmora-pack: %s: no entry named %s\n", args[0].c_str(), args[1].c_str());
    }
    return 1;
  }
  if (!ReadPackEntry(source, *info, it->second, bytes)) {
    std::fprintf(stderr, "velmora-pack: %s: cannot read entry %s\n", args[0].c_str(), args[1].c_str());
    return 1;
  }
  // Bytes go out unchanged with no newline added; a short write or a failed flush gives status 1.
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) return 1;
  return 0;
}

int Extract(const Options& options, const std::vector<std::string>& args) {
  if (args.size() != 2) return Usage();
  COsFilePackSource source;
  std::vector<PackEntryOutside> outside;
  auto info = LoadArchive(args[0], source, &outside);
  if (!info) return 1;
  const std::string& folder = args[1];
  // Damage is reported first and sets status 1, but the readable entries are still extracted
  // below.
  int status = ReportOutside(options, args[0], source.Size(), std::move(outside)) ? 1 : 0;
  for (const std::string& name : SortedNames(*info)) {
    std::string shown = ToDisplayName(options, name);
    // ToOsName gives the path the file is actually written under, which is why the check below
    // tests it as well as the stored name.
    std::string osName = ToOsName(name, options.charsetMode);
    // Both the stored name and its OS form must stay inside the folder.
    if (name.find('\0') != std::string::npos || !IsSafeRelativeName(name, options.charsetMode) ||
        !IsSafeRelativeName(osName, kCharsetUtf8)) {
      std::fprintf(stderr, "velmora-pack: refused entry name (leaves the target folder): %s\n", shown.c_str());
      status = 1;
      continue;
    }
    std::string bytes, error;
    // at cannot throw here because name came from this same info.
    if (!ReadPackEntry(source, *info, info->entries.at(name), bytes)) {
      std::fprintf(stderr, "velmora-pack: cannot read entry %s\n", shown.c_str());
      status = 1;
      continue;
    }
    // A failed write is reported and recorded in status but does not stop the remaining entries.
    if (!WriteFileAtomic(JoinOsPath(folder, osName), bytes, &error)) {
      std::fprintf(stderr, "velmora-pack: %s: %s\n", shown.c_str(), error.c_str());
      status = 1;
    }
  }
  return status;
}

int Run(int argc, char** argv) {
  Options options;
  std::vector<std::string> args(argv + 1, argv + argc);
  // -sjis counts only before the command word; after it, the command receives it as an ordinary
  // argument.
  if (!args.empty() && args[0] == "-sjis") {
    options.charsetMode = kCharsetShiftJis;
    args.erase(args.begin());
  }
  if (args.empty()) return Usage();
  std::string command = args[0];
  args.erase(args.begin());
  if (command == "create") return Create(options, args);
  if (command == "list") return List(options, args);
  if (command == "extract") return Extract(options, args);
  if (command == "cat") return Cat(options, args);
  // Asked-for help goes to stdout with status 0, while any unknown command prints the usage to
  // stderr with status 2.
  if (command == "-h" || command == "--help" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  return Usage();
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) { return velmora::Run(argc, argv); }
