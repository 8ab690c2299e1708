// How long tests and test programs wait for an event before they take the code for hung. Only a guard
// against hangs: they wait for events, never for a time, so a busy machine makes them slower, never wrong.
#pragma once

#include <chrono>

namespace base {

inline constexpr int kHangGuardMs = 60'000;
inline constexpr std::chrono::seconds kHangGuard{60};

}  // namespace base
