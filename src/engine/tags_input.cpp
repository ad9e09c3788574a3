// The input tags: keyconfig (keys of an input role) and mouse (cursor
// position, visibility and auto-hide).
#include "input/input_tags.h"
#include "platform/charset.h"
#include "engine/velmora.h"

namespace velmora {

namespace {

void TagKeyConfig(CVelmora& engine, CScriptBlock& block, bool) {
  RunKeyConfigTag(block.Params(), engine.GetServices().input->KeyConfig(),
                  [&](int level, const std::string& message) {
                    // The message is UTF-8 text; the log line is in the engine encoding.
                    std::string text = Utf8ToEngine(engine.CharsetMode(), message);
                    engine.LogTagError(level, block, "%s", text.c_str());
                  });
}

void TagMouse(CVelmora& engine, CScriptBlock& block, bool) {
  CInputSystem& input = *engine.GetServices().input;
  RunMouseTag(block.Params(), input.Input(), input.Cursor(), engine.Now());
}

}  // namespace

void RegisterInputTags(TagTable& tags) {
  tags["keyconfig"] = TagKeyConfig;
  tags["mouse"] = TagMouse;
}

}  // namespace velmora
