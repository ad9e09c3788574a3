// Builds pack archives of any version from (name, bytes) pairs, alone or
// appended to an "MZ" stub. Used by velmora-pack, the tests and benchmarks.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

struct PackWriteOptions {
  int version = 8;
  // Put the archive behind a small "MZ" executable stub; its start is then
  // stored at offset 28, or (with startAtEnd) in the file's last 4 bytes.
  bool executableStub = false;
  bool startAtEnd = false;
};

using PackEntryList = std::vector<std::pair<std::string, std::string>>;

// The whole archive file; entries keep their order (a later duplicate name
// wins when read). False with `error` set when the entries cannot be stored
// (version 0 names of 260 bytes or more, sizes beyond 2 GiB, bad version).
bool BuildPackArchive(const PackEntryList& entries, const PackWriteOptions& options, std::string& archive,
                      std::string* error = nullptr);

}  // namespace velmora
