// The interpreter's run states, as the program and the tags see them.
#pragma once

#include <cstdint>

namespace velmora {

// The interpreter's run states.
enum Status : std::int32_t {
  kStatusRunning = 0,
  kStatusClickWait = 1,
  kStatusTransition = 2,
  kStatusStopped = 3,
  kStatusWaiting = 4,
  kStatusHidden = 5,
  kStatusBacklog = 6,
  kStatusVideo = 7,
  kStatusHttp = 8,
  kStatusDialog = 9,
  kStatusLocked = 13,
  kStatusHalted = 14,
};

}  // namespace velmora
