// The process start: command line, game data folder, root pack, system.ini,
// single instance, screen-saver launches, save folder; and the report shown
// when the boot script cannot be loaded.
#pragma once

#include <string>
#include <vector>

#include "host/dynamic_variables.h"

namespace velmora {

struct BootResult {
  enum Outcome {
    kContinue,      // go on to the window and the engine
    kQuit,          // end quietly with status 0 (screen-saver preview, settings box)
    kQuitRefused,   // end quietly with a non-zero status (a second instance)
  };
  Outcome outcome = kContinue;
  StringMap arguments;      // ApplicationArguments
  std::vector<std::string> options;  // the elements after the game folder, as given
  bool headless = false;    // -headless, or no display to show a window on
  unsigned windowStyle = 0;
};

// Runs the boot steps for `args` (argv without the program name). Fills
// CDynamicVariables, CharsetMode, RootPackPath and the data folders.
BootResult RunBootSteps(const std::vector<std::string>& args);

// The text shown when the boot script does not load (UTF-8).
std::string BootErrorReport();

// Shows `text` as a boot error: a message box, or standard error when
// headless (never a blocking box then).
void ShowBootError(const std::string& text, bool headless);

}  // namespace velmora
