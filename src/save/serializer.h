// The engine's one binary serialization format: CBinaryStream (bytes),
// CSerializer (typed values, field ids, nested objects, the two directory
// layouts) and ISerializable. Save files and the pack index use it.
#pragma once

#include <any>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmora {

class CSerializer;

class ISerializable {
 public:
  virtual ~ISerializable() = default;
  virtual void Serialize(CSerializer& s) const = 0;
  virtual void Deserialize(CSerializer& s) = 0;
};

// Growable byte buffer with a position. Writes append at the position in
// chunks that at least double; Contiguous() joins them. Reads come from one
// contiguous buffer and succeed only when all n bytes are there.
class CBinaryStream {
 public:
  explicit CBinaryStream(std::size_t initialCapacity = 0);

  void Write(const void* data, std::size_t n);
  bool Read(void* data, std::size_t n);  // false (and no move) past the end
  std::size_t Position() const { return position_; }
  void Seek(std::size_t position);       // clamped to Size()
  std::size_t Size() const;
  std::size_t Remaining() const { return Size() > position_ ? Size() - position_ : 0; }

  // Joins the chunks; the stream then reads from the joined buffer.
  const std::string& Contiguous();
  // Joins the chunks and hands the buffer over; the stream is empty after.
  std::string Take();
  void Assign(std::string bytes);  // for reading; position 0
  void Clear();

 private:
  void Join();

  std::vector<std::string> chunks_;  // chunks_[0] holds everything once joined
  std::vector<std::size_t> capacities_;  // planned size of each chunk
  std::size_t size_ = 0;
  std::size_t position_ = 0;
};

class ISerializerExtension {
 public:
  virtual ~ISerializerExtension() = default;
  // True when the extension handled the held value's type.
  virtual bool Write(CSerializer& s, const std::any& value) = 0;
  virtual bool Read(CSerializer& s, std::any& value) = 0;
};

// Process-wide, filled at start-up and only read afterwards.
void RegisterSerializerExtension(std::shared_ptr<ISerializerExtension> extension);
const std::vector<std::shared_ptr<ISerializerExtension>>& SerializerExtensions();

class CSerializer {
 public:
  enum Layout : int { kTrailingDirectory = 0, kInlineHeaders = 1 };

  explicit CSerializer(std::size_t initialCapacity = 0);

  // No field ids and no object contexts are written or consulted.
  void SetCompact(bool compact) { compact_ = compact; }
  bool IsCompact() const { return compact_; }
  bool IsReading() const { return reading_; }

  // ---- Writing (always the trailing-directory layout) ----
  void MarkField(std::uint32_t id);
  void BeginObject(std::uint32_t id = 0);
  void EndObject();
  // Writes the directory and returns the whole stream; the serializer is
  // then empty, as after Reset. A compact stream gets a directory holding
  // only an empty root, so every finished stream attaches the same way.
  std::string Finish();
  // Empties stream and contexts and starts a fresh root (writing mode).
  void Reset();

  // ---- Reading ----
  // Takes a buffer to read in the given layout. Returns false when the
  // directory is unusable (the stream then reads as empty). In the
  // trailing-directory layout the readable data end where the directory
  // begins.
  bool Attach(Layout layout, std::string buffer);
  // True when the field is MISSING (the stream does not move then).
  bool SeekField(std::uint32_t id);
  // True when the object is MISSING (nothing to leave then).
  bool EnterObject(std::uint32_t id = 0);
  void LeaveObject();

  // ---- Values. A non-zero id marks the field (writing) or seeks it
  // (reading). A read returns false, leaving the target as it was, when the
  // field is missing or the value lies past the end of the stream.
  void WriteBool(bool v, std::uint32_t id = 0);
  void WriteByte(std::uint8_t v, std::uint32_t id = 0);
  void WriteInt(std::int32_t v, std::uint32_t id = 0);
  void WriteUInt(std::uint32_t v, std::uint32_t id = 0);
  void WriteFloat(float v, std::uint32_t id = 0);
  void WriteString(std::string_view v, std::uint32_t id = 0);
  // Element count of a container that follows.
  void WriteCount(std::size_t n, std::uint32_t id = 0);
  // BeginObject(id), the object's Serialize, EndObject.
  void WriteObject(const ISerializable& object, std::uint32_t id = 0);
  // A held value: a nested object written by the first extension that takes it.
  void WriteHeld(const std::any& value, std::uint32_t id = 0);

  bool ReadBool(bool& v, std::uint32_t id = 0);
  bool ReadByte(std::uint8_t& v, std::uint32_t id = 0);
  bool ReadInt(std::int32_t& v, std::uint32_t id = 0);
  bool ReadUInt(std::uint32_t& v, std::uint32_t id = 0);
  bool ReadFloat(float& v, std::uint32_t id = 0);
  // A length that runs past the end reads as zero bytes, as many as remain,
  // and leaves the stream at its end; such a string counts as read (true).
  bool ReadString(std::string& v, std::uint32_t id = 0);
  // 0 when missing or past the end. A count larger than the bytes that
  // remain (plus the objects still queued, which may be empty) is cut to
  // that, so a loop over the count ends.
  std::size_t ReadCount(std::uint32_t id = 0);
  // EnterObject(id), the object's Deserialize, LeaveObject. False when missing.
  bool ReadObject(ISerializable& object, std::uint32_t id = 0);
  bool ReadHeld(std::any& value, std::uint32_t id = 0);

  CBinaryStream& Stream() { return stream_; }

 private:
  struct Context {
    std::uint32_t start = 0;
    std::uint32_t end = 0;  // inline layout: where LeaveObject moves to
    std::unordered_map<std::uint32_t, std::uint32_t> fields;
  };

  bool ReadRaw(void* data, std::size_t n, std::uint32_t id);
  bool AttachTrailing(std::string buffer);
  bool AttachInline(std::string buffer);
  // Reads an inline object header at the current position.
  Context ReadInlineHeader(std::uint32_t fieldBase);

  Layout layout_ = kTrailingDirectory;
  CBinaryStream stream_;
  bool compact_ = false;
  bool reading_ = false;
  std::vector<Context> open_;
  std::deque<Context> finished_;
  // Start of the object begun last (the root's is 0). Two objects must not
  // begin at one offset, since a reader keeps one context per start.
  std::size_t lastStart_ = 0;
};

}  // namespace velmora
