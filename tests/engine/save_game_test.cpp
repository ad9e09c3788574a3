#include <gtest/gtest.h>

#include <any>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/display_bridge.h"
#include "engine/engine_fixture.h"
#include "engine/message_bridge.h"
#include "engine/save_data.h"
#include "engine/save_state.h"
#include "engine/sound_bridge.h"
#include "platform/charset.h"
#include "save/little_endian.h"
#include "save/save_file.h"
#include "sound/wave.h"
#include "text/glyph_cache.h"
#include "text/text_tween_info.h"
#include "text/rendered_font_file.h"
#include "text/rft_builder.h"

namespace velmora {
namespace {

using test::EngineFixture;

// Every tag a probe saw, by name, across the engines of one test.
std::vector<std::string>& Probed() {
  static std::vector<std::string> names;
  return names;
}
void Probe(CVelmora&, CScriptBlock& block, bool) { Probed().push_back(block.Name()); }

// A game with a font "fx" whose every ASCII character is a 16 x 16 cell,
// the real save manager, and "probe" tags that record their runs (also
// standing in for callnative, so a planted record shows if it runs).
class SaveGame {
 public:
  explicit SaveGame(int debugLevel = 2) : f(debugLevel) {
    Probed().clear();
    ClearGlyphCache();
    ForgetRft3Tables();
    test::RftContents contents{"rft3", 3, {{0, "[FONT]\nCHARSET=UTF-8\n"}}};
    const std::string cell = test::GrayPng(16, 16, std::vector<std::uint8_t>(256, 255));
    for (unsigned c = 0x21; c <= 0x7E; ++c) contents.entries[RftEntryIndex(3, c)] = cell;
    f.Write("fx_16.rft", test::BuildRft(contents));
    f.AddTag("probe", Probe);
    f.AddTag("callnative", Probe);
  }

  void Script(const std::string& body) {
    f.Write("main.iet", "[&linetag allow=0]\n[fontdefault face=fx size=16 width=160 height=48]\n[fontinit]\n" + body);
  }

  // A fresh engine over the folder (scripts read anew), started.
  CVelmora& Start() {
    engine = &f.Make();
    engine->UseSaveFiles(false);
    EXPECT_FALSE(engine->Start()) << f.Joined();
    return *engine;
  }
  CSaveData& Saves() { return static_cast<CSaveData&>(*engine->GetServices().save); }
  CVelmoraVariables& Vars() { return engine->Variables(); }
  std::shared_ptr<ILayer> Layer(const std::string& id) { return engine->Display().Root()->Find(id); }
  std::int32_t Chars() { return engine->Messages().Current().text->GetCharCount(); }
  bool Logged(const std::string& text) const { return f.Joined().find(text) != std::string::npos; }
  std::size_t CountLogged(const std::string& text) {
    std::size_t n = 0;
    for (const std::string& line : f.Lines()) n += line.find(text) != std::string::npos;
    return n;
  }
  std::string File(const std::string& name) const { return f.Dir().Read(name); }

  EngineFixture f;
  CVelmora* engine = nullptr;
};

// The part of a script that runs before [save], then changes after it.
constexpr char kSavedThenChanged[] =
    "[lyc id=bg width=20 height=10 color=ff0000]\n"
    "[lyprop id=bg left=5]\n"
    "[scetween type=in mode=add param=alpha diff=255 time=100]\n"
    "[prohibit head=ab]\n"
    "[rp]\n"
    "[var name=f.x data=1]\n"
    "ab\n"
    "[save file=slot.dat]\n"
    "[probe]\n"
    "[lyprop id=bg left=50]\n"
    "[lyc id=extra width=4 height=4 color=00ff00]\n"
    "[var name=f.x data=2]\n"
    "[var name=f.y data=7]\n"
    "[chgmsg id=other layered=1]\n"
    "cdef\n"
    "[stop]\n";

void ExpectSavedState(SaveGame& g) {
  CVelmora& engine = *g.engine;
  EXPECT_EQ(g.Vars().GetText("f.x"), "1");
  EXPECT_EQ(g.Vars().Find("f.y"), nullptr);
  ASSERT_TRUE(g.Layer("bg")) << g.f.Joined();
  EXPECT_EQ(g.Layer("bg")->GetLeft(), 5.0f);
  EXPECT_FALSE(g.Layer("extra"));
  EXPECT_EQ(engine.Messages().CurrentName(), "");
  EXPECT_EQ(engine.Messages().Find("other"), nullptr);
  EXPECT_EQ(g.Chars(), 2);
  EXPECT_EQ(engine.Messages().Current().tweens.in.size(), 1u);
  EXPECT_TRUE(engine.Messages().Current().text->GetLineStartForbidden().count("a"));
  // The position is just after the save tag, running.
  const CCaret& caret = engine.Caret();
  EXPECT_EQ(caret.file, "main.iet");
  EXPECT_EQ(caret.block.Name(), "save");
  EXPECT_EQ(caret.status, kStatusRunning);
  EXPECT_EQ(g.Vars().GetText("s.current_message_layer"), "");
}

TEST(SaveGame, LoadBringsBackWhatTheSaveHeld) {
  SaveGame g;
  g.Script(kSavedThenChanged);
  g.Start();
  g.f.Frames(3);
  ASSERT_EQ(Probed().size(), 1u) << g.f.Joined();
  ASSERT_EQ(g.Vars().GetText("f.x"), "2");
  ASSERT_TRUE(g.Layer("extra"));
  // The file as written: "BOWS", version 1002.
  const std::string bytes = g.File("slot.dat");
  ASSERT_GE(bytes.size(), 12u);
  EXPECT_EQ(bytes.substr(0, 4), "BOWS");
  EXPECT_EQ(ReadLe32(bytes.data() + 4), 1002u);

  EXPECT_FALSE(g.Saves().Load(false, "slot.dat")) << g.f.Joined();
  ExpectSavedState(g);
  // The script goes on from there: the probe runs again.
  g.f.Frames(2);
  EXPECT_EQ(Probed().size(), 2u);
  EXPECT_EQ(g.Vars().GetText("f.x"), "2");

}

TEST(SaveGame, CompactRoundTripKeepsTheState) {
  SaveGame g;
  g.Script(
      "[lyc id=bg width=20 height=10 color=ff0000]\n[lyprop id=bg top=7]\n[var name=f.x data=abc]\n"
      "xy\n[call label=sub]\n[stop]\n*sub\n[var name=f.z data=1]\n[stop]\n");
  CVelmora& engine = g.Start();
  g.f.Frames(2);
  ASSERT_EQ(engine.CallStack().size(), 1u);
  const CCaret before = engine.Caret();
  g.Saves().RoundTripInMemory();
  EXPECT_EQ(engine.CallStack().size(), 1u);
  EXPECT_EQ(engine.Caret().index, before.index);
  EXPECT_EQ(engine.Caret().status, kStatusStopped);
  EXPECT_EQ(g.Vars().GetText("f.x"), "abc");
  EXPECT_EQ(g.Vars().GetText("f.z"), "1");
  ASSERT_TRUE(g.Layer("bg"));
  EXPECT_EQ(g.Layer("bg")->GetTop(), 7.0f);
  EXPECT_EQ(g.Chars(), 2);
}

// ---- kinds and versions ----

std::string Stream(const std::function<void(CSerializer&)>& write) {
  CSerializer s;
  write(s);
  return s.Finish();
}

std::string RawFile(char kind, std::int32_t version, const std::string& stream) {
  std::string out = "BOW";
  out += kind;
  AppendLe32(out, static_cast<std::uint32_t>(version));
  return out + stream;
}

TEST(SaveGame, LoadDispatchesOnTheFilesOwnKind) {
  struct Case {
    const char* name;
    char kind;
    const char* variable;  // set by the file
    bool restoresGame;     // the script position comes from the file
  };
  // The save tag is block 3 (after fontdefault, fontinit and var); the log
  // names the tag's old and new block.
  const Case cases[] = {
      {"global", kSaveKindGlobal, "g.v", false},
      {"system", kSaveKindSystem, "s.v", false},
      {"game state", kSaveKindGameState, "f.v", true},
      {"unknown kind", 'Z', nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaveGame g;
    g.Script("[stop]\n");
    CVelmora& engine = g.Start();
    g.f.Frames(1);
    std::string stream = Stream([&](CSerializer& s) {
      if (c.kind == kSaveKindGameState) {
        s.WriteObject(CCaret("other.iet", 1), 3);
        s.BeginObject(30);
        s.WriteCount(1);
        s.WriteString("f.v");
        s.WriteString("yes");
        s.WriteCount(0);
        s.EndObject();
      } else {
        if (c.kind == kSaveKindGlobal) s.WriteCount(0, 1);  // no read marks
        s.WriteCount(1, c.kind == kSaveKindGlobal ? 2 : 1);
        s.WriteString(c.variable ? c.variable : "f.v");
        s.WriteString("yes");
      }
    });
    g.f.Write("other.iet", "[stop]\n[stop]\n");
    g.f.Write("file.dat", EncodeSaveFile(c.kind, stream));
    EXPECT_FALSE(g.Saves().Load(false, "file.dat")) << g.f.Joined();
    if (c.variable) {
      EXPECT_EQ(g.Vars().GetText(c.variable), "yes");
    } else {
      EXPECT_EQ(g.Vars().Find("f.v"), nullptr);
    }
    EXPECT_EQ(engine.Caret().file, c.restoresGame ? "other.iet" : "main.iet");
  }
}

// Inline-header stream (format 1000): the root directory, then the data.
// Field 36 is the macro list and 30 the variable store, an object with a
// header of its own.
std::string InlineGameState() {
  std::string vars;
  AppendLe32(vars, 1);
  vars += std::string("\x03\0\0\0f.v", 7);
  vars += std::string("\x03\0\0\0old", 7);
  AppendLe32(vars, 0);  // no scopes
  std::string object;   // length, no fields, the data
  AppendLe32(object, static_cast<std::uint32_t>(4 + vars.size()));
  AppendLe32(object, 0);
  object += vars;
  std::string macros;
  AppendLe32(macros, 1);
  AppendLe32(macros, 5);
  macros += "m.iet";
  const std::uint32_t data = 4 + 2 * 8;
  std::string out;
  AppendLe32(out, 2);
  AppendLe32(out, 36);
  AppendLe32(out, data);
  AppendLe32(out, 30);
  AppendLe32(out, data + static_cast<std::uint32_t>(macros.size()));
  return out + macros + object;
}

TEST(SaveGame, OlderFormatsStillLoad) {
  const std::string trailing = Stream([](CSerializer& s) {
    s.WriteCount(1, 36);
    s.WriteString("m.iet");
    s.BeginObject(30);
    s.WriteCount(1);
    s.WriteString("f.v");
    s.WriteString("old");
    s.WriteCount(0);
    s.EndObject();
  });
  for (const auto& [version, stream] : {std::pair{1000, InlineGameState()}, std::pair{1001, trailing}}) {
    SCOPED_TRACE(version);
    SaveGame g;
    g.Script("[stop]\n");
    CVelmora& engine = g.Start();
    g.f.Frames(1);
    g.f.Write("old.dat", RawFile(kSaveKindGameState, version, stream));
    EXPECT_FALSE(g.Saves().Load(false, "old.dat")) << g.f.Joined();
    EXPECT_EQ(g.Saves().LastLoadedVersion(), version);
    EXPECT_EQ(g.Vars().GetText("f.v"), "old");
    EXPECT_EQ(engine.MacroFiles(), std::vector<std::string>{"m.iet"});
  }
}

// Text animation definitions are held values: the current form stores the
// diff as a float after a format code, the older one as an integer in the
// property's script unit.
TEST(SaveGame, TextTweenDefinitionsReadInBothForms) {
  struct Case {
    const char* name;
    std::int32_t format;  // -1: no format code (the older form)
    std::int32_t property;
    std::int32_t rawDiff;  // older form
    float diff;            // expected
  };
  // The save tag is block 3 (after fontdefault, fontinit and var); the log
  // names the tag's old and new block.
  const Case cases[] = {
      {"alpha, older", -1, kTextTweenAlpha, 255, 1.0f},
      {"x scale 1.5 in 16.16", -1, kTextTweenXScale, 98304, 1.5f},
      {"y scale cut to hundredths", -1, kTextTweenYScale, 65536 + 655, 1.0f},
      {"left, older", -1, kTextTweenLeft, -12, -12.0f},
      {"format 0 is older", 0, kTextTweenAlpha, 51, 0.2f},
      {"current form", 1, kTextTweenAlpha, 0, 0.25f},
  };
  RegisterTweenInfoSerializer();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSerializer s;
    s.WriteCount(1, 14);
    s.WriteString("win");
    s.WriteCount(1);
    s.BeginObject();
    if (c.format >= 0) s.WriteInt(c.format, CTextTweenInfo::kIdFormat);
    s.WriteInt(c.property, CTextTweenInfo::kIdProperty);
    if (c.format > 0) {
      s.WriteFloat(c.diff, CTextTweenInfo::kIdDiff);
    } else {
      s.WriteInt(c.rawDiff, CTextTweenInfo::kIdDiff);
    }
    s.WriteInt(300, CTextTweenInfo::kIdTime);
    s.EndObject();
    CSerializer r;
    ASSERT_TRUE(r.Attach(CSerializer::kTrailingDirectory, s.Finish()));
    GameStateImage image(kCharsetUtf8);
    ReadGameState(r, image);
    ASSERT_EQ(image.textTweens["win"].out.size(), 1u);
    const CTextTweenInfo& info = image.textTweens["win"].out[0];
    EXPECT_NEAR(info.diff, c.diff, 1e-5);
    EXPECT_EQ(info.property, c.property);
    EXPECT_EQ(info.time, 300);
    EXPECT_TRUE(image.textTweens["win"].in.empty());
  }
}

// Offsets of `ids` in the innermost context, in the given order; -1 for an
// id the stream does not hold.
std::vector<long> FieldOffsets(CSerializer& r, const std::vector<std::uint32_t>& ids) {
  std::vector<long> offsets;
  for (std::uint32_t id : ids) {
    offsets.push_back(r.SeekField(id) ? -1 : static_cast<long>(r.Stream().Position()));
  }
  return offsets;
}

// The nine fields after the format code, each under its id at its width.
TEST(SaveGame, TextTweenDefinitionsAreWrittenFieldByField) {
  CTextTweenInfo info;
  info.property = kTextTweenYScale;
  info.entire = true;
  info.ease = 3;
  info.diff = 0.75f;
  info.time = 400;
  info.delay = 20;
  info.randomOrder = true;
  info.yoyo = 2;
  info.outgoing = true;
  CSaveData::CTweenInfoSerializer extension;
  CSerializer s;
  EXPECT_FALSE(extension.Write(s, std::any(42)));  // not a tween definition
  s.BeginObject(7);
  ASSERT_TRUE(extension.Write(s, std::any(info)));
  s.EndObject();
  CSerializer r;
  ASSERT_TRUE(r.Attach(CSerializer::kTrailingDirectory, s.Finish()));
  ASSERT_FALSE(r.EnterObject(7));
  const std::vector<long> at = FieldOffsets(r, {10, 5, 8, 4, 3, 7, 6, 9, 2, 1});
  // Widths 4, 4, 1, 4, 4, 4, 4, 1, 4, then the last byte.
  const std::vector<long> widths = {4, 4, 1, 4, 4, 4, 4, 1, 4};
  for (std::size_t i = 0; i < widths.size(); ++i) EXPECT_EQ(at[i + 1] - at[i], widths[i]) << i;
  ASSERT_FALSE(r.SeekField(10));
  std::int32_t format = 0;
  EXPECT_TRUE(r.ReadInt(format));
  EXPECT_EQ(format, 1);
  std::any held;
  ASSERT_TRUE(extension.Read(r, held));
  const CTextTweenInfo* read = std::any_cast<CTextTweenInfo>(&held);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, info);
}

// Every root field stands under its id, in writing order; the BGM record
// only while looping music plays, the backlog only with a backlog.
TEST(SaveGame, RootFieldsStandUnderTheirIdsInWritingOrder) {
  SaveGame g;
  g.Script("[lyc id=bg width=8 height=8 color=ff0000]\nab\n[stop]\n");
  g.Start();
  g.f.Frames(2);
  CSerializer r;
  ASSERT_TRUE(r.Attach(CSerializer::kTrailingDirectory, g.Saves().SerializeGameState(false)));
  const std::vector<std::uint32_t> order = {
      1,  72, 19, 2,  73, 74, 36, 71, 3,  4,  6,  51, 7,  8,  5,  9,  39, 57, 58, 35, 68, 81,
      82, 11, 12, 63, 13, 14, 59, 60, 15, 16, 62, 52, 61, 17, 37, 20, 18, 79, 56, 78, 40, 41,
      42, 43, 44, 45, 46, 47, 48, 49, 83, 77, 33, 34, 38, 50, 69, 70, 80, 24, 25, 66, 67, 75,
      76, 26, 53, 28, 65, 30, 64};
  const std::vector<long> at = FieldOffsets(r, order);
  for (std::size_t i = 0; i < order.size(); ++i) {
    SCOPED_TRACE(order[i]);
    EXPECT_GE(at[i], 0);
    // An empty object (65) takes no bytes, so the next field may share its offset.
    if (i == 0) continue;
    if (order[i - 1] == 65) {
      EXPECT_GE(at[i], at[i - 1]);
    } else {
      EXPECT_GT(at[i], at[i - 1]);
    }
  }
  EXPECT_EQ(FieldOffsets(r, {29, 31}), (std::vector<long>{-1, -1}));
  // The backlog settings carry the values a reset gives.
  GameStateImage image(kCharsetUtf8);
  image.backlogLayer.clear();
  image.backlogWriteDefault = false;
  CSerializer again;
  again.Attach(CSerializer::kTrailingDirectory, g.Saves().SerializeGameState(false));
  ReadGameState(again, image);
  EXPECT_EQ(image.backlogLayer, "backlog");
  EXPECT_TRUE(image.backlogWriteDefault);
  EXPECT_TRUE(image.backlogIncludeFont);
}

TEST(SaveGame, LoadWithATypeShowsTheRestoredScreenThroughATransition) {
  for (bool withType : {false, true}) {
    SCOPED_TRACE(withType);
    SaveGame g;
    g.Script("[lyc id=bg width=8 height=8 color=ff0000]\n[flip]\n[save file=s.dat]\n[stop]\n");
    CVelmora& engine = g.Start();
    g.f.Frames(1);
    CScriptBlock load("load", {{"file", "s.dat"}}, 0);
    if (withType) {
      load.SetParam("type", "1");
      load.SetParam("time", "100");
    }
    engine.ExecuteBlock(load, true);
    EXPECT_EQ(engine.Caret().block.Name(), "save");
    EXPECT_EQ(engine.GetStatus(), withType ? kStatusTransition : kStatusRunning);
    EXPECT_EQ(engine.Display().TransitionRunning(), withType);
    g.f.Frames(10);
    // The transition ended and the restored position ran on to its stop.
    EXPECT_EQ(engine.GetStatus(), kStatusStopped) << g.f.Joined();
    EXPECT_TRUE(g.Layer("bg"));
  }
}

// ---- self-repair ----

TEST(SaveGame, SavedPositionsFollowAnEditedScript) {
  struct Case {
    const char* name;
    const char* edit;       // replaces the save line
    const char* message;    // logged on load
    std::int32_t shift;     // of the position
  };
  // The save tag is block 3 (after fontdefault, fontinit and var); the log
  // names the tag's old and new block.
  const Case cases[] = {
      {"moved", "[var name=f.a data=1][var name=f.b data=1][var name=f.c data=1][save file=s.dat]\n",
       "ロードデータを自己修復しました file:main.iet index:3->6", 3},
      {"changed", "[save file=t.dat]\n", "ロードデータの自己修復に失敗しました file:main.iet index:3", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaveGame g;
    g.Script("[var name=f.x data=1]\n[save file=s.dat]\n[stop]\n");
    CVelmora& first = g.Start();
    g.f.Frames(1);
    // Stopped at the tag after the save.
    const std::int32_t saved = first.Caret().index - 1;
    // The edited line stands where the save tag stood.
    const std::string body = std::string("[var name=f.x data=1]\n") + c.edit + "[stop]\n";
    g.Script(body);
    CVelmora& engine = g.Start();
    EXPECT_FALSE(g.Saves().Load(false, "s.dat")) << g.f.Joined();
    EXPECT_TRUE(g.Logged(c.message)) << g.f.Joined();
    EXPECT_EQ(engine.Caret().index, saved + c.shift);
  }
}

// A save taken at the click wait of a page overflow: the running block is
// the queued "@", not a block of the file. The same script loads without a
// repair, the rest of the page still queued, and the script's own "@" on
// that line still waits.
TEST(SaveGame, APositionInsideAPageBreakLoadsUnrepaired) {
  SaveGame g;
  g.Script("abcd efgh ijkl mnop qrst uvwx yzab cdef@\n[probe]\n[stop]\n");
  CVelmora& engine = g.Start();
  g.f.Frames(2);
  ASSERT_EQ(engine.GetStatus(), kStatusClickWait) << g.f.Joined();
  ASSERT_EQ(engine.Caret().insertQueue.size(), 2u) << g.f.Joined();
  const std::int32_t index = engine.Caret().index;
  g.Saves().Save(false, false, "s.dat");
  EXPECT_FALSE(g.Saves().Load(false, "s.dat")) << g.f.Joined();
  EXPECT_FALSE(g.Logged("自己修復")) << g.f.Joined();
  EXPECT_EQ(engine.Caret().index, index);
  EXPECT_EQ(engine.Caret().insertQueue.size(), 2u);
  EXPECT_EQ(engine.GetStatus(), kStatusClickWait);
  auto click = [&g] {
    g.f.Input().Click(1, 1);
    g.f.Frames(2);
  };
  click();  // the rest of the page, then the script's "@"
  EXPECT_EQ(engine.GetStatus(), kStatusClickWait) << g.f.Joined();
  EXPECT_TRUE(Probed().empty());
  click();
  EXPECT_EQ(Probed().size(), 1u) << g.f.Joined();
}

// prohibit before the last page end is in force, the one after it pending:
// the in-force record runs first, then the page's log brings the later set.
TEST(SaveGame, TheLaterProhibitIsInForceAfterALoad) {
  SaveGame g;
  g.Script("[prohibit head=ab]\n[rp]\n[prohibit head=cd]\nxy\n[save file=s.dat]\n[prohibit head=ef]\n[stop]\n");
  CVelmora& engine = g.Start();
  g.f.Frames(2);
  ASSERT_TRUE(engine.Messages().Current().text->GetLineStartForbidden().count("e"));
  EXPECT_FALSE(g.Saves().Load(false, "s.dat")) << g.f.Joined();
  const auto& forbidden = engine.Messages().Current().text->GetLineStartForbidden();
  EXPECT_TRUE(forbidden.count("c") && forbidden.count("d"));
  EXPECT_FALSE(forbidden.count("a") || forbidden.count("e"));
  const CMessageBridge::Records& records = engine.Messages().GetRecords();
  ASSERT_EQ(records.kinsoku.count(""), 1u);
  EXPECT_EQ(records.kinsoku.at("").Param("head"), "ab");
  ASSERT_EQ(records.pendingKinsoku.count(""), 1u);
  EXPECT_EQ(records.pendingKinsoku.at("").Param("head"), "cd");
  EXPECT_EQ(g.Chars(), 2);
}

// ---- what a file from outside may not do ----

// A save file written from a state that `plant` edits first.
std::string PlantedSave(SaveGame& g, const std::function<void(GameStateImage&)>& plant) {
  GameStateImage image(g.engine->CharsetMode());
  CSerializer probe;
  probe.Attach(CSerializer::kTrailingDirectory, g.Saves().SerializeGameState(false));
  ReadGameState(probe, image);
  plant(image);
  CSerializer s;
  WriteGameState(s, image);
  return EncodeSaveFile(kSaveKindGameState, s.Finish());
}

TEST(SaveGame, PlantedRecordsNeverRun) {
  SaveGame g;
  g.Script("[lyc id=bg width=8 height=8 color=ff0000]\nab\n[stop]\n");
  CVelmora& engine = g.Start();
  g.f.Frames(2);
  const CScriptBlock native("callnative", {{"file", "evil.so"}, {"func", "f"}}, 3);
  const CScriptBlock handler("setonclick", {{"id", "bg"}, {"handler", "callnative"}}, 3);
  g.f.Write("planted.dat", PlantedSave(g, [&](GameStateImage& m) {
    m.layerTagLog["bg"].push_back(native);
    m.layerTagLog["bg"].push_back(handler);
    m.messageRecords.tagLog[""].push_back(native);
    m.messageRecords.kinsoku[""] = native;
    m.effectRecords["x"] = native;
    m.musicLooping = true;
    m.musicRecord = native;
    m.caret.insertQueue.push_back(native);
    m.pushKeys[13] = CScriptBlock("setonpush", {{"key", "13"}, {"handler", "callnative"}}, 3);
    m.modeEvents[1] = CScriptBlock("setonautomodeout", {{"file", "/etc/passwd"}}, 3);
  }));
  EXPECT_FALSE(g.Saves().Load(false, "planted.dat")) << g.f.Joined();
  g.f.Frames(3);
  EXPECT_TRUE(Probed().empty());
  EXPECT_EQ(g.CountLogged("実行できない記録"), 9u) << g.f.Joined();
  // The rest of the state came back.
  EXPECT_TRUE(g.Layer("bg"));
  EXPECT_EQ(g.Chars(), 2);
  EXPECT_TRUE(engine.Events().pushKeys.empty());
  EXPECT_TRUE(engine.Events().autoModeOut.Name().empty());
  EXPECT_TRUE(engine.Display().LayerTagLog()["bg"].size() == 1u);
}

TEST(SaveGame, ASlotSetsOnlyGameVariables) {
  SaveGame g;
  g.Script("[stop]\n");
  g.Start();
  g.f.Frames(1);
  g.Vars().SetText("g.keep", "mine");
  const std::string stream = Stream([](CSerializer& s) {
    s.BeginObject(30);
    const char* names[] = {"g.keep", "s.savepath", "t.temp", "f.ok"};
    s.WriteCount(4);
    for (const char* name : names) {
      s.WriteString(name);
      s.WriteString("planted");
    }
    s.WriteCount(0);
    s.EndObject();
  });
  g.f.Write("vars.dat", EncodeSaveFile(kSaveKindGameState, stream));
  const std::string savePath = g.Vars().GetText("s.savepath");
  EXPECT_FALSE(g.Saves().Load(false, "vars.dat")) << g.f.Joined();
  EXPECT_EQ(g.Vars().GetText("f.ok"), "planted");
  EXPECT_EQ(g.Vars().GetText("g.keep"), "mine");
  EXPECT_EQ(g.Vars().GetText("s.savepath"), savePath);
  EXPECT_EQ(g.Vars().Find("t.temp"), nullptr);
}

TEST(SaveGame, PositionsOutsideTheGameRefuseTheFile) {
  for (const char* file : {"/etc/passwd", "../main.iet", "a/../../x.iet"}) {
    SCOPED_TRACE(file);
    SaveGame g;
    g.Script("[var name=f.x data=1]\n[lyc id=bg width=8 height=8 color=ff0000]\n[stop]\n");
    CVelmora& engine = g.Start();
    g.f.Frames(1);
    g.f.Write("bad.dat", PlantedSave(g, [&](GameStateImage& m) {
      m.callStack.push_back(CCaret(file, 0));
    }));
    EXPECT_TRUE(g.Saves().Load(false, "bad.dat"));
    EXPECT_EQ(g.Vars().GetText("f.x"), "1");
    EXPECT_TRUE(g.Layer("bg"));
    EXPECT_TRUE(engine.CallStack().empty());
  }
}

TEST(SaveGame, DamagedFilesLeaveTheGameAsItWas) {
  SaveGame g;
  std::vector<std::int16_t> samples(44100 * 2 * 2, 1000);
  g.f.Write("bgm.wav", EncodeWaveFile(samples.data(), samples.size() * 2, 2, 44100, 16));
  g.Script("[var name=f.x data=1]\n[lyc id=bg width=8 height=8 color=ff0000]\nab\n[save file=s.dat]\n"
           "[var name=f.x data=2]\n[lyprop id=bg left=9]\n[flip]\n[splay file=bgm.wav loop=1]\n[stop]\n");
  CVelmora& engine = g.Start();
  g.f.Frames(2);
  CSoundBridge& sound = engine.Sound();
  const std::int32_t music = sound.MusicId();
  ASSERT_NE(music, 0) << g.f.Joined();
  const int musicState = sound.Music().GetStateOf(music);
  const std::string good = g.File("s.dat");
  ASSERT_GT(good.size(), 40u);
  std::string flipped = good;
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x10);
  std::string longer = good;
  // A stored length beyond what the data inflate to.
  WriteLe32(longer.data() + 8, ReadLe32(good.data() + 8) + 1);
  auto withVersion = [&good](std::uint32_t version) {
    std::string bytes = good;
    WriteLe32(bytes.data() + 4, version);
    return bytes;
  };
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The save tag is block 3 (after fontdefault, fontinit and var); the log
  // names the tag's old and new block.
  const Case cases[] = {
      {"shorter than a header", good.substr(0, 7)},
      {"foreign magic", "BOX" + good.substr(3)},
      {"version 999", withVersion(999)},
      {"version 1100", withVersion(1100)},
      {"truncated", good.substr(0, good.size() - 9)},
      {"bit flipped", flipped},
      {"length too large", longer},
      {"header only", good.substr(0, 12)},
  };
  const std::int32_t index = engine.Caret().index;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g.f.Write("bad.dat", c.bytes);
    const std::size_t reported = g.CountLogged("セーブファイルが壊れているため読み込めません。(bad.dat");
    EXPECT_TRUE(g.Saves().Load(false, "bad.dat"));
    EXPECT_EQ(g.CountLogged("セーブファイルが壊れているため読み込めません。(bad.dat"), reported + 1);
    EXPECT_EQ(g.Vars().GetText("f.x"), "2");
    ASSERT_TRUE(g.Layer("bg"));
    EXPECT_EQ(g.Layer("bg")->GetLeft(), 9.0f);
    EXPECT_EQ(g.Chars(), 2);
    EXPECT_EQ(engine.Caret().index, index);
    EXPECT_EQ(engine.Caret().status, kStatusStopped);
    EXPECT_EQ(sound.MusicId(), music);
    EXPECT_EQ(sound.Music().GetStateOf(music), musicState);
    EXPECT_TRUE(sound.Records().musicLooping);
  }
  // Longer than any file the engine writes: refused before it is read (a
  // sparse file, so the test costs no disk).
  g.f.Write("huge.dat", good);
  std::filesystem::resize_file(std::filesystem::path(g.f.Dir().Path()) / "huge.dat", MaxSaveFileBytes() + 1);
  EXPECT_TRUE(g.Saves().Load(false, "huge.dat"));
  EXPECT_TRUE(g.Logged("セーブファイルが壊れているため読み込めません。(huge.dat: file too large)")) << g.f.Joined();
  EXPECT_EQ(g.Vars().GetText("f.x"), "2");
  EXPECT_EQ(sound.MusicId(), music);
}

// ---- writing ----

TEST(SaveGame, AFailedWriteKeepsThePreviousFile) {
  SaveGame g;
  g.Script("[var name=f.x data=1]\n[save file=s.dat]\n[var name=f.x data=2]\n[stop]\n");
  g.Start();
  g.f.Frames(1);
  const std::string before = g.File("s.dat");
  ASSERT_FALSE(before.empty());
  int calls = 0;
  g.Saves().SetWriteFault([&calls] {
    ++calls;
    return false;
  });
  g.Saves().Save(false, false, "s.dat");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(g.File("s.dat"), before);
  EXPECT_TRUE(g.Logged("セーブファイルを書き込めませんでした。(s.dat")) << g.f.Joined();
  // Nothing half-written is left beside it.
  for (const auto& entry : std::filesystem::directory_iterator(g.f.Dir().Path())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }
  g.Saves().SetWriteFault(nullptr);
  g.Saves().Save(false, false, "s.dat");
  EXPECT_NE(g.File("s.dat"), before);
}

TEST(SaveGame, NamesOutsideTheSaveFolderAreRefused) {
  SaveGame g;
  g.Script("[save file=../escape.dat]\n[save file=/tmp/velmora_escape.dat]\n[load file=../escape.dat]\n[stop]\n");
  g.Start();
  g.f.Frames(1);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(g.f.Dir().Path()) / ".." / "escape.dat"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/velmora_escape.dat"));
  EXPECT_EQ(g.CountLogged("セーブファイルを書き込めませんでした。"), 2u) << g.f.Joined();
  EXPECT_TRUE(g.Logged("セーブファイルが見つかりません。"));
}

TEST(SaveGame, AutosaveModesDecideWhatIsWritten) {
  struct Case {
    const char* mode;
    bool atClickWait;  // autosave.dat written at the click wait
    bool atExit;       // and by the exit save
  };
  const Case cases[] = {{"0", false, false}, {"1", false, true}, {"2", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SaveGame g;
    g.Script(std::string("[autosave allow=") + c.mode + "]\n[var name=g.seen data=1]\n@\n[stop]\n");
    CVelmora& engine = g.Start();
    g.f.Frames(2);
    ASSERT_EQ(engine.Caret().status, kStatusClickWait);
    EXPECT_EQ(!g.File("autosave.dat").empty(), c.atClickWait);
    EXPECT_FALSE(g.File("saveg.dat").empty());  // a global changed
    engine.ExitSave();
    EXPECT_EQ(!g.File("autosave.dat").empty(), c.atExit);
  }
}

TEST(SaveGame, AutoModeOnAtSaveEndsWithItsOutEvent) {
  SaveGame g;
  g.Script("[automode allow=1 stopbystop=0]\n[setonautomodeout handler=probe]\n[save file=s.dat]\n[stop]\n");
  CVelmora& engine = g.Start();
  engine.SetAutoMode(true, true);
  g.f.Frames(2);
  ASSERT_TRUE(engine.Modes().autoModeOn);
  ASSERT_TRUE(Probed().empty());
  EXPECT_FALSE(g.Saves().Load(false, "s.dat"));
  EXPECT_FALSE(engine.Modes().autoModeOn);
  g.f.Frames(1);
  EXPECT_EQ(Probed(), std::vector<std::string>{"probe"});
}

// Hooks that record the Lua calls and fail those named "bad".
class CHookRecorder final : public IScriptHooks {
 public:
  Result CallTagFilter(CScriptBlock&) override { return {}; }
  Result CallEventFilter(const CScriptBlock&) override { return {}; }
  Result CallLogFilter(const std::string&) override { return {}; }
  Result CallFunction(const std::string& name, const std::map<std::string, std::string>* table) override {
    calls.push_back(name + ":" + (table && table->count("file") ? table->at("file") : "-"));
    Result r;
    if (name == "bad") {
      r.failed = true;
      r.error = "boom";
    }
    return r;
  }
  std::vector<std::string> calls;
};

TEST(SaveGame, SaveAndLoadHooksGetTheFileName) {
  SaveGame g;
  g.Script("[stop]\n");
  CHookRecorder hooks;
  CVelmora& engine = *(g.engine = &g.f.Make(&hooks));
  engine.UseSaveFiles(false);
  ASSERT_FALSE(engine.Start());
  g.f.Frames(1);
  engine.Hooks().onSave = "bad";
  engine.Hooks().onLoad = "loaded";
  g.Saves().Save(false, false, "a.dat");
  g.Saves().Save(false, false, "b.dat");
  EXPECT_EQ(g.CountLogged("[Lua] onSave bad: boom"), 1u);
  EXPECT_TRUE(engine.Hooks().onSave.empty());
  EXPECT_FALSE(g.Saves().Load(false, "b.dat"));
  // The hook name came back with the file, and the hook ran after the load.
  EXPECT_EQ(hooks.calls, (std::vector<std::string>{"bad:a.dat", "loaded:b.dat"}));
}

TEST(SaveGame, NoSaveWritesNoSlot) {
  SaveGame g;
  g.Script("[save file=s.dat]\n[stop]\n");
  CVelmora& engine = *(g.engine = &g.f.Make());
  engine.UseSaveFiles(true);
  ASSERT_FALSE(engine.Start());
  g.f.Frames(1);
  EXPECT_EQ(g.File("s.dat"), "");
  EXPECT_FALSE(g.Logged("セーブファイルを書き込めませんでした"));
}

}  // namespace
}  // namespace velmora
