// Attaches bytes in both layouts (normal and compact) and reads a mixture of
// values, containers, nested and held objects chosen by the input itself.
#include <any>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "save/serializer.h"

namespace {

// Encodes an int32 held value as type byte 1 followed by the int. Any other held type, or any
// other type byte on reading, returns false.
class CFuzzExtension : public velmora::ISerializerExtension {
 public:
  bool Write(velmora::CSerializer& s, const std::any& value) override {
    const auto* v = std::any_cast<std::int32_t>(&value);
    if (!v) return false;
    s.WriteByte(1);
    s.WriteInt(*v);
    return true;
  }
  bool Read(velmora::CSerializer& s, std::any& value) override {
    std::uint8_t type = 0;
    if (!s.ReadByte(type) || type != 1) return false;
    std::int32_t v = 0;
    s.ReadInt(v);
    value = v;
    return true;
  }
};

// Exercises nested reads only; Serialize does nothing. With depth < 4, nesting stops after five
// levels, depths 0 through 4.
struct Node : velmora::ISerializable {
  int depth = 0;
  std::uint32_t seed = 0;
  void Serialize(velmora::CSerializer&) const override {}
  void Deserialize(velmora::CSerializer& s) override {
    std::int32_t i = 0;
    std::string text;
    // Each id comes from a different slice of seed: the int id from 0 to 4, the string id from 0
    // to 4, and the child object id from 0 to 3.
    s.ReadInt(i, seed % 5);
    s.ReadString(text, (seed >> 3) % 5);
    if (depth < 4) {
      Node child;
      child.depth = depth + 1;
      // A fixed multiply-and-add step gives each level a different seed, and with it different
      // ids.
      child.seed = seed * 2654435761u + 7;
      s.ReadObject(child, (seed >> 6) % 4);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The static initializer registers the extension once per process, although the fuzzer calls
  // this function for every input.
  static bool registered = [] {
    velmora::RegisterSerializerExtension(std::make_shared<CFuzzExtension>());
    return true;
  }();
  (void)registered;
  // data[0] picks the options: bit 0 selects inline headers, bit 1 compact mode. data[1] seeds the
  // generator, and the remaining bytes form the stream.
  if (size < 2) return 0;
  const std::uint8_t mode = data[0];
  std::uint32_t seed = data[1];
  std::string buffer(reinterpret_cast<const char*>(data) + 2, size - 2);

  velmora::CSerializer s;
  s.SetCompact(mode & 2);
  s.Attach(mode & 1 ? velmora::CSerializer::kInlineHeaders : velmora::CSerializer::kTrailingDirectory, buffer);
  int depth = 0;
  for (int op = 0; op < 200; ++op) {
    // A linear congruential step. The id comes from bits 8 up (0 to 5) and the operation from bits
    // 16 up (0 to 9), so the input alone fixes all 200 reads.
    seed = seed * 1103515245u + 12345u;
    std::uint32_t id = (seed >> 8) % 6;
    bool b = false;
    std::uint8_t byte = 0;
    std::int32_t i = 0;
    float f = 0;
    std::string text;
    std::any held;
    switch ((seed >> 16) % 10) {
      case 0: s.ReadBool(b, id); break;
      case 1: s.ReadByte(byte, id); break;
      case 2: s.ReadInt(i, id); break;
      case 3: s.ReadFloat(f, id); break;
      case 4: s.ReadString(text, id); break;
      case 5: {
        std::size_t n = s.ReadCount(id);
        if (n > buffer.size() + 1 + size) std::abort();  // counts are bounded by the input
        // Read in order, a table of strings never yields more than is left.
        const std::size_t left = s.Stream().Remaining();
        std::size_t total = 0;
        for (std::size_t k = 0; k < n; ++k) {
          if (s.ReadString(text)) total += text.size();
        }
        if (total > left) std::abort();
        break;
      }
      case 6:
        // depth grows only when EnterObject returns false. Case 7 leaves only while depth is
        // positive, so leaves never outnumber those enters.
        if (!s.EnterObject(id)) ++depth;
        break;
      case 7:
        if (depth > 0) {
          s.LeaveObject();
          --depth;
        }
        break;
      case 8: {
        Node node;
        node.seed = seed;
        s.ReadObject(node, id);
        break;
      }
      case 9: s.ReadHeld(held, id); break;
    }
    // Checked after every operation, covering the strings read in both case 4 and case 5.
    if (text.size() > buffer.size()) std::abort();  // zero-filled strings stay within the stream size
  }
  return 0;
}
