// ILuaHost: what script loading needs from the Lua host (running the [lua]
// blocks of a file as it is loaded), and CNullLuaHost, which stands in where
// no Lua state exists (tools, and tests that do not run Lua).
#pragma once

#include <string>
#include <vector>

namespace velmora {

class ILuaHost {
 public:
  virtual ~ILuaHost() = default;
  // Runs one chunk of Lua source; `chunkName` names it in Lua messages.
  // True on FAILURE, with the Lua message in `error`.
  virtual bool RunChunk(const std::string& source, const std::string& chunkName,
                        std::string& error) = 0;
};

// Accepts every chunk and runs nothing; it keeps what it was given so a
// caller can see which chunks a load handed over.
class CNullLuaHost : public ILuaHost {
 public:
  struct Chunk {
    std::string name;
    std::string source;
  };

  bool RunChunk(const std::string& source, const std::string& chunkName, std::string&) override {
    chunks_.push_back({chunkName, source});
    return false;
  }
  const std::vector<Chunk>& Chunks() const { return chunks_; }

 private:
  std::vector<Chunk> chunks_;
};

}  // namespace velmora
