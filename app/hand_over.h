// A start of the application and the program already running on the same support folder: the start
// hands its paths over and ends, or takes the folder's lock and becomes the running program. Two programs
// never write one session file.
#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/lock.h"

namespace pennet {

// The lock file in the support folder, held by the running program for as long as it runs.
inline constexpr std::string_view kLockName = "pennet.lock";

// How long a start waits for a folder that is locked while nobody listens: the running program is
// starting or quitting, which takes a moment.
inline constexpr std::chrono::milliseconds kClaimPatience{5000};

// What the running program keeps: the support folder's lock and the socket to listen on (empty when none
// could be named; nothing can be handed over to it then).
struct SupportClaim {
  base::FileLock lock;
  std::string socket;
};

// What a start comes to.
struct StartTurn {
  // End with this status: 0 when the paths (or a reopen) were handed over, 1 when the folder is another
  // program's or the handing over failed.
  std::optional<int> exit_status;
  // Otherwise run, holding this (none without a support folder, or when its lock could not be made).
  std::optional<SupportClaim> claim;
  // A problem to log once logging is set up.
  std::string warning;
  // Why nothing opened, one line each, when the start ends with 1 because none of its paths is there.
  std::vector<std::string> nothing_opened;
};

// Hands `paths` (made absolute and sent as file URLs; none: a reopen) to the program running on
// `support`, or claims the folder. Paths that are not there are reported on `err` as "pennet: {} isn't
// there" when the start ends here; when none of the paths is there nothing is handed over and the status
// is 1, as it is for a first start. Touches the support folder only to claim it.
StartTurn hand_over_or_claim(const std::optional<std::string>& support, const std::vector<std::string>& paths,
                             std::ostream& err, std::chrono::milliseconds patience = kClaimPatience);

}  // namespace pennet
