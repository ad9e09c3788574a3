/*
 * Computes where the main window goes and how big its client area is. It centres the asked size
 * when the outer rectangle fits; otherwise it shrinks to the largest client area with the asked
 * ratio, setting flags that say whether it shrank and whether anything fits.
 */
#include "platform/window_placement.h"

#include <cmath>

namespace velmora {

namespace {

// Centres an outer rectangle; false when it is larger than the desktop.
bool Centre(int desktopWidth, int desktopHeight, int outerWidth, int outerHeight, WindowPlacement& out) {
  if (outerWidth > desktopWidth || outerHeight > desktopHeight) return false;
  // Integer halving puts an odd leftover pixel on the right and bottom.
  out.x = (desktopWidth - outerWidth) / 2;
  out.y = (desktopHeight - outerHeight) / 2;
  return true;
}

}  // namespace

WindowPlacement PlaceWindow(int desktopWidth, int desktopHeight, int frameWidth, int frameHeight, int width,
                            int height) {
  WindowPlacement out;
  out.clientWidth = width;
  out.clientHeight = height;
  if (width <= 0 || height <= 0) {
    // No size asked: the window covers the desktop.
    out.clientWidth = desktopWidth - frameWidth;
    out.clientHeight = desktopHeight - frameHeight;
    return out;
  }
  if (Centre(desktopWidth, desktopHeight, width + frameWidth, height + frameHeight, out)) return out;

  out.shrunk = true;
  const int availableWidth = desktopWidth - frameWidth;
  const int availableHeight = desktopHeight - frameHeight;
  if (availableWidth <= 0 || availableHeight <= 0) {
    out.fits = false;
    return out;
  }
  const float ratio = static_cast<float>(width) / static_cast<float>(height);
  // With usable 1366x768, frame 0x30 and 1280x960 asked, 1366/738 exceeds 1.333, so height limits:
  // the client becomes 984x738 at x 191, y 0.
  if (static_cast<float>(availableWidth) / static_cast<float>(availableHeight) > ratio) {
    out.clientWidth = static_cast<int>(std::floor(static_cast<float>(availableHeight) * ratio + 0.5f));
    out.clientHeight = availableHeight;
    out.x = (desktopWidth - out.clientWidth) / 2;
    out.y = 0;
  } else {
    out.clientWidth = availableWidth;
    out.clientHeight = static_cast<int>(std::floor(static_cast<float>(availableWidth) / ratio + 0.5f));
    out.x = 0;
    out.y = (desktopHeight - out.clientHeight) / 2;
  }
  out.fits = out.clientWidth > 0 && out.clientHeight > 0;
  return out;
}

}  // namespace velmora
