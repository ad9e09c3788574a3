// HeapPeak: the most heap a piece of code holds at once, for tests that
// check memory stays proportional to an input. It counts through the
// AddressSanitizer allocator's hooks, so only sanitized builds measure.
#pragma once

#include <cstddef>
#include <functional>

namespace velmora::test {

// True when this build can measure (the sanitized test build).
bool HeapPeakAvailable();

// Runs `body` and returns the highest number of bytes it had allocated and
// not yet freed at any moment; 0 when HeapPeakAvailable() is false. Meant
// for one thread: allocations of other threads meanwhile count too.
std::size_t HeapPeakDuring(const std::function<void()>& body);

}  // namespace velmora::test
