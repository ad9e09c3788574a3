// A game folder in a temporary directory and an engine over it, with the log
// captured, for the interpreter's tests.
#pragma once

#include <string>
#include <vector>

#include "host/config.h"
#include "host/data_paths.h"
#include "host/dynamic_variables.h"
#include "input/headless_input.h"
#include "input/input_system.h"
#include "input/text_input_queue.h"
#include "engine/tags.h"
#include "engine/velmora.h"
#include "support/test_support.h"

namespace velmora::test {

class CCapturedLog final : public ILogOutput {
 public:
  void WriteConsole(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

class CRecordingSaves final : public ISaveManager {
 public:
  struct Call {
    bool withBacklog, saveGlobals;
    std::string file;
  };
  void Save(bool withBacklog, bool saveGlobals, const std::string& file) override {
    calls.push_back({withBacklog, saveGlobals, file});
  }
  bool Load(bool, const std::string&) override { return true; }
  void LoadGlobalAndSystem() override {}
  void RoundTripInMemory() override {}
  std::vector<Call> calls;
};

class EngineFixture {
 public:
  explicit EngineFixture(int debugLevel = 1, int charsetMode = 2) : folders_(dir_.Path()) {
    SetCharsetMode(charsetMode);
    CDynamicVariables::DestroyInstance();
    auto& store = CDynamicVariables::Instance();
    StoreIniDefaults(store);
    store.SetInt("ini.DebugMode", 1);
    store.SetInt("ini.DebugLevel", debugLevel);
  }
  ~EngineFixture() { CDynamicVariables::DestroyInstance(); }

  void Write(const std::string& name, const std::string& text) { dir_.Write(name, text); }

  // Makes the engine (after the scripts are written); Start also starts it.
  CVelmora& Make(IScriptHooks* hooks = nullptr, IMessageLayerHost* messages = nullptr) {
    CVelmora::Services services = services_;
    services.logOutput = &log_;
    services.save = &saves_;
    if (hooks) services.hooks = hooks;
    services.input = &input_;
    if (messages) services.messages = messages;
    engine_ = std::make_unique<CVelmora>(services, tags_);
    return *engine_;
  }
  CVelmora& Start(IScriptHooks* hooks = nullptr, IMessageLayerHost* messages = nullptr) {
    Make(hooks, messages);
    startFailed_ = engine_->Start();
    return *engine_;
  }

  // Steps frames 17 ms apart, pumping the injected input first.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      driver_.Pump();
      engine_->Frame(now_);
      now_ += 17;
    }
  }
  std::uint32_t Now() const { return now_; }

  // A test tag for the engines made from now on.
  void AddTag(const std::string& name, TagHandler handler) { tags_[name] = handler; }

  // Further services for Make to hand over (the log, the saves and the
  // input stay the fixture's).
  CVelmora::Services& Services() { return services_; }

  // Input in stage coordinates, effective from the next frame (a click or
  // key is decided on its release, one frame later).
  CHeadlessInput& Input() { return driver_; }
  CInputSystem& InputSystem() { return input_; }

  bool StartFailed() const { return startFailed_; }
  std::vector<std::string>& Lines() { return log_.lines; }
  std::string Joined() const {
    std::string all;
    for (const auto& l : log_.lines) all += l + "\n";
    return all;
  }
  CRecordingSaves& Saves() { return saves_; }
  const TempDir& Dir() const { return dir_; }

 private:
  TempDir dir_;
  ScopedDataFolders folders_;
  CCapturedLog log_;
  CRecordingSaves saves_;
  CHeadlessInputDevice device_{800, 600};
  CInputSystem input_{device_, device_};
  CTextInputQueue text_;
  CHeadlessInput driver_{input_.Input(), device_, text_};
  CVelmora::Services services_;
  TagTable tags_;
  std::unique_ptr<CVelmora> engine_;
  bool startFailed_ = false;
  std::uint32_t now_ = 1;
};

}  // namespace velmora::test
