/*
 * Turns the text of an input file into InputEvent values and replays them frame by frame.
 * ParseInputScript reads line by line, stops at the first bad line with that line's number in the
 * error, and at the end stable-sorts by frame, so events of one frame keep file order.
 * CInputScript walks the sorted list with a cursor that never moves back. Deliver hands over every
 * event due up to the given frame, so a later call with a lower frame delivers nothing new.
 */
#include "app/input_script.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "input/headless_input.h"

namespace velmora {

namespace {

// The empty check is needed because strtoll on "" returns 0. errno is reset so that an
// out-of-range value is caught through ERANGE. *end must be the terminator, so "12x" fails.
bool ParseInteger(const std::string& token, long long min, long long max, long long& out) {
  if (token.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(token.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < min || v > max) return false;
  out = v;
  return true;
}

bool ParseCoordinate(const std::string& token, float& out) {
  if (token.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(token.c_str(), &end);
  // The negated range test also rejects NaN, which strtod accepts as "nan", because every
  // comparison with NaN is false.
  if (*end != '\0' || !(v > -1e7 && v < 1e7)) return false;
  out = static_cast<float>(v);
  return true;
}

}  // namespace

bool ParseInputScript(const std::string& text, std::vector<InputEvent>& events, std::string& error) {
  events.clear();
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    // Drops the carriage return of CRLF files, so the last word still matches.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    // fail sets the message and returns false, so any branch can end the whole parse with return
    // fail(...).
    auto fail = [&](const std::string& message) {
      error = std::to_string(lineNo) + ": " + message;
      return false;
    };
    std::size_t first = raw.find_first_not_of(" \t");
    // Blank lines and lines whose first non-blank character is '#' are skipped. A '#' later in a
    // line becomes an ordinary word and fails the argument count.
    if (first == std::string::npos || raw[first] == '#') continue;

    std::istringstream words(raw);
    std::string frameText, kind;
    words >> frameText >> kind;
    InputEvent event;
    event.line = lineNo;
    long long frame = 0;
    // Frames run from 1 to 2^40. Zero, negative numbers and words all fail here.
    if (!ParseInteger(frameText, 1, 1LL << 40, frame)) return fail("the frame must be a number from 1, not \"" + frameText + "\"");
    event.frame = frame;

    std::vector<std::string> args;
    if (kind == "text") {
      // The rest of the line after one separating space is the text.
      std::size_t at = raw.find("text", raw.find(frameText) + frameText.size());
      std::string rest = raw.substr(at + 4);
      if (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t')) rest.erase(0, 1);
      if (rest.empty()) return fail("text needs a string");
      event.kind = InputEvent::kText;
      event.text = rest;
      events.push_back(std::move(event));
      continue;
    }
    // point and key require an exact number of words, so any extra word fails the line.
    for (std::string w; words >> w;) args.push_back(w);
    // point and key fill in the event and return true, or return the false produced by fail, with
    // the error already set.
    auto point = [&](InputEvent::Kind k) {
      if (args.size() != 2) return fail(kind + " needs X Y");
      if (!ParseCoordinate(args[0], event.x) || !ParseCoordinate(args[1], event.y)) return fail(kind + ": X and Y must be numbers");
      event.kind = k;
      return true;
    };
    auto key = [&](InputEvent::Kind k) {
      long long code = 0;
      if (args.size() != 1 || !ParseInteger(args[0], 0, 255, code)) return fail(kind + " needs a key code from 0 to 255");
      event.kind = k;
      event.value = static_cast<int>(code);
      return true;
    };
    bool ok;
    if (kind == "click") {
      ok = point(InputEvent::kClick);
    } else if (kind == "rclick") {
      ok = point(InputEvent::kRightClick);
    } else if (kind == "move") {
      ok = point(InputEvent::kMove);
    } else if (kind == "key") {
      ok = key(InputEvent::kKey);
    } else if (kind == "keydown") {
      ok = key(InputEvent::kKeyDown);
    } else if (kind == "keyup") {
      ok = key(InputEvent::kKeyUp);
    } else if (kind == "wheel") {
      long long notches = 0;
      // Zero notches are rejected along with anything outside ±1000.
      ok = args.size() == 1 && ParseInteger(args[0], -1000, 1000, notches) && notches != 0;
      if (!ok) return fail("wheel needs a non-zero number of notches");
      event.kind = InputEvent::kWheel;
      event.value = static_cast<int>(notches);
    } else if (kind.empty()) {
      return fail("an event kind must follow the frame");
    } else {
      return fail("unknown event \"" + kind + "\" (click, rclick, move, key, keydown, keyup, wheel, text)");
    }
    // The error was already written by fail inside point or key.
    if (!ok) return false;
    events.push_back(std::move(event));
  }
  // Stable, so events given for the same frame are delivered in the order they appear in the file.
  std::stable_sort(events.begin(), events.end(),
                   [](const InputEvent& a, const InputEvent& b) { return a.frame < b.frame; });
  return true;
}

CInputScript::CInputScript(std::vector<InputEvent> events) : events_(std::move(events)) {}

void CInputScript::Deliver(std::int64_t frame, CHeadlessInput& driver) {
  // Each event is delivered once, because next_ only advances.
  while (next_ < events_.size() && events_[next_].frame <= frame) {
    const InputEvent& e = events_[next_++];
    switch (e.kind) {
      case InputEvent::kClick: driver.Click(e.x, e.y); break;
      case InputEvent::kRightClick: driver.RightClick(e.x, e.y); break;
      case InputEvent::kMove: driver.Move(e.x, e.y); break;
      case InputEvent::kKey: driver.Key(e.value); break;
      case InputEvent::kKeyDown: driver.KeyDown(e.value); break;
      case InputEvent::kKeyUp: driver.KeyUp(e.value); break;
      case InputEvent::kWheel: driver.Wheel(e.value); break;
      case InputEvent::kText: driver.Text(e.text); break;
    }
  }
}

bool CInputScript::Exhausted(std::int64_t frame) const {
  // Because the list is sorted, back() holds the largest frame. Events for frames 3 and 7 are
  // exhausted at frame 8 even if they were never delivered.
  return next_ >= events_.size() || events_.back().frame < frame;
}

}  // namespace velmora
