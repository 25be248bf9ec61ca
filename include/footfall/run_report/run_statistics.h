// Running statistics: one record per parameter and side, the cycle numbers, the left/right asymmetry,
// the regularity and the result warnings.
//
// Call run_generate_statistics once per result, after run_analyze_speed and before run_report.
#pragma once

#include <list>
#include <string>

#include <footfall/run/run.h>

// Positions of strides in a foot's cycle list, counted from 0. Positions may repeat and need not be
// sorted; a position outside the list yields a -1.0 entry and no value.
using cycle_index_list = std::list<int>;

// The tags that select one running parameter for run_statistics_build_parameter. Walking has tags of
// the same names, hence the namespace.
namespace run_tag {
struct ICT {};                 // "IC", initial contact time, sec
struct STRIDE_TIME {};         // "stride_t", sec
struct SWING {};               // "swing", %
struct STANCE_P {};            // "stance_p", corrected contact time over stride time, %
struct STANCE_MS {};           // "contact", corrected contact time, ms
struct CADENCE {};             // "cadence", step/min
struct IMPACT_VERT {};         // "impact_vert", g
struct IMPACT_BREAK {};        // "impact_hor", g
struct PRONATION {};           // "strike_eversion", deg
struct STRIKE {};              // "strike_ang", deg
struct PEAK_SWING {};          // "peakswing", deg/s
struct LIFT_OFF {};            // "lift_off", deg
struct FLIGHT_TIME {};         // "flight", ms
struct VERTICAL_STIFFNESS {};  // "stiffness_vert", kN/m
struct LEG_STIFFNESS {};       // "stiffness_leg", kN/m
struct SPEED {};               // "speed", m/s
struct AMPLITUDE {};           // "amplitude", m
struct MAXPRONATION {};        // "max_pronation_stance", deg
struct ALTITUDE {};            // "Altitude", m
}  // namespace run_tag

// Summarises one parameter of `foot` over the strides that `cycle_index_list` names and stores the
// record under the parameter's key followed by `suffix` ("", "_R" or "_L"), unless that key already
// holds a record, which then stays.
//
// Entry k of the record's `cycles` is the converted value of the stride at list position k: NaN when
// the stride has no value, -1.0 when the position names no stride. The statistics cover the values
// that are not NaN: mean, median, sample standard deviation (0 for one value), inter-quartile range
// (Hazen percentiles), min and max; `cv` = 100 * std / mean in percent, signed, for the parameters
// that have one, with at least ten values and |mean| > DBL_EPSILON, else -1. Without any value
// `valid` is false and all seven statistics are -1.
//
// Values are converted to the record's unit: contact time in ms is contact_time * 1.2589000000000001
// * 1000 - 20.7, stance is that over stride_time / 10, flight time is in ms, stiffnesses in kN/m.
// Only `parameters` of `statistics` is written. Instantiated for the 19 tags of run_tag.
template <class Tag>
void run_statistics_build_parameter(run_statistics& statistics, const run_foot_result& foot,
                                    const cycle_index_list& cycle_index_list, const std::string& suffix,
                                    Tag tag);

// Runs the builders of the 18 side-wise parameters (every tag but run_tag::ALTITUDE), ICT first and
// MAXPRONATION last, on one foot.
void run_statistics_build_parameters(run_statistics& statistics, const run_foot_result& foot,
                                     const cycle_index_list& cycle_index_list, const std::string& suffix);

// Fills `result.statistics` and assigns `result.warnings`. Returns true.
//
// A result with exactly one foot is a one-foot test and its records carry no suffix; any other count
// is a two-foot test on the feet that `left_foot` and `right_foot` point at (the others are ignored),
// whose records end in "_L" and "_R". "Altitude", "Cycle_ind", "asymmetry" (two feet only) and
// "regularity" carry no suffix. A key that already holds a record keeps it, and that earlier record is
// the one tested.
//
// test_time (s) runs from the first initial contact to the last closing mid-swing over both feet, at
// the base_frequency of the (left) foot's recording; test_strides is the stride count, the smaller of
// the two with two feet. A one-foot test without strides leaves both as they were and builds no
// parameter record. With two feet and only one foot with strides, test_time covers that foot; with
// neither, test_time is left as it was.
//
// The regularity is 100 - cv of the right (or only) foot's cadence, at least 0. It is NaN when that cv
// was not computed (fewer than ten strides), so the report writes it as null.
//
// The asymmetry compares swing percentages position by position over the first test_strides strides
// (fewer when a swing record kept from before holds fewer entries), x = (left - right) * 200 /
// (left + right), counting the positions where both are positive; "asymmetry" holds their mean and
// sample standard deviation. Without any counted position both are NaN; with one, the standard
// deviation is NaN. The report writes NaN as null.
//
// Warning bits (bit 0 is "W01"), all others cleared:
//   1  fewer than 5 strides
//   2  two feet: |asymmetry mean| >= 20 and its standard deviation is not 0
//   3  one foot: mean strike angle outside [-20, 50] deg
//   4  two feet: left mean strike angle outside [-20, 50] deg; 5 the right one
//   6  one foot: mean strike eversion outside [-35, 40] deg
//   7  two feet: left mean strike eversion outside [-35, 40] deg; 8 the right one
// A NaN mean raises no warning.
//
// Failure:
//   run_error "E0006" before anything is written, on the two-foot road when left_foot or right_foot is
//     not set to an element of `feet`, and when the foot whose recording gives the sampling frequency
//     (the only foot, or the left foot) has strides but no recording (`imu` null);
//   run_error "E0005" when a mean contact time ("contact", or "contact_L" then "contact_R") is below
//     100 ms or above 800 ms, which also happens when one of two feet has no strides, with or without
//     a recording (test_time is then kept when the left foot has no recording). The records,
//     test_time, test_strides and the warning bit of the stride count stay as stored so far.
// Looking a key up inserts a default record (valid false, NaN statistics) when it is missing.
bool run_generate_statistics(run_result& result);
