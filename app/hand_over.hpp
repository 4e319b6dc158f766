// A second launch's side of the single instance: hand the arguments to the running
// client. Shared by the launcher, which does it before the client is even loaded, and
// by the single-instance facility, for a launch that finds the lock taken later.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace corvane::app {

// A second launch looks for the first instance this many times, this far apart,
// and then waits this long at most for its hand-over to have been handled.
inline constexpr int kReceiverLooks = 40;
inline constexpr std::chrono::milliseconds kLookInterval{25};
inline constexpr std::chrono::milliseconds kHandledWait{10'000};

// Hands the working directory, `args` and the activation token to the receiver at
// `endpoint` and waits until the first instance has handled them. True when it has;
// the launch ends either way.
bool hand_over(const std::string& endpoint, const std::vector<std::string>& args);

// Why a launch that knows a client runs (it holds the lock, or answered) fails when the
// hand-over does not go through: it must not report success for a link it has lost.
inline constexpr char kNotHandedOver[] = "Corvane runs, but did not take this launch's arguments";

} // namespace corvane::app
