// Short labels for when a note last changed, relative to today in the local time zone.
#pragma once

#include <string>

#include "base/clock.h"
#include "pennet_doc/tree.h"

namespace pennet_editor::view {

// The time of day ("9:05 AM") for today or any day ahead, "Yesterday", the weekday ("Monday") for two to
// six days back, else the month and day ("Mar 7"). Days are calendar days of the local time zone, each
// instant taken with the offset in force at that instant; the names are English whatever the locale.
// The current time comes from `clock`; the zone is read again at every call. A time that cannot be
// converted gives "".
std::string relative_time(pennet_doc::FileTime modified, const base::Clock& clock);

}  // namespace pennet_editor::view
