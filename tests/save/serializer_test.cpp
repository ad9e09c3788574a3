// Serialized stream: value encoding, field ids and object contexts, the two
// directory layouts, compact mode and the rules for damaged or short input.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "save/serializer.h"

namespace velmora {
namespace {

std::string Le32(std::initializer_list<std::uint32_t> values) {
  std::string out;
  for (std::uint32_t v : values) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  return out;
}

struct Point : ISerializable {
  std::int32_t x = 0, y = 0;
  std::uint32_t idX = 0, idY = 0;
  Point() = default;
  Point(std::int32_t ax, std::int32_t ay, std::uint32_t ix = 0, std::uint32_t iy = 0) : x(ax), y(ay), idX(ix), idY(iy) {}
  void Serialize(CSerializer& s) const override {
    s.WriteInt(x, idX);
    s.WriteInt(y, idY);
  }
  void Deserialize(CSerializer& s) override {
    s.ReadInt(x, idX);
    s.ReadInt(y, idY);
  }
};

struct Empty : ISerializable {
  void Serialize(CSerializer&) const override {}
  void Deserialize(CSerializer&) override {}
};

// An object whose first field is itself an object.
struct Wrapper : ISerializable {
  Point inner;
  std::int32_t tail = 0;
  void Serialize(CSerializer& s) const override {
    s.WriteObject(inner, 1);
    s.WriteInt(tail, 2);
  }
  void Deserialize(CSerializer& s) override {
    s.ReadObject(inner, 1);
    s.ReadInt(tail, 2);
  }
};

TEST(BinaryStream, GrowsInChunksAndReadsOnlyWhatIsThere) {
  CBinaryStream stream(3);
  std::string expected;
  for (int i = 0; i < 1000; ++i) {
    std::string piece(static_cast<std::size_t>(i % 7 + 1), static_cast<char>('a' + i % 26));
    stream.Write(piece.data(), piece.size());
    expected += piece;
  }
  EXPECT_EQ(stream.Size(), expected.size());
  EXPECT_EQ(stream.Contiguous(), expected);

  stream.Seek(expected.size() - 2);
  char buf[4] = {};
  EXPECT_FALSE(stream.Read(buf, 3));
  EXPECT_EQ(stream.Position(), expected.size() - 2);  // no move on failure
  EXPECT_TRUE(stream.Read(buf, 2));
  EXPECT_EQ(std::string(buf, 2), expected.substr(expected.size() - 2));
  stream.Seek(expected.size() + 100);
  EXPECT_EQ(stream.Position(), expected.size());

  stream.Seek(1);
  stream.Write("XY", 2);
  EXPECT_EQ(stream.Contiguous().substr(0, 4), expected.substr(0, 1) + "XY" + expected.substr(3, 1));
  EXPECT_EQ(stream.Size(), expected.size());
}

TEST(Serializer, TrailingDirectoryBytesAreExact) {
  CSerializer w;
  w.WriteInt(7, 5);
  Point p(1, 2, 0, 0);
  w.WriteObject(p, 6);
  std::string bytes = w.Finish();
  // data: 7, x, y; directory at 12: two contexts, the object (start 4) and
  // then the root with ids 5 -> 0 and 6 -> 4; last the directory offset.
  std::string expected = Le32({7, 1, 2}) + Le32({2, 4, 0, 0, 2});
  ASSERT_EQ(bytes.substr(0, expected.size()), expected);
  // Root field order inside a record is that of the hash map: check as a set.
  std::string rootPairs = bytes.substr(expected.size(), 16);
  EXPECT_TRUE(rootPairs == Le32({5, 0, 6, 4}) || rootPairs == Le32({6, 4, 5, 0}));
  EXPECT_EQ(bytes.substr(expected.size() + 16), Le32({12}));
}

// Every value type, with and without field ids, normal and compact.
TEST(Serializer, RoundTripsEveryValueType) {
  struct Case {
    bool compact;
    bool ids;
  };
  for (Case c : {Case{false, true}, Case{false, false}, Case{true, true}, Case{true, false}}) {
    SCOPED_TRACE(testing::Message() << "compact=" << c.compact << " ids=" << c.ids);
    auto id = [&](std::uint32_t n) { return c.ids ? n : 0u; };
    CSerializer w(16);
    w.SetCompact(c.compact);
    w.WriteBool(true, id(1));
    w.WriteByte(0xAB, id(2));
    w.WriteInt(-123456, id(3));
    w.WriteUInt(0xDEADBEEF, id(4));
    w.WriteFloat(2.5f, id(5));
    w.WriteString("h\xE3\x81\x82llo", id(6));
    w.WriteString("", id(7));
    w.WriteCount(3, id(8));
    for (int i = 0; i < 3; ++i) w.WriteObject(Point(i, -i, c.ids ? 1 : 0, c.ids ? 2 : 0));
    w.WriteInt(99, id(9));
    std::string bytes = w.Finish();

    CSerializer r;
    r.SetCompact(c.compact);
    ASSERT_TRUE(r.Attach(CSerializer::kTrailingDirectory, bytes));
    bool b = false;
    std::uint8_t by = 0;
    std::int32_t i32 = 0;
    std::uint32_t u32 = 0;
    float f = 0;
    std::string s1, s2 = "x";
    EXPECT_TRUE(r.ReadBool(b, id(1)));
    EXPECT_TRUE(r.ReadByte(by, id(2)));
    EXPECT_TRUE(r.ReadInt(i32, id(3)));
    EXPECT_TRUE(r.ReadUInt(u32, id(4)));
    EXPECT_TRUE(r.ReadFloat(f, id(5)));
    EXPECT_TRUE(r.ReadString(s1, id(6)));
    EXPECT_TRUE(r.ReadString(s2, id(7)));
    EXPECT_EQ(b, true);
    EXPECT_EQ(by, 0xAB);
    EXPECT_EQ(i32, -123456);
    EXPECT_EQ(u32, 0xDEADBEEFu);
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(s1, "h\xE3\x81\x82llo");
    EXPECT_EQ(s2, "");
    ASSERT_EQ(r.ReadCount(id(8)), 3u);
    for (int i = 0; i < 3; ++i) {
      Point p(0, 0, c.ids ? 1 : 0, c.ids ? 2 : 0);
      EXPECT_TRUE(r.ReadObject(p));
      EXPECT_EQ(p.x, i);
      EXPECT_EQ(p.y, -i);
    }
    std::int32_t last = 0;
    EXPECT_TRUE(r.ReadInt(last, id(9)));
    EXPECT_EQ(last, 99);
  }
}

TEST(Serializer, CompactStreamHoldsOnlyTheValues) {
  CSerializer w;
  w.SetCompact(true);
  w.WriteInt(1, 10);
  w.WriteObject(Point(2, 3, 1, 2), 11);
  std::string bytes = w.Finish();
  // Values, then a directory with the empty root alone.
  EXPECT_EQ(bytes, Le32({1, 2, 3}) + Le32({1, 0, 0}) + Le32({12}));

  // Reset for reading over its own buffer, as the debug-skip round trip does.
  w.Attach(CSerializer::kTrailingDirectory, bytes);
  std::int32_t v = 0;
  EXPECT_TRUE(w.ReadInt(v, 999));  // ids are not consulted
  EXPECT_EQ(v, 1);
  Point p(0, 0, 7, 8);
  EXPECT_TRUE(w.ReadObject(p, 12345));
  EXPECT_EQ(p.x, 2);
  EXPECT_EQ(p.y, 3);
}

TEST(Serializer, MissingRootFieldKeepsTheTarget) {
  CSerializer w;
  w.WriteInt(55, 5);
  CSerializer r;
  ASSERT_TRUE(r.Attach(CSerializer::kTrailingDirectory, w.Finish()));
  std::int32_t five = 0, nine = -1;
  EXPECT_TRUE(r.ReadInt(five, 5));
  EXPECT_FALSE(r.ReadInt(nine, 9));
  EXPECT_EQ(five, 55);
  EXPECT_EQ(nine, -1);
  EXPECT_TRUE(r.SeekField(9));
}

TEST(Serializer, MissingObjectLeavesItsContextForTheNextObject) {
  // Written by a version that had no object 3.
  CSerializer w;
  w.WriteObject(Point(10, 20, 1, 2), 4);
  w.WriteInt(77, 5);
  CSerializer r;
  ASSERT_TRUE(r.Attach(CSerializer::kTrailingDirectory, w.Finish()));
  Point missing(-1, -1, 1, 2), four(0, 0, 1, 2);
  EXPECT_FALSE(r.ReadObject(missing, 3));
  EXPECT_EQ(missing.x, -1);
  EXPECT_TRUE(r.ReadObject(four, 4));
  EXPECT_EQ(four.x, 10);
  EXPECT_EQ(four.y, 20);
  std::int32_t five = 0;
  EXPECT_TRUE(r.ReadInt(five, 5));
  EXPECT_EQ(five, 77);
}

// A reader that skips an object it does not know, or enters one and leaves
// its nested objects unread, still finds the objects after it.
TEST(Serializer, UnreadObjectsDoNotShiftTheOnesAfterThem) {
  CSerializer w;
  Wrapper skipped;
  skipped.inner = Point(7, 8, 1, 2);
  skipped.tail = 9;
  w.WriteObject(skipped, 1);
  w.WriteObject(skipped, 2);
  w.WriteObject(Point(10, 20, 1, 2), 3);
  const std::string stream = w.Finish();
  for (bool enterTwo : {false, true}) {
    SCOPED_TRACE(enterTwo);
    CSerializer r;
    ASSERT_TRUE(r.Attach(CSerializer::kTrailingDirectory, stream));
    if (enterTwo) {
      // Entered, its tail read by id, its nested point left alone.
      ASSERT_FALSE(r.EnterObject(2));
      std::int32_t tail = 0;
      EXPECT_TRUE(r.ReadInt(tail, 2));
      EXPECT_EQ(tail, 9);
      r.LeaveObject();
    }
    Point three(0, 0, 1, 2);
    ASSERT_TRUE(r.ReadObject(three, 3));
    EXPECT_EQ(three.x, 10);
    EXPECT_EQ(three.y, 20);
  }
}

TEST(Serializer, NestedObjectsReadByIdInAnyOrder) {
  CSerializer w;
  Wrapper a, b;
  a.inner = Point(1, 2, 1, 2);
  a.tail = 3;
  b.inner = Point(4, 5, 1, 2);
  b.tail = 6;
  w.WriteObject(a, 1);  // begins at offset 0, like the root
  w.WriteObject(Empty(), 2);
  w.WriteObject(Empty(), 3);  // begins where the empty one did
  w.WriteObject(b, 4);        // its first field is an object
  CSerializer r;
  ASSERT_TRUE(r.Attach(CSerializer::kTrailingDirectory, w.Finish()));
  Wrapper ra, rb;
  ra.inner = Point(0, 0, 1, 2);
  rb.inner = Point(0, 0, 1, 2);
  Empty e;
  ASSERT_TRUE(r.ReadObject(ra, 1));
  ASSERT_TRUE(r.ReadObject(e, 2));
  ASSERT_TRUE(r.ReadObject(e, 3));
  ASSERT_TRUE(r.ReadObject(rb, 4));
  EXPECT_EQ(ra.inner.x, 1);
  EXPECT_EQ(ra.inner.y, 2);
  EXPECT_EQ(ra.tail, 3);
  EXPECT_EQ(rb.inner.x, 4);
  EXPECT_EQ(rb.inner.y, 5);
  EXPECT_EQ(rb.tail, 6);
}

TEST(Serializer, ReadsInlineHeaders) {
  // Root directory: id 1 -> 20 (an int), id 2 -> 24 (an object). The
  // object at P = 24: length R = 24, one pair (id 7 -> P + 4 + 16), then the
  // ints 41 and 42 and 4 bytes that only R steps over. After the object, at
  // P + 4 + R = 52, an unmarked int 99 follows.
  std::string bytes = Le32({2, 1, 20, 2, 24});
  bytes += Le32({5});
  bytes += Le32({24, 1, 7, 16, 41, 42, 0xEEEEEEEE});
  bytes += Le32({99});
  CSerializer r;
  ASSERT_TRUE(r.Attach(CSerializer::kInlineHeaders, bytes));
  std::int32_t one = 0, seven = 0, first = 0, after = 0;
  EXPECT_TRUE(r.ReadInt(one, 1));
  EXPECT_EQ(one, 5);
  ASSERT_FALSE(r.EnterObject(2));
  EXPECT_TRUE(r.ReadInt(seven, 7));
  EXPECT_EQ(seven, 42);
  r.LeaveObject();
  EXPECT_TRUE(r.ReadInt(after));
  EXPECT_EQ(after, 99);

  // Sequential reading without ids: the object's data follow its header.
  CSerializer seq;
  ASSERT_TRUE(seq.Attach(CSerializer::kInlineHeaders, bytes));
  EXPECT_TRUE(seq.ReadInt(one));
  ASSERT_FALSE(seq.EnterObject());
  EXPECT_TRUE(seq.ReadInt(first));
  EXPECT_EQ(first, 41);
  seq.LeaveObject();
  EXPECT_TRUE(seq.ReadInt(after));
  EXPECT_EQ(after, 99);
}

TEST(Serializer, ValuesPastTheEnd) {
  // Trailing layout whose data are: an int, then 2 bytes.
  CSerializer w;
  w.SetCompact(true);
  w.WriteInt(8);
  w.WriteByte(1);
  w.WriteByte(2);
  std::string bytes = w.Finish();

  CSerializer r;
  ASSERT_TRUE(r.Attach(CSerializer::kTrailingDirectory, bytes));
  std::int32_t v = 0;
  EXPECT_TRUE(r.ReadInt(v));
  std::int32_t keep = 1234;
  EXPECT_FALSE(r.ReadInt(keep));  // 2 bytes left: not read, and no move
  EXPECT_EQ(keep, 1234);
  std::uint8_t b = 0;
  EXPECT_TRUE(r.ReadByte(b));
  EXPECT_EQ(b, 1);
  EXPECT_EQ(r.ReadCount(), 0u);  // count itself past the end

  // A string length that runs past the end reads as zero bytes, only as many
  // as remain, and the stream ends there.
  for (std::uint32_t length : {5u, 0xFFFFFFFFu}) {
    CSerializer s;
    ASSERT_TRUE(s.Attach(CSerializer::kInlineHeaders, Le32({0, length}) + "ab"));
    std::string text = "old";
    EXPECT_TRUE(s.ReadString(text));
    EXPECT_EQ(text, std::string(2, '\0'));
    EXPECT_EQ(s.Stream().Position(), s.Stream().Size());
    text = "kept";
    EXPECT_FALSE(s.ReadString(text));  // nothing left for a length
    EXPECT_EQ(text, "kept");
  }

  // A count larger than the bytes left is cut to them.
  CSerializer c;
  ASSERT_TRUE(c.Attach(CSerializer::kInlineHeaders, Le32({0, 0x7FFFFFFF}) + "abc"));
  EXPECT_EQ(c.ReadCount(), 3u);
}

TEST(Serializer, HostileStringLengthsCostAtMostTheStream) {
  // A count of strings, each claiming more bytes than the stream holds: read
  // the way archive indexes and save files read their tables, the strings
  // together never exceed the stream's size.
  const std::string table = Le32({1000}) + std::string(4000, '\xF0');  // lengths 0xF0F0F0F0
  const std::string shortTail = Le32({3, 6}) + "abcde";
  const auto size32 = [](const std::string& data) {
    return static_cast<std::uint32_t>(data.size());
  };
  struct Case {
    const char* what;
    CSerializer::Layout layout;
    bool compact;
    std::string bytes;
  };
  const Case cases[] = {
      {"compact, trailing", CSerializer::kTrailingDirectory, true,
       table + Le32({0, size32(table)})},
      // The root context lists field 1 at offset 0.
      {"field ids, trailing", CSerializer::kTrailingDirectory, false,
       table + Le32({1, 0, 1, 1, 0, size32(table)})},
      {"inline headers", CSerializer::kInlineHeaders, false, Le32({1, 1, 12}) + table},
      {"length just past the end", CSerializer::kTrailingDirectory, true,
       shortTail + Le32({0, size32(shortTail)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSerializer r;
    r.SetCompact(c.compact);
    ASSERT_TRUE(r.Attach(c.layout, c.bytes));
    const std::size_t size = r.Stream().Size();
    std::size_t n = r.ReadCount(c.compact ? 0 : 1);
    EXPECT_GT(n, 0u);
    std::size_t total = 0;
    for (std::size_t i = 0; i < n; ++i) {
      std::string text;
      r.ReadString(text);
      total += text.size();
    }
    EXPECT_LE(total, size);
    EXPECT_EQ(r.Stream().Position(), size);
  }
}

TEST(Serializer, HostileDirectoriesAreRefusedSafely) {
  struct Case {
    const char* what;
    std::string bytes;
    CSerializer::Layout layout;
  };
  const std::string data = Le32({1, 2});
  const Case cases[] = {
      {"too short", "ab", CSerializer::kTrailingDirectory},
      {"offset past the end", data + Le32({0xFFFFFF00}), CSerializer::kTrailingDirectory},
      {"huge context count", data + Le32({0x40000000, 8}), CSerializer::kTrailingDirectory},
      {"huge field count", data + Le32({1, 0, 0x20000000, 8}), CSerializer::kTrailingDirectory},
      {"record cut short", data + Le32({2, 0, 0, 8}), CSerializer::kTrailingDirectory},
      {"inline: too short", "\x01", CSerializer::kInlineHeaders},
      {"inline: huge root count", Le32({0x10000000, 1}), CSerializer::kInlineHeaders},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSerializer r;
    EXPECT_FALSE(r.Attach(c.layout, c.bytes));
    std::int32_t v = -5;
    EXPECT_FALSE(r.ReadInt(v));
    EXPECT_EQ(v, -5);
    EXPECT_EQ(r.ReadCount(), 0u);
  }

  // A nested inline header that cannot fit: the object reads as empty.
  CSerializer r;
  ASSERT_TRUE(r.Attach(CSerializer::kInlineHeaders, Le32({0, 0xFFFFFFFF, 0x7FFFFFFF, 1})));
  EXPECT_FALSE(r.EnterObject());
  std::int32_t v = -5;
  EXPECT_FALSE(r.ReadInt(v, 3));
  EXPECT_FALSE(r.ReadInt(v));
  EXPECT_EQ(v, -5);
  r.LeaveObject();

  // Field offsets beyond the data leave reads failing, not reading outside.
  CSerializer far;
  ASSERT_TRUE(far.Attach(CSerializer::kTrailingDirectory, data + Le32({1, 0, 1, 3, 0x7FFFFFFF}) + Le32({8})));
  EXPECT_FALSE(far.ReadInt(v, 3));
}

TEST(Serializer, DuplicateStartsKeepOneContext) {
  // Data: int 1 (root id 9), then int 2 and 3 in an object at 4. The
  // directory lists two contexts starting at 4 (ids 1 and 2), then the root.
  std::string bytes = Le32({1, 2, 3});
  bytes += Le32({3, 4, 1, 1, 4, 4, 1, 2, 8, 0, 1, 9, 0});
  bytes += Le32({12});
  CSerializer r;
  ASSERT_TRUE(r.Attach(CSerializer::kTrailingDirectory, bytes));
  std::int32_t root = 0, a = 0, b = 0;
  EXPECT_TRUE(r.ReadInt(root, 9));
  EXPECT_EQ(root, 1);
  ASSERT_FALSE(r.EnterObject());
  EXPECT_FALSE(r.ReadInt(a, 1));  // the later record replaced this one
  EXPECT_TRUE(r.ReadInt(b, 2));
  EXPECT_EQ(b, 3);
  r.LeaveObject();
  // No second context is queued: another object reads on in place.
  EXPECT_FALSE(r.EnterObject());
  EXPECT_FALSE(r.ReadInt(a, 1));
}

struct Tagged {
  std::string text;
};

// Writes Tagged values as a type byte 'T' plus the text.
class CTaggedExtension : public ISerializerExtension {
 public:
  bool Write(CSerializer& s, const std::any& value) override {
    const Tagged* t = std::any_cast<Tagged>(&value);
    if (!t) return false;
    s.WriteByte('T');
    s.WriteString(t->text);
    return true;
  }
  bool Read(CSerializer& s, std::any& value) override {
    std::uint8_t type = 0;
    if (!s.ReadByte(type) || type != 'T') return false;
    Tagged t;
    s.ReadString(t.text);
    value = t;
    return true;
  }
};

TEST(Serializer, HeldValuesGoThroughExtensions) {
  static bool registered = [] {
    RegisterSerializerExtension(std::make_shared<CTaggedExtension>());
    return true;
  }();
  ASSERT_TRUE(registered);
  CSerializer w;
  w.WriteHeld(std::any(Tagged{"one"}), 1);
  w.WriteHeld(std::any(3.5), 2);  // no extension takes a double: empty object
  w.WriteHeld(std::any(Tagged{"two"}), 3);
  CSerializer r;
  ASSERT_TRUE(r.Attach(CSerializer::kTrailingDirectory, w.Finish()));
  std::any one, two, three;
  EXPECT_TRUE(r.ReadHeld(one, 1));
  EXPECT_TRUE(r.ReadHeld(two, 2));
  EXPECT_TRUE(r.ReadHeld(three, 3));
  ASSERT_TRUE(std::any_cast<Tagged>(&one));
  EXPECT_EQ(std::any_cast<Tagged>(one).text, "one");
  EXPECT_FALSE(two.has_value());
  ASSERT_TRUE(std::any_cast<Tagged>(&three));
  EXPECT_EQ(std::any_cast<Tagged>(three).text, "two");
  std::any absent;
  EXPECT_FALSE(r.ReadHeld(absent, 4));
}

TEST(Serializer, ResetStartsAFreshStream) {
  CSerializer w;
  w.WriteObject(Point(1, 2, 1, 2), 1);
  w.Reset();
  w.WriteInt(5, 2);
  CSerializer r;
  ASSERT_TRUE(r.Attach(CSerializer::kTrailingDirectory, w.Finish()));
  Point p(-1, -1, 1, 2);
  EXPECT_FALSE(r.ReadObject(p, 1));
  std::int32_t v = 0;
  EXPECT_TRUE(r.ReadInt(v, 2));
  EXPECT_EQ(v, 5);
}

}  // namespace
}  // namespace velmora
