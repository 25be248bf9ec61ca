// The still run that initialises the orientation.
#pragma once

#include <algorithm>

#include <footfall/tracker/tracker.h>

namespace footfall {

// still_samples_required as the run's length; a setting below 1 asks for one sample, so that the
// run's means are never taken over none.
inline int still_run_length(const tracker_state& state) {
  return std::max(state.still_samples_required, 1);
}

}  // namespace footfall
