// velmora GAME_DIR [options]: boots a game folder and plays it.
#include <cstdio>
#include <string>
#include <vector>

#include "archive/pack_file.h"
#include "host/app/boot.h"
#include "host/app/runner.h"
#include "host/data_paths.h"
#include "host/dynamic_variables.h"
#include "save/save_data.h"
#include "script/velmora.h"

using namespace velmora;

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // RunBootSteps can end the run before any engine exists: kQuit exits with 0 and kQuitRefused
  // with 1; otherwise its arguments and headless flag feed the runner options.
  BootResult boot = RunBootSteps(args);
  if (boot.outcome == BootResult::kQuit) return 0;
  if (boot.outcome == BootResult::kQuitRefused) return 1;

  RunnerOptions options;
  std::string error;
  // A bad -frames value exits with status 2 before the engine is made.
  if (!ParseRunnerOptions(boot.arguments, boot.headless, options, error)) {
    std::fprintf(stderr, "velmora: %s\n", error.c_str());
    return 2;
  }

  int status = 0;
  {
    CVelmoraPackFileFactory files;
    CVelmora::Services services;
    services.files = &files;
    CVelmora engine(services);
    CSaveData saves(engine, CDynamicVariables::Instance().GetBool("ini.NoSave"));
    // The save data needs the engine to be built first, and it joins the engine's services before
    // Start, which returns true on failure.
    engine.GetServices().save = &saves;
    if (engine.Start()) {
      ShowBootError(BootErrorReport(), boot.headless);
      status = 1;
    } else {
      RunFrames(engine, options);
    }
  }
  CDynamicVariables::DestroyInstance();
  return status;
}
