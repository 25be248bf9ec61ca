#pragma once
// Walking statistics: the summary of a test and the statistics of every parameter per foot.
//
// Call gait_generate_statistics once per test, after gait_analyze_spatial has completed the
// cycles, assigned the sides and linked the bilateral records, and after the host has filled the
// result's four lists of turn and initiation/termination positions. The report reads what it
// leaves in result.statistics and result.warnings.

#include <string>
#include <vector>

#include <footfall/gait/gait.h>

struct gait_generate_statistics_settings {
  float shoe_size = 0.0F;  // cm, the subject's shoe size; 0 or less means not given
};

// Fills result.statistics and sets result.warnings.
//
// Mode by the number of feet: none returns at once and changes nothing (warnings included); one
// foot is analysed on its own, with parameter records under plain keys ("gct", "speed", ...); two
// feet are analysed through result.left_foot, result.right_foot and the bilateral records, with
// keys suffixed "_R" and "_L", left/right ratios and an "asymmetry" record.
//
// The analysed positions are all positions of the record list (the foot's cycles with one foot,
// the bilateral cycles with two) except those in discarded_turn_cycles and
// discarded_init_term_cycles. The summary (statistics.info) is overwritten on every call; a
// parameter record is only inserted when its key is absent, so clear statistics.parameters before
// a second call that is to describe a new analysis. Times are in s, distances in m, the sampling
// frequency that of the first foot's recording.
//
// Warning bits, all others cleared: 0 shoe size outside 10 to 34 cm (when given); 1 fewer than
// 5 analysed cycles; 2 (one foot) mean stride velocity outside 0.31 to 1.8 m/s; 3 and 4 (two feet)
// the same for the right and the left foot; 7 (two feet) swing asymmetry of 20 % or more with a
// non-zero spread.
//
// When an analysed foot has no cycle, gait_time is taken over the feet that have cycles, and is 0
// when none has.
//
// Failures: more than two feet, or two feet whose left_foot or right_foot is null, throw
// gait_error("Error3") before anything is written. A recording without accelerometer (key 1) or
// gyroscope (key 2) dataset throws std::out_of_range before anything is written; so does a null
// imu. Returns true.
bool gait_generate_statistics(gait_result& result, const gait_generate_statistics_settings& settings);

// Builds the parameter records of one side into stats.parameters under their key followed by
// `suffix`: 27 records for one foot (bilateral null: "StepLength" is half the stride length, no
// "DS") or 28 for a side of a two-feet test ("StepLength" from the step length, "DS" from the
// bilateral records at `bilateral_cycles`). `cycles` are positions in foot.cycles; a position
// outside it gives -1.0 in the record's per-cycle values. Existing keys are kept.
void gait_statistics_build_parameters(gait_statistics& stats, const gait_foot_result& foot,
                                      const std::vector<int>& cycles, const std::string& suffix,
                                      const gait_feet_result* bilateral,
                                      const std::vector<int>* bilateral_cycles);

// Fills the initiation/termination and turn counts and times of `info` (init_term_analyzed to
// walking_time) from the result's four position lists, summing the cycle durations of `source`:
// the foot's cycles with one foot, the bilateral cycles with two. Entries outside the list still
// count but add no time; a duration of -1.0 adds nothing, a NaN one makes the sum NaN.
void gait_statistics_compute_info(gait_statistics_info& info, const gait_foot_result& source,
                                  const gait_result& result, int total_cycles, double gait_time);
void gait_statistics_compute_info(gait_statistics_info& info, const gait_feet_result& source,
                                  const gait_result& result, int total_cycles, double gait_time);
