// CBinaryStream and CSerializer: little-endian values, field ids kept per
// object context, the trailing directory written at Finish and the two
// directory layouts read by Attach. Every read is checked against the buffer.
#include "save/serializer.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "save/little_endian.h"

namespace velmora {

namespace {

// Cursor over a directory held in memory; every read checks what is left.
class CByteReader {
 public:
  // begin must not exceed end; each successful read moves the cursor forward by four.
  CByteReader(const std::string& bytes, std::size_t begin, std::size_t end)
      : bytes_(bytes), pos_(begin), end_(end) {}
  bool U32(std::uint32_t& v) {
    if (end_ - pos_ < 4) return false;
    v = ReadLe32(bytes_.data() + pos_);
    pos_ += 4;
    return true;
  }
  std::size_t Left() const { return end_ - pos_; }

 private:
  const std::string& bytes_;
  std::size_t pos_;
  std::size_t end_;
};

// A function-local static is built on first use, so registrations made during other files' static
// initialisation find it ready.
std::vector<std::shared_ptr<ISerializerExtension>>& ExtensionList() {
  static std::vector<std::shared_ptr<ISerializerExtension>> list;
  return list;
}

}  // namespace

// ---------------------------------------------------------------- stream

CBinaryStream::CBinaryStream(std::size_t initialCapacity) {
  // chunks_ and capacities_ run in parallel; each chunk is only appended to within its reserve, so
  // earlier chunks keep their buffers.
  if (initialCapacity > 0) {
    chunks_.emplace_back().reserve(initialCapacity);
    capacities_.push_back(initialCapacity);
  }
}

std::size_t CBinaryStream::Size() const { return size_; }

void CBinaryStream::Write(const void* data, std::size_t n) {
  if (n == 0) return;
  const char* bytes = static_cast<const char*>(data);
  // Writing before the end joins all chunks into one and overwrites in place; any bytes past the
  // old end extend it.
  if (position_ < size_) {
    // Overwriting inside the stream: work on the joined buffer.
    Join();
    std::string& buf = chunks_[0];
    std::size_t inside = std::min(n, size_ - position_);
    std::memcpy(buf.data() + position_, bytes, inside);
    buf.append(bytes + inside, n - inside);
    position_ += n;
    size_ = buf.size();
    return;
  }
  // A write that would pass the last chunk's reserve starts a new, doubled chunk: a 64-byte chunk
  // holding 60 followed by a 10-byte write gets a chunk of max(128, 10, 64) = 128.
  if (chunks_.empty() || chunks_.back().size() + n > capacities_.back()) {
    std::size_t previous = capacities_.empty() ? 0 : capacities_.back();
    std::size_t capacity = std::max({previous * 2, n, std::size_t{64}});
    // An empty last chunk (initial capacity too small) is simply replaced.
    if (!chunks_.empty() && chunks_.back().empty()) {
      chunks_.pop_back();
      capacities_.pop_back();
    }
    chunks_.emplace_back().reserve(capacity);
    capacities_.push_back(capacity);
  }
  chunks_.back().append(bytes, n);
  size_ += n;
  position_ = size_;
}

void CBinaryStream::Join() {
  if (chunks_.size() <= 1) return;
  std::string joined;
  joined.reserve(size_);
  for (const std::string& chunk : chunks_) joined += chunk;
  chunks_.clear();
  capacities_.clear();
  // The joined buffer becomes the only chunk, and its real capacity limits later appends.
  capacities_.push_back(joined.capacity());
  chunks_.push_back(std::move(joined));
}

const std::string& CBinaryStream::Contiguous() {
  // An empty stream gets one empty chunk so that chunks_[0] exists for the caller.
  if (chunks_.empty()) {
    chunks_.emplace_back();
    capacities_.push_back(0);
  }
  Join();
  return chunks_[0];
}

std::string CBinaryStream::Take() {
  Contiguous();
  std::string out = std::move(chunks_[0]);
  Clear();
  return out;
}

bool CBinaryStream::Read(void* data, std::size_t n) {
  // n > size_ is tested first so size_ - n cannot wrap; a failed read moves nothing.
  if (n > size_ || position_ > size_ - n) return false;
  if (n == 0) return true;
  // Reading joins once, so later reads find a single chunk.
  Join();
  std::memcpy(data, chunks_[0].data() + position_, n);
  position_ += n;
  return true;
}

// A position past the end is clamped to the end.
void CBinaryStream::Seek(std::size_t position) { position_ = std::min(position, size_); }

void CBinaryStream::Assign(std::string bytes) {
  chunks_.clear();
  capacities_.clear();
  size_ = bytes.size();
  capacities_.push_back(bytes.capacity());
  chunks_.push_back(std::move(bytes));
  position_ = 0;
}

void CBinaryStream::Clear() {
  chunks_.clear();
  capacities_.clear();
  size_ = 0;
  position_ = 0;
}

// ------------------------------------------------------------ extensions

void RegisterSerializerExtension(std::shared_ptr<ISerializerExtension> extension) {
  if (extension) ExtensionList().push_back(std::move(extension));
}

const std::vector<std::shared_ptr<ISerializerExtension>>& SerializerExtensions() { return ExtensionList(); }

// ------------------------------------------------------------ serializer

CSerializer::CSerializer(std::size_t initialCapacity) : stream_(initialCapacity) { open_.emplace_back(); }

// Returns to an empty writer holding only the root context; Finish and Attach both start from
// here.
void CSerializer::Reset() {
  stream_.Clear();
  open_.clear();
  open_.emplace_back();
  finished_.clear();
  reading_ = false;
  layout_ = kTrailingDirectory;
  lastStart_ = 0;
}

void CSerializer::MarkField(std::uint32_t id) {
  // Id 0 marks nothing, so such values can only be read in order; the offset is stored in the
  // innermost open object.
  if (compact_ || id == 0 || open_.empty()) return;
  open_.back().fields[id] = static_cast<std::uint32_t>(stream_.Position());
}

void CSerializer::BeginObject(std::uint32_t id) {
  if (compact_) return;
  MarkField(id);
  // A reader moves to an object's start when it enters it, so a pad byte in
  // front keeps this object from sharing its start with the one before.
  if (stream_.Position() == lastStart_) WriteByte(0);
  Context context;
  context.start = static_cast<std::uint32_t>(stream_.Position());
  // lastStart_ is 0 after Reset, so an object begun before anything is written is padded to 1 and
  // no object begun here starts at offset 0.
  lastStart_ = stream_.Position();
  open_.push_back(std::move(context));
}

void CSerializer::EndObject() {
  // The root is never ended here; Finish ends it. Finished contexts are kept in the order they
  // end, inner before outer, and a reader reorders them by start.
  if (compact_ || open_.size() <= 1) return;
  finished_.push_back(std::move(open_.back()));
  open_.pop_back();
}

std::string CSerializer::Finish() {
  // The directory is appended after the data: a record count, then for each object its start, its
  // field count and its (id, offset) pairs, and finally the directory's own offset as the last
  // four bytes. For example, 10 data bytes with only a field-less root add the count 1, the root's
  // start, 0 and 10.
  std::uint32_t directory = static_cast<std::uint32_t>(stream_.Position());
  // Objects left open end here, innermost first; the root ends last.
  while (!open_.empty()) {
    finished_.push_back(std::move(open_.back()));
    open_.pop_back();
  }
  // open_ is empty now, so MarkField ignores these directory writes.
  WriteUInt(static_cast<std::uint32_t>(finished_.size()));
  for (const Context& context : finished_) {
    WriteUInt(context.start);
    WriteUInt(static_cast<std::uint32_t>(context.fields.size()));
    for (const auto& [field, offset] : context.fields) {
      WriteUInt(field);
      WriteUInt(offset);
    }
  }
  WriteUInt(directory);
  std::string out = stream_.Take();
  // Resets so the same serializer can write another stream.
  Reset();
  return out;
}

bool CSerializer::Attach(Layout layout, std::string buffer) {
  Reset();
  reading_ = true;
  layout_ = layout;
  bool ok = layout == kInlineHeaders ? AttachInline(std::move(buffer)) : AttachTrailing(std::move(buffer));
  // A failed attach leaves an empty stream and a bare root, so every later read fails instead of
  // reading half-checked data.
  if (!ok) {
    stream_.Clear();
    open_.clear();
    open_.emplace_back();
    finished_.clear();
  }
  return ok;
}

bool CSerializer::AttachTrailing(std::string buffer) {
  const std::size_t size = buffer.size();
  if (size < 4) return false;
  std::uint32_t directory = ReadLe32(buffer.data() + size - 4);
  // The offset must lie within the data, with the directory before the final four bytes.
  if (directory > size - 4) return false;
  CByteReader dir(buffer, directory, size - 4);
  std::uint32_t count = 0;
  if (!dir.U32(count)) return false;
  // Ordered by start; a later record with the same start replaces an
  // earlier one (the root, listed last, wins over an object at offset 0).
  std::map<std::uint32_t, Context> byStart;
  for (std::uint32_t i = 0; i < count; ++i) {
    Context context;
    std::uint32_t fields = 0;
    if (!dir.U32(context.start) || !dir.U32(fields)) return false;
    // Each pair takes 8 bytes, so a count that cannot fit is refused; this also keeps the
    // unchecked reads below within the directory.
    if (fields > dir.Left() / 8) return false;
    for (std::uint32_t f = 0; f < fields; ++f) {
      std::uint32_t id = 0, offset = 0;
      dir.U32(id);
      dir.U32(offset);
      context.fields[id] = offset;
    }
    byStart[context.start] = std::move(context);
  }
  // The directory is cut off so that value reads stop at the end of the data.
  buffer.resize(directory);
  stream_.Assign(std::move(buffer));
  open_.clear();
  auto it = byStart.begin();
  // The record at start 0 becomes the root; without one the root has no fields.
  if (it != byStart.end() && it->first == 0) {
    open_.push_back(std::move(it->second));
    ++it;
  } else {
    open_.emplace_back();
  }
  // The other records wait in start order, which is the order EnterObject takes them.
  for (; it != byStart.end(); ++it) finished_.push_back(std::move(it->second));
  return true;
}

// Header layout: a count, then (id, offset) pairs with offsets relative to fieldBase and clamped
// to the stream's size; base 40 with offset 12 gives 52.
CSerializer::Context CSerializer::ReadInlineHeader(std::uint32_t fieldBase) {
  Context context;
  std::uint32_t count = 0;
  if (!ReadRaw(&count, 4, 0)) return context;
  if (count > stream_.Remaining() / 8) {
    // A directory that cannot fit: nothing of this object is readable.
    stream_.Seek(stream_.Size());
    return context;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t id = 0, offset = 0;
    ReadRaw(&id, 4, 0);
    ReadRaw(&offset, 4, 0);
    std::uint64_t absolute = std::uint64_t{fieldBase} + offset;
    context.fields[id] = static_cast<std::uint32_t>(std::min<std::uint64_t>(absolute, stream_.Size()));
  }
  return context;
}

bool CSerializer::AttachInline(std::string buffer) {
  stream_.Assign(std::move(buffer));
  if (stream_.Size() < 4) return false;
  std::uint32_t count = 0;
  ReadRaw(&count, 4, 0);
  // The root's count is checked before anything is built; then the header is read again from 0.
  if (count > stream_.Remaining() / 8) return false;
  stream_.Seek(0);
  open_.clear();
  open_.push_back(ReadInlineHeader(0));
  // The root ends at the end of the stream; LeaveObject never seeks there, because the root is
  // never left.
  open_.back().end = static_cast<std::uint32_t>(stream_.Size());
  return true;
}

// Returns true only when a nonzero id is missing from the innermost object, meaning the value is
// absent. Otherwise it returns false, after moving to the recorded offset when the id is known or
// staying put for id 0.
bool CSerializer::SeekField(std::uint32_t id) {
  if (compact_ || id == 0 || open_.empty()) return false;
  const auto& fields = open_.back().fields;
  auto it = fields.find(id);
  if (it == fields.end()) return true;
  stream_.Seek(it->second);
  return false;
}

bool CSerializer::EnterObject(std::uint32_t id) {
  if (compact_) return false;
  // A missing field means the object was not written, and the caller skips it.
  if (SeekField(id)) return true;
  if (layout_ == kInlineHeaders && reading_) {
    std::size_t start = stream_.Position();
    std::uint32_t length = 0;
    // Inline layout: a 4-byte length, then the object's header with offsets counted from after the
    // length; start 100 and length 50 end the object at 154.
    ReadRaw(&length, 4, 0);
    Context context = ReadInlineHeader(static_cast<std::uint32_t>(std::min(start + 4, stream_.Size())));
    context.start = static_cast<std::uint32_t>(start);
    context.end = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{start} + 4 + length, stream_.Size()));
    open_.push_back(std::move(context));
    return false;
  }
  // Id 0 skips the pruning and takes the next context in start order as it is.
  if (id != 0) {
    // Objects that began before this field were never entered (an id this
    // reader does not know, or objects nested in one it read only in part):
    // their contexts go, so this object gets its own.
    const std::size_t at = stream_.Position();
    while (!finished_.empty() && finished_.front().start < at) finished_.pop_front();
  }
  if (finished_.empty()) {
    // More objects than the directory lists: read on in place.
    Context context;
    context.start = static_cast<std::uint32_t>(stream_.Position());
    open_.push_back(std::move(context));
    return false;
  }
  open_.push_back(std::move(finished_.front()));
  finished_.pop_front();
  // Reading resumes at the object's start, which is one byte after the field mark when BeginObject
  // padded.
  stream_.Seek(open_.back().start);
  return false;
}

void CSerializer::LeaveObject() {
  if (compact_ || open_.size() <= 1) return;
  // Inline objects end at a known offset, so the parent resumes after the object however much of
  // it was read; in the trailing layout the position stays where reading stopped.
  if (layout_ == kInlineHeaders && reading_) stream_.Seek(open_.back().end);
  open_.pop_back();
}

// ----------------------------------------------------------------- values

bool CSerializer::ReadRaw(void* data, std::size_t n, std::uint32_t id) {
  // An absent field reads nothing and leaves the output unchanged.
  if (SeekField(id)) return false;
  return stream_.Read(data, n);
}

void CSerializer::WriteBool(bool v, std::uint32_t id) { WriteByte(v ? 1 : 0, id); }

void CSerializer::WriteByte(std::uint8_t v, std::uint32_t id) {
  MarkField(id);
  stream_.Write(&v, 1);
}

void CSerializer::WriteInt(std::int32_t v, std::uint32_t id) { WriteUInt(static_cast<std::uint32_t>(v), id); }

void CSerializer::WriteUInt(std::uint32_t v, std::uint32_t id) {
  MarkField(id);
  unsigned char bytes[4];
  WriteLe32(bytes, v);
  stream_.Write(bytes, 4);
}

void CSerializer::WriteFloat(float v, std::uint32_t id) {
  std::uint32_t bits;
  // Stored as the float's bit pattern, so values round-trip exactly.
  std::memcpy(&bits, &v, 4);
  WriteUInt(bits, id);
}

void CSerializer::WriteString(std::string_view v, std::uint32_t id) {
  // The length carries the field id; the bytes follow with no terminator.
  WriteUInt(static_cast<std::uint32_t>(v.size()), id);
  stream_.Write(v.data(), v.size());
}

void CSerializer::WriteCount(std::size_t n, std::uint32_t id) { WriteUInt(static_cast<std::uint32_t>(n), id); }

void CSerializer::WriteObject(const ISerializable& object, std::uint32_t id) {
  BeginObject(id);
  object.Serialize(*this);
  EndObject();
}

void CSerializer::WriteHeld(const std::any& value, std::uint32_t id) {
  BeginObject(id);
  for (const auto& extension : SerializerExtensions()) {
    // The first extension that claims the value writes it; when none does, an empty object is
    // still written.
    if (extension->Write(*this, value)) break;
  }
  EndObject();
}

bool CSerializer::ReadBool(bool& v, std::uint32_t id) {
  std::uint8_t byte = 0;
  if (!ReadByte(byte, id)) return false;
  v = byte != 0;
  return true;
}

bool CSerializer::ReadByte(std::uint8_t& v, std::uint32_t id) { return ReadRaw(&v, 1, id); }

bool CSerializer::ReadInt(std::int32_t& v, std::uint32_t id) {
  std::uint32_t u = 0;
  if (!ReadUInt(u, id)) return false;
  v = static_cast<std::int32_t>(u);
  return true;
}

bool CSerializer::ReadUInt(std::uint32_t& v, std::uint32_t id) {
  unsigned char bytes[4];
  if (!ReadRaw(bytes, 4, id)) return false;
  v = ReadLe32(bytes);
  return true;
}

bool CSerializer::ReadFloat(float& v, std::uint32_t id) {
  std::uint32_t bits = 0;
  if (!ReadUInt(bits, id)) return false;
  std::memcpy(&v, &bits, 4);
  return true;
}

bool CSerializer::ReadString(std::string& v, std::uint32_t id) {
  std::uint32_t length = 0;
  if (!ReadUInt(length, id)) return false;
  if (length <= stream_.Remaining()) {
    std::string text(length, '\0');
    stream_.Read(text.data(), length);
    v = std::move(text);
  } else {
    // Only what remains is filled and the stream ends here, so hostile
    // lengths in a loop cost no more, together, than the stream's size.
    v.assign(stream_.Remaining(), '\0');
    stream_.Seek(stream_.Size());
  }
  return true;
}

std::size_t CSerializer::ReadCount(std::uint32_t id) {
  std::uint32_t count = 0;
  // A failed read gives 0, so loops over the count do nothing.
  if (!ReadUInt(count, id)) return 0;
  // Caps the count by what could still follow: with 20 bytes left and 3 waiting records, a stored
  // 1,000,000 becomes 23.
  std::size_t bound = stream_.Remaining() + (compact_ ? 0 : finished_.size());
  return std::min<std::size_t>(count, bound);
}

bool CSerializer::ReadObject(ISerializable& object, std::uint32_t id) {
  if (EnterObject(id)) return false;
  // Deserialize runs inside the object's context, so its ids are looked up among the object's own
  // fields.
  object.Deserialize(*this);
  LeaveObject();
  return true;
}

bool CSerializer::ReadHeld(std::any& value, std::uint32_t id) {
  if (EnterObject(id)) return false;
  std::size_t start = stream_.Position();
  for (const auto& extension : SerializerExtensions()) {
    // The first extension whose Read returns true ends the search.
    if (extension->Read(*this, value)) break;
    stream_.Seek(start);  // the next extension looks at the same bytes
  }
  LeaveObject();
  return true;
}

}  // namespace velmora
