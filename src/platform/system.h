// Small process services: message boxes, the single-instance lock, the user
// folders that stand in for Windows special folders, and starting programs.
#pragma once

#include <string>
#include <vector>

namespace velmora {

enum class MessageBoxIcon { None, Information, Warning, Error };

// Shows a modal box with an OK button. With `headless` set, or when no
// display can be reached, the caption and text go to standard error instead.
// Texts are UTF-8.
void ShowMessageBox(const std::string& caption, const std::string& text, MessageBoxIcon icon, bool headless);

// True when a display server is named in the environment.
bool HaveDisplay();

// Takes the process-wide lock named `name` (a flock on a file in
// $XDG_RUNTIME_DIR, else /tmp). Returns false when another process holds it.
// The lock is held until the process ends.
bool AcquireInstanceLock(const std::string& name);

// The folder that stands in for a Windows special-folder number, as UTF-8:
// 0x05 documents; 0x1A, 0x1C, 0x23 the XDG data home; others the game folder.
std::string SpecialFolderPath(int csidl, const std::string& gameFolder);

// Starts `program` with `args` (argv[1..]) without a shell and without
// waiting. True when the program was started.
bool SpawnDetached(const std::string& program, const std::vector<std::string>& args);

// Path of the running executable (UTF-8), "" when unknown.
std::string ExecutablePath();

// Kernel release as "major.minor" (for example "6.1").
std::string KernelVersion();

}  // namespace velmora
