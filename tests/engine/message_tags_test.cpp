/*
 * Tests for the message tags of the script engine. Each test builds a MessageGame, which writes a
 * solid-cell font in two sizes and a main script with a font setup in front, then calls Start,
 * advances frames or clicks, and inspects the result. The checks look at the current message
 * layer's text, its font stack, the per-layer records (tag log, font stacks, line-breaking tags),
 * the caret's insert queue, engine variables, and the lines the fixture collected. Start must come
 * before any accessor that reads the engine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display/renderer.h"
#include "display/renderer_layer.h"
#include "display/surface_manager.h"
#include "engine/display_bridge.h"
#include "engine/engine_fixture.h"
#include "engine/message_bridge.h"
#include "platform/charset.h"
#include "text/glyph_cache.h"
#include "text/rendered_font_file.h"
#include "text/rft_builder.h"

namespace velmora {
namespace {

using test::EngineFixture;

// Characters of the test font besides ASCII 0x21-0x7E.
constexpr std::string_view kFontChars = "、。「」あいうえおかきくけこ漢字";

// A game whose font "fx" gives every character a solid 16 x 16 cell at size
// 16 (8 x 8 at size 8), so that every position is exact. Every message layer
// starts with fx 16 and ruby 8 (a row of 24) in a 160 x 48 text area.
class MessageGame {
 public:
  // Clears the glyph cache and the RFT3 tables before writing fx_16.rft, fx_8.rft and main.iet, so
  // a game built after another one reads only its own files. The debug level goes straight to the
  // fixture.
  explicit MessageGame(const std::string& script, int debugLevel = 2) : f(debugLevel) {
    ClearGlyphCache();
    ForgetRft3Tables();
    WriteFont(16);
    WriteFont(8);
    // Three header lines come before the script, so the script's first line is main.iet(4) in
    // logged messages. For example, the second [/font] in FontAndItsClosingTagRestoreTheStyle is
    // the script's fourth line, which is main.iet(7).
    f.Write("main.iet",
            "[&linetag allow=0]\n"
            "[fontdefault face=fx rubyface=fx size=16 rubysize=8 width=160 height=48]\n"
            "[fontinit]\n" +
                script);
  }

  // Keeps the started engine in engine. Messages, Text, Chars and Queue dereference it, so they
  // may only be called after Start; before that, engine is nullptr.
  CVelmora& Start() {
    engine = &f.Start();
    return *engine;
  }
  CMessageBridge& Messages() { return engine->Messages(); }
  // Text of the current message layer. It changes when chgmsg switches layers.
  CLinkableTextLayer& Text() { return *Messages().Current().text; }
  // Characters in the current page of the current layer.
  std::int32_t Chars() { return Text().GetCharCount(); }
  // Tags waiting in the caret's insert queue, in tag form such as "[rp]" or "[print
  // data=\"56789\"]". This is where the overflow tests look for the rest of a page that did not
  // fit.
  std::vector<std::string> Queue() const {
    std::vector<std::string> names;
    for (const CScriptBlock& b : engine->Caret().insertQueue) names.push_back(b.TagForm());
    return names;
  }
  // Clicks at (1, 1), then runs two frames so the click is taken and the script can go on before
  // the test checks the state.
  void Click() {
    f.Input().Click(1, 1);
    f.Frames(2);
  }

  EngineFixture f;
  CVelmora* engine = nullptr;

 private:
  // Builds an RFT3 container with a UTF-8 header entry. Every printable ASCII character and every
  // character of kFontChars gets the same all-255 gray PNG of size x size. The result is written
  // as fx_<size>.rft, the face fx named by the fontdefault header.
  void WriteFont(int size) {
    test::RftContents contents{"rft3", 3, {{0, "[FONT]\nCHARSET=UTF-8\n"}}};
    const std::string cell = test::GrayPng(
        size, size, std::vector<std::uint8_t>(static_cast<std::size_t>(size * size), 255));
    for (unsigned c = 0x21; c <= 0x7E; ++c) contents.entries[RftEntryIndex(3, c)] = cell;
    // Steps through kFontChars by whole UTF-8 characters with NextChar. Each character's entry is
    // keyed by its first UTF-16 unit.
    for (std::size_t pos = 0; pos < kFontChars.size();
         pos = NextChar(kCharsetUtf8, kFontChars, pos)) {
      contents.entries[RftEntryIndex(3, FirstUtf16Unit(kFontChars.substr(pos)))] = cell;
    }
    f.Write("fx_" + std::to_string(size) + ".rft", test::BuildRft(contents));
  }
};

// "ab" and "あい" are two characters each, which gives the count of 4. [rt] breaks the line, which
// gives two lines. The first line is 2 x 16 = 32 wide. The trailing "@" leaves a click wait. The
// log of layer "" holds the header's fontinit, but not linetag or fontdefault.
TEST(MessageTags, TextGoesToTheCurrentLayerAndIsRecorded) {
  MessageGame g("ab\n[rt]\nあい\n@\n");
  g.Start();
  g.f.Frames(1);
  CLinkableTextLayer& text = g.Text();
  EXPECT_EQ(text.GetCharCount(), 4);
  ASSERT_EQ(text.GetLines().size(), 2u);
  EXPECT_FLOAT_EQ(text.GetLines()[0]->GetWidth(), 32);
  EXPECT_EQ(g.engine->GetStatus(), kStatusClickWait);
  std::vector<std::string> log;
  for (const CScriptBlock& b : g.Messages().GetRecords().tagLog.at("")) log.push_back(b.ListForm());
  EXPECT_EQ(log, (std::vector<std::string>{"fontinit", "print,data,ab", "rt", "print,data,あい"}));
}

// size=32 pushes a font that the first [/font] pops, so the stack is back to its one base entry at
// size 16. The second [/font] finds nothing to close: it logs the error and the engine halts.
TEST(MessageTags, FontAndItsClosingTagRestoreTheStyle) {
  MessageGame g(
      "[font size=32]\n"
      "[var name=f.a data=1]\n"
      "[/font]\n"
      "[/font]\n");
  CVelmora& engine = g.Start();
  g.f.Frames(1);
  CMessageBridge::MessageLayer& layer = g.Messages().Current();
  EXPECT_EQ(layer.text->GetProperty().size, 16);
  EXPECT_EQ(layer.fontStack.size(), 1u);
  EXPECT_EQ(layer.fontStack.back(), layer.text->GetProperty());
  EXPECT_EQ(g.f.Lines(),
            std::vector<std::string>{"main.iet(7): [/font] 対になるfontタグが見つかりません。"});
  EXPECT_EQ(engine.GetStatus(), kStatusHalted);
}

// Only the size=8 font grows the stack, to two entries. Both stack=0 tags merge color and style
// into that top entry, while the base entry keeps size 16.
TEST(MessageTags, FontStackZeroChangesTheTopInsteadOfGrowing) {
  MessageGame g(
      "[font size=8]\n"
      "[font color=0xFF0000 stack=0]\n"
      "[font style=\"bold,outline_shadow\" stack=0]\n");
  g.Start();
  g.f.Frames(1);
  CMessageBridge::MessageLayer& layer = g.Messages().Current();
  ASSERT_EQ(layer.fontStack.size(), 2u);
  const CTextProperty& now = layer.text->GetProperty();
  EXPECT_EQ(now.size, 8);
  EXPECT_EQ(now.color, 0xFF0000u);
  EXPECT_EQ(now.style, 0x0Eu);
  EXPECT_EQ(layer.fontStack.back(), now);
  EXPECT_EQ(layer.fontStack.front().size, 16);
}

// After two pushes, fontinit returns the stack to one entry. It takes size and color from the
// newest fontdefault, while face fx is kept from the header's default.
TEST(MessageTags, FontInitTakesTheDefaultAndEmptiesTheStack) {
  MessageGame g(
      "[font size=8]\n[font size=20]\n"
      "[fontdefault size=12 color=0x00FF00]\n"
      "[fontinit]\n");
  g.Start();
  g.f.Frames(1);
  CMessageBridge::MessageLayer& layer = g.Messages().Current();
  ASSERT_EQ(layer.fontStack.size(), 1u);
  EXPECT_EQ(layer.text->GetProperty().size, 12);
  EXPECT_EQ(layer.text->GetProperty().color, 0x00FF00u);
  EXPECT_EQ(layer.text->GetProperty().face, "fx");
}

// The page starts at [rp], and the stack then holds the base font and the font pushed before it.
// So allfont=1 on layer "" lists those two font entries before the print tag, giving three
// entries. spacetop shows as a float, and the commas inside the style list are escaped with
// backslashes.
TEST(MessageTags, AllfontListsTheFontStackOfThePageThenItsTags) {
  MessageGame g(
      "[font left=10 top=20 alpha=128 xscale=150 spacetop=0.3 color=0xFF8000 "
      "style=\"bold,outline_shadow\" align=center layermode=add rubyface=r]\n"
      "[rp]\n"
      "Hi\n"
      "[var name=f.t system=get_message_tags allfont=1 id=\"\"]\n"
      "[var name=f.u system=get_message_tags]\n"
      "[var name=f.none system=get_message_tags id=nothing]\n");
  CVelmora& engine = g.Start();
  g.f.Frames(1);
  CVelmoraVariables& v = engine.Variables();
  ASSERT_EQ(v.GetInt("f.t.size"), 3);
  EXPECT_EQ(v.GetText("f.t.0"),
            "font,left,0,top,0,width,160,height,48,entirealpha,255,entireanchorx,0,"
            "entireanchory,0,entirerotate,0,alpha,255,rotate,0,size,16,rubysize,8,spacetop,0,"
            "spacemiddle,0,spacebottom,0,kerning,0,rubykerning,0,entirexscale,100,"
            "entireyscale,100,xscale,100,yscale,100,color,0xFFFFFF,shadowcolor,0x0,"
            "outlinecolor,0x0,face,fx,rubyface,fx,anchorcenter,1,visible,1,vertical,0,hung,1,"
            "layermode,normal,align,left,style,");
  EXPECT_EQ(v.GetText("f.t.1"),
            "font,left,10,top,20,width,160,height,48,entirealpha,255,entireanchorx,0,"
            "entireanchory,0,entirerotate,0,alpha,128,rotate,0,size,16,rubysize,8,"
            "spacetop,0.300000012,spacemiddle,0,spacebottom,0,kerning,0,rubykerning,0,"
            "entirexscale,100,entireyscale,100,xscale,150,yscale,100,color,0xFF8000,"
            "shadowcolor,0x0,outlinecolor,0x0,face,fx,rubyface,r,anchorcenter,1,visible,1,"
            "vertical,0,hung,1,layermode,add,align,center,style,shadow\\,outline\\,bold");
  EXPECT_EQ(v.GetText("f.t.2"), "print,data,Hi");
  // Without allfont only the tags; a layer without a record stores nothing.
  EXPECT_EQ(v.GetInt("f.u.size"), 1);
  EXPECT_EQ(v.GetText("f.u.0"), "print,data,Hi");
  EXPECT_EQ(v.Find("f.none.size"), nullptr);
}

// The recorded stack for "" has three entries: the base and the two pushes kept across [rp]. It is
// written with a count limit of 25, read back into Shift-JIS properties, and compared only as
// CTextProperty.
TEST(MessageTags, RecordedFontStacksSurviveTheSaveForm) {
  MessageGame g("[font size=20 face=other color=0x123456]\n[font alpha=100 rotate=12.5]\n[rp]\n");
  g.Start();
  g.f.Frames(1);
  const std::vector<CFontProperty>& stack = g.Messages().GetRecords().fontStacks.at("");
  ASSERT_EQ(stack.size(), 3u);
  CSerializer out;
  out.WriteCount(stack.size(), 25);
  for (const CFontProperty& p : stack) out.WriteObject(p);
  CSerializer in;
  ASSERT_TRUE(in.Attach(CSerializer::kTrailingDirectory, out.Finish()));
  ASSERT_EQ(in.ReadCount(25), stack.size());
  for (const CFontProperty& p : stack) {
    CFontProperty back(kCharsetShiftJis);
    ASSERT_TRUE(in.ReadObject(back));
    EXPECT_EQ(static_cast<const CTextProperty&>(back), static_cast<const CTextProperty&>(p));
  }
}

// With width 160 and size 16, ten characters fit a line. A row is 16 + 8 = 24 and the height is
// 48, so two rows fit. Twenty of the 25 characters stand, and "56789" waits behind an [rp].
TEST(MessageTags, OverflowShowsThePageWaitsAndGoesOnWithTheRest) {
  // Ten characters fit a line, two lines a page.
  MessageGame g("0123456789987654321056789\n[var name=f.after data=1]\n");
  CVelmora& engine = g.Start();
  // Cleared first, so the 1 checked below can only come from this overflow.
  engine.Variables().SetInt("s.overflowed", 0);
  g.f.Frames(1);
  EXPECT_EQ(g.Chars(), 20);
  EXPECT_EQ(engine.GetStatus(), kStatusClickWait);
  EXPECT_EQ(engine.Variables().GetInt("s.overflowed"), 1);
  EXPECT_EQ(g.f.Lines(),
            std::vector<std::string>{"main.iet(4): [print data=\"0123456789987654321056789\"] "
                                     "メッセージレイヤーがあふれました。(56789)"});
  EXPECT_EQ(g.Queue(), (std::vector<std::string>{"[rp]", "[print data=\"56789\"]"}));
  // Only what stands on the page is recorded for it.
  EXPECT_EQ(g.Messages().GetRecords().tagLog.at("").back().Param("data"), "01234567899876543210");
  // The overflow waits like a click wait, so the tag after the text has not run yet.
  EXPECT_EQ(engine.Variables().Find("f.after"), nullptr);
  g.Click();
  EXPECT_EQ(g.Chars(), 5);
  EXPECT_EQ(engine.Variables().GetInt("f.after"), 1);
  std::vector<std::string> log;
  for (const CScriptBlock& b : g.Messages().GetRecords().tagLog.at("")) log.push_back(b.ListForm());
  EXPECT_EQ(log, std::vector<std::string>{"print,data,56789"});
}

// width=100 leaves room for six 16-pixel characters. The run abcdefghijklmn needs 14 x 16 = 224
// pixels, so it can never fit one line and is dropped. There is only a warning: no overflow flag
// and nothing queued, while "ab", "xyあ" and "z" are written.
TEST(MessageTags, TextWiderThanALineIsDroppedWithAWarning) {
  MessageGame g("ab\n[font width=100]\nxyあabcdefghijklmn\nz\n@\n");
  CVelmora& engine = g.Start();
  engine.Variables().SetInt("s.overflowed", 0);
  g.f.Frames(1);
  EXPECT_EQ(g.Chars(), 6);  // ab, xyあ and z
  EXPECT_EQ(engine.GetStatus(), kStatusClickWait);
  EXPECT_TRUE(g.Queue().empty());
  EXPECT_EQ(engine.Variables().GetInt("s.overflowed"), 0);
  EXPECT_EQ(g.f.Lines(),
            std::vector<std::string>{
                "main.iet(6): [print data=\"xyあabcdefghijklmn\"] "
                "このシナリオブロックは単体で一行に収まらないため無視されます。(abcdefghijklmn)"});
  // Recorded whole: replayed, it writes the same part and drops the same rest.
  std::vector<std::string> log;
  for (const CScriptBlock& b : g.Messages().GetRecords().tagLog.at("")) log.push_back(b.ListForm());
  EXPECT_EQ(log, (std::vector<std::string>{"fontinit", "print,data,ab", "font,width,100",
                                           "print,data,xyあabcdefghijklmn", "print,data,z"}));
}

// height=10 is less than one 24-pixel row, so "qr" can never be placed. Each case overflows right
// after the "ab" page and then keeps the same queue forever.
TEST(MessageTags, BlockTallerThanThePageGetsAnEmptyPagePerClickOrSkippingFrame) {
  struct Case {
    const char* name;
    const char* script;  // the unplaceable text from line 6 on
    std::string overflow;
    std::vector<std::string> queue;   // after the "@" in front ran
    std::vector<std::string> record;  // of each empty page
  };
  const Case cases[] = {
      {"print",
       "ab\n[font height=10]\nqr\n[var name=f.after data=1]\n",
       "main.iet(6): [print data=\"qr\"] メッセージレイヤーがあふれました。(qr)",
       {"[rp]", "[print data=\"qr\"]"},
       {"print,data,"}},
      {"ruby",
       "ab\n[font height=10]\n[ruby text=x]\nqr\n[/ruby]\n[var name=f.after data=1]\n",
       "main.iet(8): [/ruby] メッセージレイヤーがあふれました。(qr)",
       {"[rp]", "[/ruby]"},
       {"ruby,text,x", "print,data,qr"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageGame g(c.script);
    CVelmora& engine = g.Start();
    // Reset before each check, so every 1 seen comes from the page just shown.
    engine.Variables().SetInt("s.overflowed", 0);
    g.f.Frames(1);
    EXPECT_EQ(g.Chars(), 2);
    EXPECT_EQ(engine.Variables().GetInt("s.overflowed"), 1);
    EXPECT_EQ(g.Queue(), c.queue);
    // Each click shows an empty page that overflows again and queues the same tags. With the first
    // overflow, that makes four logged lines.
    for (int click = 0; click < 3; ++click) {
      engine.Variables().SetInt("s.overflowed", 0);
      g.Click();
      EXPECT_EQ(engine.GetStatus(), kStatusClickWait);
      EXPECT_EQ(g.Chars(), 0);
      EXPECT_EQ(engine.Variables().GetInt("s.overflowed"), 1);
      EXPECT_EQ(g.Queue(), c.queue);
    }
    std::vector<std::string> record;
    for (const CScriptBlock& b : g.Messages().GetRecords().tagLog.at(""))
      record.push_back(b.ListForm());
    EXPECT_EQ(record, c.record);
    EXPECT_EQ(g.f.Lines(), std::vector<std::string>(4, c.overflow));
    EXPECT_EQ(engine.Variables().Find("f.after"), nullptr);
    // Skipping: one empty page each frame, and the frame still ends.
    engine.SetCommandSkip(true, true);
    engine.Modes().skipUnread = true;
    g.f.Frames(5);
    EXPECT_EQ(g.f.Lines().size(), 9u);
    EXPECT_EQ(g.f.Lines().back(), c.overflow);
    EXPECT_EQ(engine.Variables().Find("f.after"), nullptr);
  }
}

// The ruby "abc" sits over the base "あい" as one block. The second [/ruby] logs an error at
// main.iet(8), and a ruby opened inside the open [ruby text=x] logs one at main.iet(10). Neither
// failed tag is recorded.
TEST(MessageTags, RubyMakesOneBlockOverItsBase) {
  MessageGame g("[ruby text=abc]\nあ\nい\n[/ruby]\n[/ruby]\n[ruby text=x]\n[ruby text=y]\n");
  g.Start();
  g.f.Frames(1);
  const auto& blocks = g.Text().GetLines()[0]->GetBlocks();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0]->Base().size(), 2u);
  EXPECT_EQ(blocks[0]->Ruby().size(), 3u);
  EXPECT_EQ(g.f.Lines(), (std::vector<std::string>{
                             "main.iet(8): [/ruby] 対になるrubyタグが見つかりません。",
                             "main.iet(10): [ruby text=\"y\"] rubyタグは二重にできません。"}));
  std::vector<std::string> log;
  for (const CScriptBlock& b : g.Messages().GetRecords().tagLog.at("")) log.push_back(b.ListForm());
  EXPECT_EQ(log, (std::vector<std::string>{"fontinit", "ruby,text,abc", "print,data,あ",
                                           "print,data,い", "/ruby", "ruby,text,x"}));
}

// Nineteen characters leave one place on the 20-place page, too few for "xy", so the ruby
// overflows. It stays open, with [/ruby] queued after the [rp]. The click completes it on the next
// page. The count of 5 there includes the two ruby characters.
TEST(MessageTags, RubyThatOverflowsIsWrittenAgainOnTheNextPage) {
  MessageGame g("0123456789012345678\n[ruby text=ab]\nxy\n[/ruby]\nz\n");
  CVelmora& engine = g.Start();
  g.f.Frames(1);
  EXPECT_EQ(g.Chars(), 19);
  EXPECT_EQ(g.Queue(), (std::vector<std::string>{"[rp]", "[/ruby]"}));
  EXPECT_TRUE(g.Messages().Ruby().on);
  EXPECT_EQ(engine.Variables().GetInt("s.overflowed"), 1);
  g.Click();
  EXPECT_FALSE(g.Messages().Ruby().on);
  EXPECT_EQ(g.Chars(), 5);  // xy with ab, then z
  std::vector<std::string> log;
  for (const CScriptBlock& b : g.Messages().GetRecords().tagLog.at("")) log.push_back(b.ListForm());
  EXPECT_EQ(log,
            (std::vector<std::string>{"ruby,text,ab", "print,data,xy", "/ruby", "print,data,z"}));
}

// After [rp], the prohibit and indent tags given before it are kept in kinsoku and indent. Those
// given on the new page sit in pendingKinsoku and pendingIndent, with wordparts taking the indent
// slot. Only "い" is forbidden at a line start now.
TEST(MessageTags, PageEndKeepsLineBreakingRecordsAndRestartsThePage) {
  MessageGame g(
      "[prohibit head=あ]\n[indent pair=「」]\nab\n[rp]\n"
      "[prohibit head=い]\n[wordparts parts=ab]\ncd\n");
  g.Start();
  g.f.Frames(1);
  // The records are keyed by layer name, here "".
  CMessageBridge::Records& r = g.Messages().GetRecords();
  EXPECT_EQ(r.kinsoku.at("").Param("head"), "あ");
  EXPECT_EQ(r.pendingKinsoku.at("").Param("head"), "い");
  EXPECT_EQ(r.indent.at("").Name(), "indent");
  EXPECT_EQ(r.pendingIndent.at("").Name(), "wordparts");
  std::vector<std::string> log;
  for (const CScriptBlock& b : r.tagLog.at("")) log.push_back(b.ListForm());
  EXPECT_EQ(log,
            (std::vector<std::string>{"prohibit,head,い", "wordparts,parts,ab", "print,data,cd"}));
  EXPECT_TRUE(g.Text().GetLineStartForbidden().count("い"));
  EXPECT_FALSE(g.Text().GetLineStartForbidden().count("あ"));
}

// The alpha diff of -255 is stored as -1, and the entirexscale diff of 50 as 0.5 with entire set.
// msec gives the time, and randomdelay sets randomOrder. With a 30 ms delay per character, the
// third "abc" character starts 60 ms after the first.
TEST(MessageTags, ScetweenDefinitionsTypeTheText) {
  MessageGame g(
      "[scetween mode=add type=in param=alpha diff=-255 delay=30 time=200]\n"
      "[scetween mode=add type=out param=entirexscale diff=50 msec=100 ease=easein_quad "
      "randomdelay=1]\n"
      "[scetween mode=add type=hide param=size diff=5]\n"
      "abc\n[wait scenario=1]\n[var name=f.typed data=1]\n");
  CVelmora& engine = g.Start();
  g.f.Frames(1);
  const CMessageBridge::TweenLists& lists = g.Messages().Current().tweens;
  ASSERT_EQ(lists.in.size(), 1u);
  EXPECT_EQ(lists.in[0].property, kTextTweenAlpha);
  EXPECT_FALSE(lists.in[0].entire);
  EXPECT_FLOAT_EQ(lists.in[0].diff, -1.0f);
  EXPECT_EQ(lists.in[0].delay, 30);
  EXPECT_EQ(lists.in[0].time, 200);
  EXPECT_FALSE(lists.in[0].outgoing);
  ASSERT_EQ(lists.out.size(), 1u);
  EXPECT_EQ(lists.out[0].property, kTextTweenXScale);
  EXPECT_TRUE(lists.out[0].entire);
  EXPECT_FLOAT_EQ(lists.out[0].diff, 0.5f);
  EXPECT_EQ(lists.out[0].time, 100);
  EXPECT_EQ(lists.out[0].ease, 1);
  EXPECT_TRUE(lists.out[0].randomOrder);
  EXPECT_TRUE(lists.out[0].outgoing);
  ASSERT_EQ(lists.hide.size(), 1u);
  EXPECT_EQ(lists.hide[0].property, 6);  // animates nothing
  // The wait holds until the last character (60 ms late) has faded in.
  EXPECT_EQ(engine.GetStatus(), kStatusWaiting);
  const auto& c = g.Text().GetLines()[0]->GetBlocks()[0]->Base()[0];
  // At about 100 ms the first character is halfway through its 200 ms fade, so its alpha is near
  // 0.5.
  g.f.Frames(6);  // about 100 ms
  EXPECT_GT(c->GetAlpha(), 0.3f);
  EXPECT_LT(c->GetAlpha(), 0.7f);
  EXPECT_EQ(engine.Variables().Find("f.typed"), nullptr);
  // Eighteen frames in all is about 300 ms, past the 260 ms that the last character needs, so the
  // wait has ended.
  g.f.Frames(12);
  EXPECT_NE(engine.Variables().Find("f.typed"), nullptr);
  EXPECT_FLOAT_EQ(c->GetAlpha(), 1.0f);
}

// Each character starts 100 ms after the one before and fades in over 1000 ms. So after five
// frames the sixth character, 500 ms late, has not begun.
TEST(MessageTags, FirstClickCompletesTheTypingAndTheSecondGoesOn) {
  MessageGame g(
      "[scetween mode=add type=in param=alpha diff=-255 delay=100 time=1000]\n"
      "[scetween mode=add type=in param=top diff=20 time=1000]\nabcdef\n@\n[var name=f.on "
      "data=1]\n");
  CVelmora& engine = g.Start();
  // Starts at 0 so the 1 checked after the click shows that the click completed the typing.
  engine.Variables().SetInt("s.clickskip", 0);
  g.f.Frames(5);
  const CTextLayer::CharPtr first = g.Text().GetLines()[0]->GetBlocks()[0]->Base()[0];
  const CTextLayer::CharPtr last = g.Text().GetLines()[0]->GetBlocks()[0]->Base()[5];
  EXPECT_LT(first->GetAlpha(), 1.0f);
  EXPECT_FLOAT_EQ(last->GetAlpha(), 0.0f);
  // The first click only completes the typing. The "@" wait stays, so the status is still a click
  // wait.
  g.Click();
  EXPECT_EQ(engine.GetStatus(), kStatusClickWait);
  EXPECT_EQ(engine.Variables().GetInt("s.clickskip"), 1);
  g.f.Frames(1);
  // Laid out again: every character full and in its place.
  EXPECT_TRUE(g.Text().InTweensDone());
  EXPECT_FLOAT_EQ(first->GetAlpha(), 1.0f);
  EXPECT_FLOAT_EQ(last->GetAlpha(), 1.0f);
  // The top tween is completed too, so every character stands on the same top.
  EXPECT_FLOAT_EQ(last->GetTop(), first->GetTop());
  EXPECT_EQ(engine.Variables().Find("f.on"), nullptr);
  // The second click ends the "@" wait, and the variable tag after it runs.
  g.Click();
  EXPECT_NE(engine.Variables().Find("f.on"), nullptr);
}

// The typing cases wait with scenario=1 for a 200 ms fade-in. The clearing case waits with
// scenario=2 for the 200 ms fade-out that [rp] starts. In each case, 6 frames is about 100 ms,
// still waiting, and 16 frames is about 267 ms, done.
TEST(MessageTags, WaitScenarioWaitsForTheTypingOrThePageClearing) {
  struct Case {
    const char* name;
    const char* script;
    bool skipping;
  };
  const Case cases[] = {
      {"typing",
       "[scetween mode=add type=in param=alpha diff=-255 time=200]\nab\n[wait scenario=1]\n",
       false},
      // The typing runs even while skipping.
      {"typing, skipping",
       "[scetween mode=add type=in param=alpha diff=-255 time=200]\nab\n[wait scenario=1]\n", true},
      {"clearing",
       "[scetween mode=add type=out param=alpha diff=-255 time=200]\nab\n[rp]\n[wait scenario=2]\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageGame g(std::string(c.script) + "[var name=f.done data=1]\n");
    CVelmora& engine = g.Start();
    if (c.skipping) {
      engine.SetCommandSkip(true, true);
      engine.Modes().skipUnread = true;
    }
    g.f.Frames(6);  // about 100 ms
    EXPECT_EQ(engine.GetStatus(), kStatusWaiting);
    EXPECT_EQ(engine.Variables().Find("f.done"), nullptr);
    g.f.Frames(10);
    EXPECT_NE(engine.Variables().Find("f.done"), nullptr);
  }
}

// The link is written by sub.iet, which then returns to main.iet and stops. Clicking the link must
// jump to *chosen in sub.iet, not in main.iet.
TEST(MessageTags, LinkJumpsIntoTheScriptThatWroteIt) {
  MessageGame g("[call file=sub.iet]\n[stop]\n*chosen\n[var name=f.main data=1]\n");
  g.f.Write("sub.iet",
            "[&linetag allow=0]\n[link label=chosen]\nab\n[/link]\n[return]\n*chosen\n[var "
            "name=f.sub data=1]\n");
  CVelmora& engine = g.Start();
  g.f.Frames(1);
  EXPECT_EQ(engine.GetStatus(), kStatusStopped);
  const auto& links = g.Text().GetLinks();
  ASSERT_EQ(links.size(), 1u);
  ASSERT_EQ(links[0]->GetChars().size(), 2u);
  // Calls the click handler of the first linked character's highlight directly, in place of an
  // input click.
  links[0]->GetChars()[0]->GetHighlight()->GetEventHandler(kEventClick)();
  g.f.Frames(1);
  EXPECT_EQ(engine.Variables().GetInt("f.sub"), 1);
  EXPECT_EQ(engine.Variables().Find("f.main"), nullptr);
  // The page record names the script too, for a load that replays it from main.iet.
  const std::vector<CScriptBlock>& record = g.Messages().GetRecords().tagLog.at("");
  auto link = std::find_if(record.begin(), record.end(),
                           [](const CScriptBlock& b) { return b.Name() == "link"; });
  ASSERT_NE(link, record.end());
  EXPECT_EQ(link->Param("file"), "sub.iet");
}

// mode=init type=show empties the show list of the current layer, while the backlog_up_in list
// keeps its one entry.
TEST(MessageTags, ScetweenInitEmptiesAList) {
  MessageGame g(
      "[scetween mode=add type=show param=top diff=10 time=100]\n"
      "[scetween mode=add type=backlog_up_in param=left diff=10 time=100]\n"
      "[scetween mode=init type=show]\n[scetween mode=add type=nothing param=top]\n");
  g.Start();
  g.f.Frames(1);
  EXPECT_TRUE(g.Messages().Current().tweens.show.empty());
  EXPECT_EQ(g.Messages().BacklogTweens().upIn.size(), 1u);
}

// Skipping completes the fade at once. Both "@" waits pass within three frames, and "abc" and "de"
// share the page because no [rp] clears it: 3 + 2 = 5 characters.
TEST(MessageTags, SkippingShowsTheTextAtOnce) {
  MessageGame g(
      "[scetween mode=add type=in param=alpha diff=-255 delay=30 time=200]\nabc\n@\nde\n@\n");
  CVelmora& engine = g.Start();
  engine.SetCommandSkip(true, true);
  engine.Modes().skipUnread = true;
  g.f.Frames(3);  // a click wait ends in the frame after it began
  EXPECT_TRUE(g.Text().InTweensDone());
  EXPECT_FLOAT_EQ(g.Text().GetLines()[0]->GetBlocks()[0]->Base()[0]->GetAlpha(), 1.0f);
  EXPECT_EQ(g.Chars(), 5);
}

// A hidden 4 x 4 picture layer on the stage, for the click-wait glyphs.
std::shared_ptr<CVelmoraLayer> MakeIcon(CDisplayBridge& display, const std::string& name) {
  // Builds a 4 x 4 alpha surface on the stage renderer, wraps it as an image layer, hides it, and
  // hangs it under the root by name. A glyph tag's layer and rplayer names can then find it.
  std::shared_ptr<IGraphicsRenderer> renderer = display.Stage().Renderer();
  std::shared_ptr<ISurface> surface = renderer->CreateSurface();
  EXPECT_FALSE(surface->Create(4, 4, kFormatAlpha, 0));
  std::shared_ptr<ILayer> picture = renderer->CreateLayer();
  picture->SetSurface(surface);
  auto layer = CVelmoraLayer::MakeImage(renderer, display.Stage().ImageCache(), picture);
  // Hidden at first, so any later visibility comes from the glyph handling.
  layer->SetVisible(false);
  display.Root()->SetChild(name, layer);
  return layer;
}

// The first "@" is followed by [rp], so the page glyph "page" is shown at its place. The "@" after
// "cd" uses homing=1, so "icon" leaves the tree and rides on the last text block at offset (3, 4).
TEST(MessageTags, ClickWaitGlyphStandsOrFollowsTheText) {
  MessageGame g(
      "[glyph layer=icon left=3 top=4 rplayer=page]\nab\n@\n[rp]\n"
      "[glyph layer=icon left=3 top=4 homing=1]\ncd\n@\nef\n@\n");
  CVelmora& engine = g.Start();
  CDisplayBridge& display = engine.Display();
  auto icon = MakeIcon(display, "icon");
  auto page = MakeIcon(display, "page");
  display.Root()->Flip();
  g.f.Frames(2);
  // The next tag is rp: the page-wait glyph, where it stands.
  EXPECT_TRUE(page->GetVisible());
  EXPECT_FALSE(icon->GetVisible());
  g.Click();
  EXPECT_FALSE(page->GetVisible());
  g.f.Frames(1);
  // Homing: off the tree, after the text at the offset.
  EXPECT_TRUE(icon->GetVisible());
  EXPECT_EQ(display.Root()->Find("icon"), nullptr);
  EXPECT_TRUE(display.Root()->GetForeChildren().find("icon") ==
              display.Root()->GetForeChildren().end());
  const CTextLayer::BlockPtr block = g.Text().GetLines()[0]->GetBlocks().back();
  EXPECT_EQ(block->GetGlyph(), icon);
  EXPECT_FLOAT_EQ(icon->GetLeft(), 3);
  EXPECT_FLOAT_EQ(icon->GetTop(), 4);
  // The click ends that wait. The icon goes back under the root, hidden, and the block drops it.
  // The "@" after "ef" then waits again.
  g.Click();
  EXPECT_FALSE(icon->GetVisible());
  EXPECT_EQ(display.Root()->Find("icon"), icon);
  EXPECT_EQ(block->GetGlyph(), nullptr);
  EXPECT_EQ(engine.GetStatus(), kStatusClickWait);
}

// Overflow puts [rp] first in the queue, so the overflow wait shows the page glyph rather than the
// click glyph.
TEST(MessageTags, AnOverflowWaitsWithThePageWaitGlyph) {
  // The rp of the page break stands first in the queue when its "@" waits.
  MessageGame g("[glyph layer=icon rplayer=page]\n0123456789987654321056789\n");
  CVelmora& engine = g.Start();
  auto icon = MakeIcon(engine.Display(), "icon");
  auto page = MakeIcon(engine.Display(), "page");
  engine.Display().Root()->Flip();
  g.f.Frames(2);
  EXPECT_EQ(engine.GetStatus(), kStatusClickWait);
  EXPECT_TRUE(page->GetVisible());
  EXPECT_FALSE(icon->GetVisible());
  g.Click();
  EXPECT_FALSE(page->GetVisible());
}

// No layer named "missing" exists, so the tag logs an error at main.iet(4) and leaves no click
// glyph set.
TEST(MessageTags, GlyphNamesExistingLayers) {
  MessageGame g("[glyph layer=missing]\n");
  g.Start();
  g.f.Frames(1);
  EXPECT_EQ(g.f.Lines(),
            std::vector<std::string>{
                "main.iet(4): [glyph layer=\"missing\"] 指定されたレイヤーが見つかりません。"});
  EXPECT_FALSE(g.Messages().Current().glyph.clickSet);
}

// Trace: "a" goes to "". The first chgmsg pushes "" and switches to name. chgmsg stack=0 switches
// to an issued name "1" without pushing name. The first /chgmsg pops back to "". The second
// /chgmsg finds an empty stack and logs the error at main.iet(11). The last chgmsg pushes "" again
// and switches to name.
TEST(MessageTags, ChgmsgSwitchesStacksAndPlacesLayers) {
  MessageGame g(
      "a\n[chgmsg id=name layered=1]\nb\n[chgmsg stack=0]\nc\n[/chgmsg]\n"
      "[var name=f.mid data=$s.current_message_layer]\n[/chgmsg]\n"
      "[chgmsg id=name layered=0]\n",
      3);
  CVelmora& engine = g.Start();
  g.f.Frames(1);
  CMessageBridge& m = g.Messages();
  // stack=0 kept "name" off the stack: the first /chgmsg went back to "".
  EXPECT_EQ(engine.Variables().GetText("f.mid"), "");
  ASSERT_EQ(m.Layers().size(), 3u);
  EXPECT_EQ(m.Layers().at("").text->GetCharCount(), 1);
  EXPECT_EQ(m.Layers().at("name").text->GetCharCount(), 1);
  EXPECT_EQ(m.Layers().at("1").text->GetCharCount(), 1);  // an issued name
  // A new layer starts with the default style.
  EXPECT_EQ(m.Layers().at("1").text->GetProperty().face, "fx");
  EXPECT_EQ(m.GetRecords().fontStacks.at("1").size(), 1u);
  std::vector<std::string> changes, errors;
  // Picks out the layer-change lines and the missing-pair errors from the collected output, which
  // debug level 3 fills.
  for (const std::string& line : g.f.Lines()) {
    if (line.find("変更されました") != std::string::npos) changes.push_back(line);
    if (line.find("見つかりません") != std::string::npos) errors.push_back(line);
  }
  EXPECT_EQ(changes, (std::vector<std::string>{"メッセージレイヤーが name に変更されました。",
                                               "メッセージレイヤーが 1 に変更されました。",
                                               "メッセージレイヤーが  に変更されました。",
                                               "メッセージレイヤーが name に変更されました。"}));
  EXPECT_EQ(errors, std::vector<std::string>{
                        "main.iet(11): [/chgmsg] "
                        "対になるchgmsgタグが見つかりません。現在のメッセージレイヤーは  です。"});
  // layered=0 took it out of the tree again; the stage draws it itself.
  EXPECT_EQ(engine.Display().Root()->Find("name"), nullptr);
  EXPECT_EQ(m.CurrentName(), "name");
  EXPECT_EQ(m.LayerStack(), std::deque<std::string>{""});
  EXPECT_EQ(engine.Variables().GetText("s.current_message_layer"), "name");
}

// layered=1 hangs the message layer under the root and in the fore children. Its wrapper holds the
// text layer as its fore page and has no back page.
TEST(MessageTags, LayeredMessageLayerStandsInTheTreeOnBothPages) {
  MessageGame g("[chgmsg id=win layered=1]\nab\n");
  CVelmora& engine = g.Start();
  g.f.Frames(1);
  auto layer = engine.Display().Root()->Find("win");
  ASSERT_NE(layer, nullptr);
  EXPECT_NE(engine.Display().Root()->GetForeChildren().find("win"),
            engine.Display().Root()->GetForeChildren().end());
  // The wrapper's page is the text layer itself.
  auto* wrapper = dynamic_cast<CVelmoraLayer*>(layer.get());
  ASSERT_NE(wrapper, nullptr);
  EXPECT_EQ(wrapper->GetForeHolder(), g.Messages().Current().text);
  EXPECT_TRUE(wrapper->GetNoBackPage());
}

// The later [chgmsg id=win] without layered keeps win in the tree with the left of 5 set by
// lyprop, and its layer tag record stays. layered=0, after the click, takes win out of the tree
// and removes that record.
TEST(MessageTags, LayeredAbsentKeepsThePlaceAndZeroDropsTheLayerRecords) {
  MessageGame g(
      "[chgmsg id=win layered=1]\n[lyprop id=win left=5]\n[chgmsg id=other]\n[chgmsg id=win]\n@\n"
      "[chgmsg id=win layered=0]\n@\n");
  CVelmora& engine = g.Start();
  g.f.Frames(1);
  CDisplayBridge& display = engine.Display();
  ASSERT_NE(display.Root()->Find("win"), nullptr);
  EXPECT_FLOAT_EQ(display.Root()->Find("win")->GetLeft(), 5);
  EXPECT_EQ(display.LayerTagLog().count("win"), 1u);
  // A new layer without layered stands outside the tree.
  EXPECT_EQ(display.Root()->Find("other"), nullptr);
  g.Click();
  EXPECT_EQ(display.Root()->Find("win"), nullptr);
  EXPECT_EQ(display.LayerTagLog().count("win"), 0u);
  EXPECT_EQ(g.Messages().CurrentName(), "win");
}

// ~win addresses the message layer win, and the bare ~ addresses the layer named "", even though
// win is current. After 70 frames, about 1167 ms, both 1000 ms tweens have finished without any
// logged line.
TEST(MessageTags, TildeIdsReachMessageLayers) {
  MessageGame g(
      "[chgmsg id=win]\n"
      "[lytween id=~win param=left from=0 to=100 time=1000]\n"
      "[lytween id=~ param=alpha from=0 to=255 time=1000]\n");
  CVelmora& engine = g.Start();
  g.f.Frames(1);
  CMessageBridge& m = g.Messages();
  EXPECT_EQ(engine.Display().FindMessageLayer("win"), m.Layers().at("win").text);
  EXPECT_EQ(engine.Display().FindMessageLayer("nothing"), nullptr);
  EXPECT_EQ(m.Layers().at("win").tweenKeys.size(), 1u);
  EXPECT_EQ(m.Layers().at("").tweenKeys.size(), 1u);
  g.f.Frames(70);
  EXPECT_FLOAT_EQ(m.Layers().at("win").text->GetLeft(), 100);
  EXPECT_FLOAT_EQ(m.Layers().at("").text->GetAlpha(), 1.0f);
  EXPECT_TRUE(g.f.Lines().empty());
}

// Only "ab" is inside the link. The click jumps to *chosen, and afterwards the link's characters
// have no click handler.
TEST(MessageTags, LinkActionJumpsAndDisablesTheLinks) {
  MessageGame g(
      "[link label=chosen]\nab\n[/link]\ncd\n[stop]\n*chosen\n[var name=f.chosen data=1]\n");
  CVelmora& engine = g.Start();
  g.f.Frames(1);
  const auto& links = g.Text().GetLinks();
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0]->GetChars().size(), 2u);  // "cd" is outside
  EXPECT_EQ(engine.GetStatus(), kStatusStopped);
  links[0]->GetChars()[0]->GetHighlight()->GetEventHandler(kEventClick)();
  g.f.Frames(1);
  EXPECT_EQ(engine.Variables().GetInt("f.chosen"), 1);
  EXPECT_EQ(links[0]->GetChars()[0]->GetHighlight()->GetEventHandler(kEventClick), nullptr);
}

// Reset leaves one layer, "", with an empty stack, no records and no text. The default font size
// is checked as 24, not the 16 or 10 the script set.
TEST(MessageTags, ResetLeavesOnlyAFreshDefaultLayer) {
  MessageGame g("[chgmsg id=x]\nab\n[fontdefault size=10]\n[chgmsg id=y]\n");
  CVelmora& engine = g.Start();
  g.f.Frames(1);
  engine.Reset();
  CMessageBridge& m = g.Messages();
  ASSERT_EQ(m.Layers().size(), 1u);
  EXPECT_EQ(m.CurrentName(), "");
  EXPECT_TRUE(m.LayerStack().empty());
  EXPECT_EQ(m.DefaultFont().size, 24);
  EXPECT_TRUE(m.GetRecords().tagLog.empty());
  EXPECT_EQ(m.Current().text->GetCharCount(), 0);
}

}  // namespace
}  // namespace velmora
