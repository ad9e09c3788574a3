/*
 * Packs and unpacks the save-file container. Encoding writes a 12-byte header (magic, kind,
 * version and stream length) followed by the zlib-compressed stream. Decoding also accepts the
 * uncompressed files from before 1002 with their 8-byte header. It checks sizes before allocating
 * and requires the inflated data to match the stored length exactly.
 */
#include "save/save_file.h"

#include <zlib.h>

#include <cstring>

#include "save/little_endian.h"

namespace velmora {

namespace {

// Deflate cannot expand data by more than about 1032:1.
constexpr std::uint64_t kMaxInflateRatio = 1040;

}  // namespace

// 12 header bytes plus zlib's worst-case output for the longest allowed stream.
std::uint64_t MaxSaveFileBytes() { return 12 + compressBound(static_cast<uLong>(kMaxSaveStreamBytes)); }

std::string EncodeSaveFile(char kind, std::string_view stream) {
  std::string out = "BOW";
  out += kind;
  AppendLe32(out, static_cast<std::uint32_t>(kSaveFormatVersion));
  AppendLe32(out, static_cast<std::uint32_t>(stream.size()));
  uLongf bound = compressBound(static_cast<uLong>(stream.size()));
  std::size_t header = out.size();
  out.resize(header + bound);
  int rc = compress2(reinterpret_cast<Bytef*>(out.data() + header), &bound,
                     reinterpret_cast<const Bytef*>(stream.data()), static_cast<uLong>(stream.size()), 9);
  // When compression fails only the header is kept.
  out.resize(rc == Z_OK ? header + bound : header);
  return out;
}

bool DecodeSaveFile(std::string_view bytes, DecodedSaveFile& out, std::string& error) {
  if (bytes.size() < 8 || bytes.substr(0, 3) != "BOW") {
    error = "not a save file";
    return false;
  }
  if (bytes.size() > MaxSaveFileBytes()) {
    error = "file too large";
    return false;
  }
  out.kind = bytes[3];
  out.version = ReadLe32Signed(bytes.data() + 4);
  if (out.version < 1000 || out.version > 1099) {
    error = "unknown version " + std::to_string(out.version);
    return false;
  }
  // Before 1002 the stream follows the 8-byte header uncompressed; 1000 uses inline headers and
  // 1001 the trailing directory.
  if (out.version < 1002) {
    if (bytes.size() - 8 > kMaxSaveStreamBytes) {
      error = "implausible stream length";
      return false;
    }
    out.layout = out.version == 1000 ? CSerializer::kInlineHeaders : CSerializer::kTrailingDirectory;
    out.stream.assign(bytes.substr(8));
    return true;
  }
  out.layout = CSerializer::kTrailingDirectory;
  if (bytes.size() < 12) {
    error = "truncated header";
    return false;
  }
  std::uint64_t stored = ReadLe32(bytes.data() + 8);
  std::string_view data = bytes.substr(12);
  // Rejected before allocating: 100 compressed bytes can claim at most 100 * 1040 + 64 = 104,064.
  if (stored > kMaxSaveStreamBytes || stored > data.size() * kMaxInflateRatio + 64) {
    error = "implausible stream length";
    return false;
  }
  out.stream.assign(static_cast<std::size_t>(stored), '\0');
  z_stream z;
  std::memset(&z, 0, sizeof z);
  if (inflateInit(&z) != Z_OK) {
    error = "zlib failure";
    return false;
  }
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.stream.data());
  z.avail_out = static_cast<uInt>(out.stream.size());
  int rc = inflate(&z, Z_FINISH);
  // A single Z_FINISH call into a buffer of exactly the stored size; leftover input or a shorter
  // output is refused.
  bool exact = rc == Z_STREAM_END && z.total_out == stored && z.avail_in == 0;
  inflateEnd(&z);
  if (!exact) {
    out.stream.clear();
    error = rc == Z_STREAM_END ? "stream length does not match" : "damaged data";
    return false;
  }
  return true;
}

}  // namespace velmora
