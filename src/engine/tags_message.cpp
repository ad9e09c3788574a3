// The message tags: text output and page ends, text styles and their stack,
// ruby, links, line-breaking rules, the text animation definitions, the
// click-wait glyph and switching message layers; and the var function that
// lists a layer's recorded tags.
#include "display/tween.h"
#include "engine/message_bridge.h"
#include "engine/tags.h"
#include "engine/velmora.h"
#include "host/ini.h"
#include "display/basic_properties.h"
#include "text/kinsoku.h"

namespace velmora {

namespace {

using Placement = CMessageBridge::Placement;
using TweenList = CMessageBridge::TweenList;

constexpr char kTooLarge[] = "このシナリオブロックは単体で一行に収まらないため無視されます。(%s)";
constexpr char kOverflow[] = "メッセージレイヤーがあふれました。(%s)";
constexpr char kLayerChanged[] = "メッセージレイヤーが %s に変更されました。";
constexpr char kLayerNotFound[] = "指定されたレイヤーが見つかりません。";
// The information level of the layer-change notes.
constexpr int kInfoLevel = 3;

CMessageBridge& Messages(CVelmora& engine) { return engine.Messages(); }
CLinkableTextLayer& Text(CVelmora& engine) { return *engine.Messages().Current().text; }

// Present and not "0".
bool Flag(const CScriptBlock& block, const std::string& key) {
  return block.HasParam(key) && block.Param(key) != "0";
}

// The page is full: a click wait, the page end, then `again` on the new
// page, all before the script's next tag.
void QueuePageBreak(CVelmora& engine, const CScriptBlock& block, CScriptBlock again) {
  std::deque<CScriptBlock>& queue = engine.Caret().insertQueue;
  // Each push goes to the front, so the queue ends up as @, rp and then again, ahead of anything
  // queued before.
  queue.push_front(std::move(again));
  queue.push_front(CScriptBlock("rp", {}, block.Line()));
  queue.push_front(CScriptBlock("@", {}, block.Line()));
}

// Logs at level 2 and sets s.overflowed to 1.
void Overflowed(CVelmora& engine, const CScriptBlock& block, const std::string& rest) {
  engine.LogTagError(2, block, kOverflow, rest.c_str());
  engine.Variables().SetInt("s.overflowed", 1);
}

// ---------------------------------------------------------------- text

void TagPrint(CVelmora& engine, CScriptBlock& block, bool) {
  CMessageBridge& messages = Messages(engine);
  const std::string& data = block.Param("data");
  CMessageBridge::RubyCapture& ruby = messages.Ruby();
  // While a ruby block is open, text is only gathered for /ruby to write; nothing reaches the page
  // here.
  if (ruby.on) {
    // The base of the ruby block; a load brings it back through this tag.
    ruby.base += data;
    messages.Record(block);
    return;
  }
  // In a debug skip the text is neither written nor recorded.
  if (engine.Modes().debugSkipTarget != 0) return;
  std::size_t rest = 0;
  // A negative result is a failure, and rest is where the unwritten part starts. With data abcdef
  // and rest 4, the remaining text is ef and the record keeps abcd.
  const int result = Text(engine).AddText(data, &rest);
  if (result >= 0) {
    messages.Record(block);
    return;
  }
  // The clamp keeps substr in range if rest comes back past the end.
  rest = std::min(rest, data.size());
  const std::string remaining = data.substr(rest);
  // Failures other than kTextOverflow are logged as too large and recorded whole.
  if (result != kTextOverflow) {
    // Replayed whole, the tag drops the same rest again.
    engine.LogTagError(2, block, kTooLarge, remaining.c_str());
    messages.Record(block);
    return;
  }
  Overflowed(engine, block, remaining);
  // The remaining text comes back as a print of its own, after the click wait and the page end.
  QueuePageBreak(engine, block, CScriptBlock("print", {{"data", remaining}}, block.Line()));
  // Only what stands on the page is its record (empty when nothing fit).
  CScriptBlock written = block;
  written.SetParam("data", data.substr(0, rest));
  messages.Record(written);
}

void TagNewLine(CVelmora& engine, CScriptBlock& block, bool) {
  Text(engine).NewLine(Flag(block, "omitblankline"));
  Messages(engine).Record(block);
}

void TagPageEnd(CVelmora& engine, CScriptBlock&, bool) {
  CMessageBridge& messages = Messages(engine);
  // The backlog takes the page here once it exists.
  messages.RestartRecords();
  CMessageBridge::MessageLayer& layer = messages.Current();
  // Skipping clears the page at once; otherwise the out animations of the current layer run.
  if (engine.IsSkipping()) {
    layer.text->ClearPageNow();
  } else {
    layer.text->ClearPage(layer.tweens.out);
  }
}

void AnimateScene(CVelmora& engine, CScriptBlock& block, bool in) {
  CMessageBridge::MessageLayer& layer = Messages(engine).Current();
  // Running in-animations stop and the text is laid out again before the show or hide list starts
  // on it.
  layer.text->StopInTweensAndRelayout();
  layer.text->AnimateNewText(in ? layer.tweens.show : layer.tweens.hide, false);
  Messages(engine).Record(block);
}

void TagSceneIn(CVelmora& engine, CScriptBlock& block, bool) { AnimateScene(engine, block, true); }
void TagSceneOut(CVelmora& engine, CScriptBlock& block, bool) { AnimateScene(engine, block, false); }

// ---------------------------------------------------------------- animation definitions

TweenList* DefinitionList(CVelmora& engine, const std::string& type) {
  // in, out, show and hide belong to the current message layer, and the four backlog lists belong
  // to the bridge. Any other type gives null, and scetween then ignores the tag.
  CMessageBridge::TweenLists& own = Messages(engine).Current().tweens;
  CMessageBridge::BacklogTweenLists& backlog = Messages(engine).BacklogTweens();
  if (type == "in") return &own.in;
  if (type == "out") return &own.out;
  if (type == "show") return &own.show;
  if (type == "hide") return &own.hide;
  if (type == "backlog_down_in") return &backlog.downIn;
  if (type == "backlog_down_out") return &backlog.downOut;
  if (type == "backlog_up_in") return &backlog.upIn;
  if (type == "backlog_up_out") return &backlog.upOut;
  return nullptr;
}

// The animated property of a `param` word; "entire..." animates blocks.
void SetTweenProperty(CTextLayer::CTweenInfo& info, const std::string& param) {
  // A name's position is its property number, and 6 animates nothing: alpha gives 2, entirealpha
  // gives 2 with entire set, and an unknown name gives 6.
  static const char* const kNames[] = {"left", "top", "alpha", "xscale", "yscale", "rotate"};
  info.property = 6;  // animates nothing
  info.entire = false;
  for (std::int32_t i = 0; i < 6; ++i) {
    if (param == kNames[i]) {
      info.property = i;
    } else if (param == std::string("entire") + kNames[i]) {
      info.property = i;
      info.entire = true;
    }
  }
}

void TagSceneTween(CVelmora& engine, CScriptBlock& block, bool) {
  const std::string& type = block.Param("type");
  TweenList* list = DefinitionList(engine, type);
  if (!list) return;
  const std::string& mode = block.Param("mode");
  // init empties the list, add appends one definition, and any other mode does nothing.
  if (mode == "init") {
    list->clear();
    return;
  }
  if (mode != "add") return;
  CTextLayer::CTweenInfo info;
  SetTweenProperty(info, block.Param("param"));
  info.diff = static_cast<float>(ParseFloatLenient(block.Param("diff")));
  // Alpha differences are written from 0 to 255 and scale differences in percent, so diff 50 on
  // xscale becomes 0.5 and diff 255 on alpha becomes 1.0.
  if (info.property == kTextTweenAlpha) info.diff /= 255.0f;
  if (info.property == kTextTweenXScale || info.property == kTextTweenYScale) info.diff /= 100.0f;
  info.delay = Atoi32(block.Param("delay"));
  // time is read when present, otherwise msec.
  info.time = Atoi32(block.Param(block.HasParam("time") ? "time" : "msec"));
  info.ease = EaseFromName(block.Param("ease"));
  info.randomOrder = Flag(block, "randomdelay");
  info.yoyo = 0;
  // Marks the definitions of the lists that animate text away.
  info.outgoing = type == "out" || type == "hide" || type == "backlog_down_out" ||
                  type == "backlog_up_out";
  list->push_back(info);
}

// ---------------------------------------------------------------- styles

void TagFontDefault(CVelmora& engine, CScriptBlock& block, bool) {
  // Changes only the default font and records nothing; the text gets it at the next fontinit.
  Messages(engine).DefaultFont().ApplyTag(block.Params());
}

void TagFontInit(CVelmora& engine, CScriptBlock& block, bool) {
  CMessageBridge& messages = Messages(engine);
  CMessageBridge::MessageLayer& layer = messages.Current();
  // fontinit empties the layer's font stack and puts the default font on the text.
  layer.fontStack.clear();
  messages.SetCurrentProperty(messages.DefaultFont());
  messages.Record(block);
}

void TagFont(CVelmora& engine, CScriptBlock& block, bool) {
  CMessageBridge& messages = Messages(engine);
  CMessageBridge::MessageLayer& layer = messages.Current();
  CFontProperty property(layer.text->GetProperty());
  property.ApplyTag(block.Params());
  layer.text->SetProperty(property);
  // Pushes unless stack is "0" and the stack already has an entry, in which case the top is
  // replaced. A missing stack parameter pushes.
  if (layer.fontStack.empty() || block.Param("stack") != "0") {
    layer.fontStack.push_back(std::move(property));
  } else {
    layer.fontStack.back() = std::move(property);
  }
  messages.Record(block);
}

void TagEndFont(CVelmora& engine, CScriptBlock& block, bool) {
  CMessageBridge& messages = Messages(engine);
  CMessageBridge::MessageLayer& layer = messages.Current();
  // A stack of one entry can't be popped, because the entry below the top is the property the text
  // goes back to.
  if (layer.fontStack.size() < 2) {
    engine.LogTagError(1, block, "対になるfontタグが見つかりません。");
    return;
  }
  layer.fontStack.pop_back();
  layer.text->SetProperty(layer.fontStack.back());
  messages.Record(block);
}

// ---------------------------------------------------------------- line breaking

TextCharSet CharacterSet(CVelmora& engine, const std::string& text) {
  // Each character, as the charset mode splits the text, becomes one member of the set.
  std::vector<std::string> chars = SplitCharacters(engine.CharsetMode(), text);
  return TextCharSet(chars.begin(), chars.end());
}

void TagProhibit(CVelmora& engine, CScriptBlock& block, bool) {
  CMessageBridge& messages = Messages(engine);
  Text(engine).SetKinsoku(CharacterSet(engine, block.Param("head")),
                          CharacterSet(engine, block.Param("foot")));
  // Outside a replay the tag is also kept per layer name, each one replacing the one before.
  if (!messages.IsReplaying()) messages.GetRecords().pendingKinsoku[messages.CurrentName()] = block;
  messages.Record(block);
}

// Shared by indent and wordparts. Both are kept in the same pending slot of the layer, so the
// later of the two replaces the other.
void KeepIndentRecord(CMessageBridge& messages, const CScriptBlock& block) {
  if (!messages.IsReplaying()) messages.GetRecords().pendingIndent[messages.CurrentName()] = block;
  messages.Record(block);
}

void TagIndent(CVelmora& engine, CScriptBlock& block, bool) {
  std::vector<std::string> chars = SplitCharacters(engine.CharsetMode(), block.Param("pair"));
  IndentPairMap pairs;
  // Characters pair up as opening and closing: ()[] maps ( to ) and [ to ], and an odd last
  // character is ignored.
  for (std::size_t i = 0; i + 1 < chars.size(); i += 2) pairs[chars[i]] = chars[i + 1];
  Text(engine).SetIndent(pairs, Atoi32(block.Param("range")), Flag(block, "nest"));
  KeepIndentRecord(Messages(engine), block);
}

void TagWordParts(CVelmora& engine, CScriptBlock& block, bool) {
  Text(engine).SetWordParts(CharacterSet(engine, block.Param("parts")));
  KeepIndentRecord(Messages(engine), block);
}

// ---------------------------------------------------------------- ruby

void TagRuby(CVelmora& engine, CScriptBlock& block, bool) {
  CMessageBridge::RubyCapture& ruby = Messages(engine).Ruby();
  // Ruby blocks can't nest: a second ruby before /ruby is reported and ignored.
  if (ruby.on) {
    engine.LogTagError(1, block, "rubyタグは二重にできません。");
    return;
  }
  ruby.on = true;
  // The base is emptied here and filled by print tags until /ruby.
  ruby.base.clear();
  ruby.ruby = block.Param("text");
  Messages(engine).Record(block);
}

void TagEndRuby(CVelmora& engine, CScriptBlock& block, bool) {
  CMessageBridge& messages = Messages(engine);
  CMessageBridge::RubyCapture& ruby = messages.Ruby();
  if (!ruby.on) {
    engine.LogTagError(1, block, "対になるrubyタグが見つかりません。");
    return;
  }
  // The base and the ruby text go on the page as one block.
  const int result = Text(engine).AddBlock(ruby.base, ruby.ruby);
  if (result == kTextOverflow) {
    // Capturing goes on: this tag writes the block again on the new page.
    Overflowed(engine, block, ruby.base);
    QueuePageBreak(engine, block, CScriptBlock(block.Name(), block.Params(), block.Line()));
    return;
  }
  // A block too large for one line is logged, yet the capture still ends and the tag is recorded.
  if (result == kTextTooLarge) engine.LogTagError(2, block, kTooLarge, ruby.base.c_str());
  ruby = CMessageBridge::RubyCapture();
  messages.Record(block);
}

// ---------------------------------------------------------------- links

void TagLink(CVelmora& engine, CScriptBlock& block, bool) {
  // A label alone is a label of the script that wrote the link, also when a
  // load replays the link from another script.
  const CScriptBlock record = HandlerRecord(engine, block);
  // Clicking the link raises event kind 0 with the copied record. That record, with its file
  // filled in, is also what gets recorded.
  Text(engine).BeginLink([&engine, record] { engine.RaiseEvent(0, false, record); });
  Messages(engine).Record(record);
}

void TagEndLink(CVelmora& engine, CScriptBlock& block, bool) {
  Text(engine).EndLink();
  Messages(engine).Record(block);
}

void TagLinkEnable(CVelmora& engine, CScriptBlock& block, bool) {
  Text(engine).EnableLinks();
  Messages(engine).Record(block);
}

void TagLinkDisable(CVelmora& engine, CScriptBlock& block, bool) {
  Text(engine).DisableLinks();
  Messages(engine).Record(block);
}

// ---------------------------------------------------------------- glyph

void TagGlyph(CVelmora& engine, CScriptBlock& block, bool) {
  CMessageBridge& messages = Messages(engine);
  CVelmoraLayer& root = *engine.Display().Root();
  // Each of layer and rplayer, when present, must name a layer of the tree or the glyph now shown;
  // otherwise nothing changes.
  for (const char* key : {"layer", "rplayer"}) {
    const std::string& name = block.Param(key);
    // A homing glyph being shown is off the tree for the moment.
    if (block.HasParam(key) && !root.Find(name) && name != messages.ShownGlyph()) {
      engine.LogTagError(1, block, kLayerNotFound);
      return;
    }
  }
  CMessageBridge::GlyphSettings g;
  g.clickSet = block.HasParam("layer");
  g.clickLayer = block.Param("layer");
  g.clickLeft = static_cast<float>(ParseFloatLenient(block.Param("left")));
  g.clickTop = static_cast<float>(ParseFloatLenient(block.Param("top")));
  // Without rplayer, the page-end glyph copies the click-wait glyph's layer and position.
  if (block.HasParam("rplayer")) {
    g.pageSet = true;
    g.pageLayer = block.Param("rplayer");
    g.pageLeft = static_cast<float>(ParseFloatLenient(block.Param("rpleft")));
    g.pageTop = static_cast<float>(ParseFloatLenient(block.Param("rptop")));
  } else {
    g.pageSet = g.clickSet;
    g.pageLayer = g.clickLayer;
    g.pageLeft = g.clickLeft;
    g.pageTop = g.clickTop;
  }
  g.homing = Flag(block, "homing");
  // The settings replace the current layer's glyph and are not recorded.
  messages.Current().glyph = std::move(g);
}

// ---------------------------------------------------------------- message layers

void TagChangeLayer(CVelmora& engine, CScriptBlock& block, bool) {
  CMessageBridge& messages = Messages(engine);
  // Hidden first: a homing glyph hangs on the layer being left.
  messages.RemoveClickWaitIndication();
  // A missing stack parameter pushes too; only stack=0 leaves the layer stack as it is.
  if (block.Param("stack") != "0") {
    messages.LayerStack().push_back(messages.CurrentName());
  }
  // Without an id, the bridge issues a name.
  const std::string name = block.HasParam("id") ? block.Param("id") : messages.IssueName();
  Placement placement = Placement::kKeep;
  // layered=0 takes the layer out of the tree, any other value puts it in, and leaving layered out
  // keeps the current placement.
  if (block.HasParam("layered")) {
    placement = block.Param("layered") == "0" ? Placement::kOutOfTree : Placement::kInTree;
  }
  // Outside a replay, a layer leaving the tree loses its entry in the display's layer tag log.
  if (placement == Placement::kOutOfTree && !messages.IsReplaying()) {
    engine.Display().LayerTagLog().erase(name);
  }
  messages.SwitchTo(name, placement);
  engine.Log(kInfoLevel, kLayerChanged, name.c_str());
}

void TagEndChangeLayer(CVelmora& engine, CScriptBlock& block, bool) {
  CMessageBridge& messages = Messages(engine);
  std::deque<std::string>& stack = messages.LayerStack();
  // On an empty stack the error names the current layer, and nothing switches.
  if (stack.empty()) {
    engine.LogTagError(1, block, "対になるchgmsgタグが見つかりません。現在のメッセージレイヤーは %s です。",
                       messages.CurrentName().c_str());
    return;
  }
  messages.RemoveClickWaitIndication();
  const std::string name = std::move(stack.back());
  stack.pop_back();
  messages.SwitchTo(name, Placement::kKeep);
  engine.Log(kInfoLevel, kLayerChanged, name.c_str());
}

}  // namespace

// Returns false only when system is not get_message_tags. An id without a tag log returns true
// with no variables set. Otherwise, with name m and three items, m.0 to m.2 and m.size = 3 are
// set; with allfont, the font stack's entries come before the tags.
bool RunMessageVarFunction(CVelmora& engine, const CScriptBlock& block) {
  if (block.Param("system") != "get_message_tags") return false;
  CMessageBridge::Records& records = Messages(engine).GetRecords();
  const std::string& id = block.Param("id");
  auto log = records.tagLog.find(id);
  if (log == records.tagLog.end()) return true;
  std::vector<std::string> items;
  if (Flag(block, "allfont")) {
    if (auto fonts = records.fontStacks.find(id); fonts != records.fontStacks.end()) {
      for (const CFontProperty& font : fonts->second) items.push_back(font.ToText());
    }
  }
  for (const CScriptBlock& tag : log->second) items.push_back(tag.ListForm());
  const std::string& name = block.Param("name");
  CVelmoraVariables& variables = engine.Variables();
  for (std::size_t i = 0; i < items.size(); ++i) variables.SetText(name + "." + std::to_string(i), items[i]);
  variables.SetInt(name + ".size", static_cast<std::int32_t>(items.size()));
  return true;
}

// linkreset and linkenable share one function.
void RegisterMessageTags(TagTable& tags) {
  tags["print"] = TagPrint;
  tags["rt"] = TagNewLine;
  tags["rp"] = TagPageEnd;
  tags["scein"] = TagSceneIn;
  tags["sceout"] = TagSceneOut;
  tags["scetween"] = TagSceneTween;
  tags["fontdefault"] = TagFontDefault;
  tags["fontinit"] = TagFontInit;
  tags["font"] = TagFont;
  tags["/font"] = TagEndFont;
  tags["prohibit"] = TagProhibit;
  tags["indent"] = TagIndent;
  tags["wordparts"] = TagWordParts;
  tags["ruby"] = TagRuby;
  tags["/ruby"] = TagEndRuby;
  tags["link"] = TagLink;
  tags["/link"] = TagEndLink;
  tags["linkreset"] = TagLinkEnable;
  tags["linkenable"] = TagLinkEnable;
  tags["linkdisable"] = TagLinkDisable;
  tags["glyph"] = TagGlyph;
  tags["chgmsg"] = TagChangeLayer;
  tags["/chgmsg"] = TagEndChangeLayer;
}

}  // namespace velmora
