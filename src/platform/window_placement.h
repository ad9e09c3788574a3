// Where the main window goes: centred on the desktop with the client size the
// game asks for, or, when that does not fit, the largest client area of the
// same aspect ratio that does. Pure arithmetic, so it is tested without a
// window system.
#pragma once

namespace velmora {

struct WindowPlacement {
  int x = 0, y = 0;                  // outer position
  int clientWidth = 0, clientHeight = 0;
  bool shrunk = false;               // the asked size did not fit
  bool fits = true;                  // false: not even a shrunk window fits
};

// `frameWidth`/`frameHeight`: outer size minus client size for the style.
WindowPlacement PlaceWindow(int desktopWidth, int desktopHeight, int frameWidth, int frameHeight, int width,
                            int height);

}  // namespace velmora
