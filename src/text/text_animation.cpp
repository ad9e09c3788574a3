// The per-character animation of a text layer: order numbers (delays), the
// tweens of the text definitions per character or per block, random order,
// the page change with its out animation, and the tween sets.
#include <algorithm>
#include <boost/random/uniform_int_distribution.hpp>
#include <cmath>
#include <limits>

#include "text/text_layer.h"

namespace velmora {

namespace {

using COneLine = CTextLayer::COneLine;
using COneBlock = CTextLayer::COneBlock;

// Properties outside the six listed read as 0.
float GetValue(const IDisplayObject& target, std::int32_t property) {
  switch (property) {
    case kTextTweenLeft:
      return target.GetLeft();
    case kTextTweenTop:
      return target.GetTop();
    case kTextTweenAlpha:
      return target.GetAlpha();
    case kTextTweenXScale:
      return target.GetXScale();
    case kTextTweenYScale:
      return target.GetYScale();
    case kTextTweenRotate:
      return target.GetRotate();
    default:
      return 0;
  }
}

void SetValue(IDisplayObject& target, std::int32_t property, float v) {
  switch (property) {
    case kTextTweenLeft:
      target.SetLeft(v);
      break;
    case kTextTweenTop:
      target.SetTop(v);
      break;
    case kTextTweenAlpha:
      target.SetAlpha(v);
      break;
    case kTextTweenXScale:
      target.SetXScale(v);
      break;
    case kTextTweenYScale:
      target.SetYScale(v);
      break;
    case kTextTweenRotate:
      target.SetRotate(v);
      break;
    default:
      break;
  }
}

// Treats the tweenable properties as the numeric range from Left to Rotate; any other value starts
// no tween.
bool Animates(std::int32_t property) {
  return property >= kTextTweenLeft && property <= kTextTweenRotate;
}

std::uint32_t ClampDelay(double ms) {
  // Negative values and NaN both fail the ms > 0 test and give 0.
  if (!(ms > 0)) return 0;
  if (ms >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
    return std::numeric_limits<std::uint32_t>::max();
  }
  // Truncates, so 12.7 ms becomes 12.
  return static_cast<std::uint32_t>(ms);
}

void StartTween(const std::shared_ptr<IDisplayObject>& target, const CTextLayer::CTweenInfo& info,
                std::uint32_t delay, const CTextLayer::TweenSink& sink) {
  if (!sink.registry || !Animates(info.property)) return;
  const float current = GetValue(*target, info.property);
  float from = current, to = current + info.diff;
  // Incoming tweens run from current+diff back to the current value. Example: alpha 255 with diff
  // -255 jumps to 0 and fades back in to 255.
  if (!info.outgoing) {
    // Comes in: the start value shows at once, before the first step.
    from = current + info.diff;
    to = current;
    SetValue(*target, info.property, from);
  }
  const std::int32_t property = info.property;
  // The setter captures the target's shared_ptr, which keeps the character or block alive while
  // its tween exists; a negative time runs as 0.
  auto tween = std::make_unique<TTween<float>>(
      [target, property](float v) { SetValue(*target, property, v); }, from, to,
      static_cast<std::uint32_t>(std::max(info.time, 0)), delay);
  tween->SetEase(info.ease);
  tween->SetYoyo(info.yoyo);
  TweenKey key = sink.registry->AddTween(std::move(tween));
  // The key lets StopTweens and AllDone find this tween later; a sink with no key set starts
  // tweens that nothing tracks.
  if (sink.keys) sink.keys->insert(key);
}

bool Animated(const COneBlock& block, std::int32_t from) {
  // A block whose first character lies before `from` is skipped entirely.
  return block.HasChars() && block.GetFirstIndex() >= from;
}

template <typename T>
void Shuffle(std::vector<T>& values, boost::random::mt19937& random) {
  // Fisher–Yates: each step swaps position i-1 with a uniform pick from 0..i-1, so every order is
  // equally likely.
  for (std::size_t i = values.size(); i > 1; --i) {
    boost::random::uniform_int_distribution<std::size_t> pick(0, i - 1);
    std::swap(values[i - 1], values[pick(random)]);
  }
}

}  // namespace

void COneBlock::StartTweens(const CTweenInfo& info, CDelayCursor& cursor, const TweenSink& sink) {
  const double delay = info.delay;
  // An entire-block definition animates the block as one object and takes only a block number from
  // the cursor.
  if (info.entire) {
    const std::int32_t number = cursor.NextBlock();
    StartTween(shared_from_this(), info, ClampDelay(delay * number), sink);
    return;
  }
  for (const CharPtr& c : base_) {
    // A number is taken even for characters without a layer, so the following characters keep
    // their places in the queue.
    const std::int32_t number = cursor.NextChar();
    if (c->GetLayer()) StartTween(c, info, ClampDelay(delay * number), sink);
  }
  for (const CharPtr& c : ruby_) {
    // Whole milliseconds of the fractional order number.
    const float product = static_cast<float>(info.delay) * cursor.NextRuby();
    if (c->GetLayer()) StartTween(c, info, ClampDelay(std::trunc(product)), sink);
  }
}

void COneLine::StartTweensFrom(std::int32_t first, const CTweenInfo& info, CDelayCursor& cursor,
                               const TweenSink& sink) {
  // Uses the same Animated filter and block order as ComputeDelays, so each cursor step meets the
  // number computed for that block or character.
  for (const BlockPtr& b : blocks_) {
    if (Animated(*b, first)) b->StartTweens(info, cursor, sink);
  }
}

void CTextLayer::ComputeDelays(const Lines& lines, std::int32_t from, DelayQueues& queues) {
  // Numbers start at 0 at the first animated block whatever `from` is, so newly added text starts
  // without delay.
  std::int32_t number = 0;
  for (const LinePtr& line : lines) {
    for (const BlockPtr& block : line->GetBlocks()) {
      if (!Animated(*block, from)) continue;
      // A block's number is the number of its first base character, so entire-block delays grow
      // with the characters before the block.
      const std::int32_t first = number;
      queues.blocks.push_back(first);
      for (std::size_t i = 0; i < block->Base().size(); ++i) queues.chars.push_back(number++);
      const std::size_t rubyCount = block->Ruby().size();
      if (rubyCount == 0) continue;
      // Ruby numbers are spread evenly over the base span: 4 base characters starting at 10 with 2
      // ruby give 10 and 12.
      const float step = static_cast<float>(block->Base().size()) / static_cast<float>(rubyCount);
      for (std::size_t i = 0; i < rubyCount; ++i) {
        queues.ruby.push_back(static_cast<float>(first) + static_cast<float>(i) * step);
      }
    }
  }
}

void CTextLayer::ComputeDelays(std::int32_t from, DelayQueues& queues) const {
  ComputeDelays(lines_, from, queues);
}

void CTextLayer::RunDefinitions(const Lines& lines, std::int32_t from, const TweenList& list,
                                const TweenSink& sink) {
  if (list.empty() || !sink.registry) return;
  DelayQueues inOrder;
  ComputeDelays(lines, from, inOrder);
  // Every random definition of one call shares one shuffled order.
  DelayQueues shuffled;
  // Each queue is shuffled on its own, once per call, so all random definitions in one call use
  // the same order.
  if (std::any_of(list.begin(), list.end(), [](const CTweenInfo& i) { return i.randomOrder; })) {
    shuffled = inOrder;
    Shuffle(shuffled.chars, random_);
    Shuffle(shuffled.ruby, random_);
    Shuffle(shuffled.blocks, random_);
  }
  for (const CTweenInfo& info : list) {
    // Each definition gets a fresh cursor, so each one starts again from the first number.
    CDelayCursor cursor(info.randomOrder ? shuffled : inOrder);
    for (const LinePtr& line : lines) line->StartTweensFrom(from, info, cursor, sink);
  }
}

void CTextLayer::AnimateNewText(const TweenList& in, bool continueFromLast) {
  if (!layoutValid_) LayoutLines();
  // Without continueFromLast the whole page animates again from character 0.
  if (!continueFromLast) firstNotAnimated_ = 0;
  RunDefinitions(lines_, firstNotAnimated_, in, InSink());
  // All text laid out so far now counts as animated, so the next continuing call starts after it.
  firstNotAnimated_ = charCount_;
}

void CTextLayer::StopTweens(std::set<TweenKey>& keys) {
  if (tweens_) {
    for (TweenKey key : keys) {
      if (ITween* tween = tweens_->FindTween(key)) tween->Stop();
    }
  }
  // Keys are dropped even when there is no registry or a tween is already gone.
  keys.clear();
}

void CTextLayer::StopInTweens() {
  StopTweens(inTweens_);
}

void CTextLayer::StopInTweensAndRelayout() {
  StopInTweens();
  // Forces a fresh layout at the next AnimateNewText.
  layoutValid_ = false;
}

namespace {

bool AllDone(CTweenRegistry* registry, std::set<TweenKey>& keys) {
  for (auto it = keys.begin(); it != keys.end();) {
    // Prunes keys whose tween the registry no longer holds; without a registry every key is
    // pruned, so the set reports done at once.
    if (!registry || !registry->FindTween(*it)) {
      it = keys.erase(it);
    } else {
      ++it;
    }
  }
  return keys.empty();
}

}  // namespace

bool CTextLayer::InTweensDone() {
  return AllDone(tweens_, inTweens_);
}
bool CTextLayer::OutTweensDone() {
  return AllDone(tweens_, outTweens_);
}

void CTextLayer::ClearPage(const TweenList& out) {
  // Blank lines are content too: a page of them still starts over.
  const bool holdsText =
      charCount_ > 0 || lines_.size() > 1 || Line().TextBlockCount() > 0 || !carried_.empty();
  if (!holdsText) return;
  // Both sets are stopped first, so a previous page still animating out is cut short before the
  // new one starts.
  StopTweens(inTweens_);
  StopTweens(outTweens_);
  if (!out.empty()) {
    if (!layoutValid_) LayoutLines();
    // The current page becomes the outgoing page and is animated from character 0, with its tweens
    // tracked in outTweens_.
    outgoing_ = std::move(lines_);
    RunDefinitions(outgoing_, 0, out, {tweens_, &outTweens_});
  } else {
    // Without an out animation the previous outgoing page stops showing too.
    outgoing_.clear();
  }
  // Leaves lines_ empty after the move so that ResetPage adds a single fresh line.
  lines_.clear();
  ResetPage();
}

void CTextLayer::ResetPage() {
  charCount_ = 0;
  firstNotAnimated_ = 0;
  currentLine_ = 0;
  lineY_ = 0;
  pullBack_ = false;
  layoutValid_ = false;
  // A page always starts with one line, plus an indent block when indent widths are set.
  lines_.push_back(MakeLine());
  if (!indentWidths_.empty()) PushIndentBlock();
  MarkDirty(kDirtyAppearance);
  // Blocks that the overflow pushed off the last page begin this one.
  std::vector<BlockPtr> carried = std::move(carried_);
  carried_.clear();
  for (const BlockPtr& block : carried) {
    // Each carried block is renumbered to follow the characters placed before it on the new page.
    block->Renumber(charCount_);
    charCount_ += block->CharCount();
    displaced_.clear();
    // A true result means the block overflowed again: the count goes back to what it was before
    // that block, and placement stops.
    if (PlaceBlockInLayer(block)) {
      charCount_ = block->GetCountBefore();
      break;
    }
  }
  displaced_.clear();
}

}  // namespace velmora
