#pragma once
// Walking statistics: the summary of a test and the statistics of every parameter per foot.
//
// Call gait_generate_statistics once per test, after gait_analyze_spatial has completed the
// cycles, assigned the sides and linked the bilateral records, and after the host has filled the
// result's four lists of turn and initiation/termination positions. The report reads what it
// leaves in result.statistics and result.warnings.

#include <list>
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
// Failures: more than two feet, or two feet whose left_foot or right_foot is null or not an
// element of feet, throw gait_error("Error3") before anything is written. A recording without accelerometer
// (key 1) or gyroscope (key 2) dataset throws std::out_of_range before anything is written; so does a null
// imu. Returns true.
bool gait_generate_statistics(gait_result& result, const gait_generate_statistics_settings& settings);

// The tags that select one walking parameter for gait_statistics_build_parameter, in the order in
// which gait_statistics_build_parameters runs them. Running has tags of the same names, hence the
// namespace. Each comment gives the record's key and unit.
namespace gait_tag {
struct GCT {};             // "gct", seconds
struct SWING {};           // "swing", % of gait cycle
struct STANCE {};          // "stance", % of cycle duration
struct STANCE_MS {};       // "contact", ms
struct CADENCE {};         // "cadence", steps/minute
struct LDR {};             // "LDr", % of stance
struct FFR {};             // "FFr", % of stance
struct PUR {};             // "PUr", % of stance
struct DS {};              // "DS", % of cycle duration; read from the bilateral records
struct SLENGTH {};         // "slength", meters
struct SWIDTH {};          // "swidth", meters
struct PATHLENGTH {};      // "PathLength", % of stride length
struct SPEED {};           // "speed", meters/s
struct TA {};              // "TA", degree
struct PEAKSWING {};       // "peakswing", degree/s
struct TOP {};             // "TOP", degree
struct HSP {};             // "HSP", degree
struct MAXHC {};           // "maxHC", meters
struct MINTC {};           // "minTC", meters
struct MAXTC1 {};          // "maxTC1", meters
struct MAXTC2 {};          // "maxTC2", meters
struct MTCS {};            // "mtcS", meters/s
struct HS {};              // "HS", seconds
struct STEPTIME {};        // "Step Time", seconds
struct STEPLENGTH {};      // "StepLength", meters: the step length of a side of two feet
struct STEPLENGTH_ALT {};  // "StepLength", meters: half the stride length of a single foot
struct IMPACT_VERT {};     // "impact_vert", g
struct IMPACT_BREAK {};    // "impact_hor", g
struct PRONATION {};       // "strike_eversion", deg
}  // namespace gait_tag

namespace footfall {

// The result whose records a tag's builder reads: the side's foot, or for DS the bilateral result.
template <class Tag>
struct GaitParameterSource {
  using type = gait_foot_result;
};
template <>
struct GaitParameterSource<gait_tag::DS> {
  using type = gait_feet_result;
};

}  // namespace footfall

// Summarises one parameter over the records of `side` at the positions `cycles` and stores the
// record under the parameter's key followed by `suffix` ("", "_R" or "_L"), unless that key
// already holds a record, which then stays. `side` is a gait_foot_result whose records are its
// cycles, or for gait_tag::DS the gait_feet_result whose records are the bilateral cycles.
//
// Entry k of the record's `cycles` is the value of the record at position cycles[k], or -1.0
// when the position names no record or the value was not computed. The sample holds the values
// that are not -1.0, NaN included: mean, median, sample standard deviation (0 for one value),
// inter-quartile range (Hazen percentiles), min and max, all -1.0 for an empty sample (`valid`
// false); a NaN in the sample makes all six NaN. `cv` = 100 * std / mean in percent, signed like
// the mean, for the parameters that have one, with at least ten values and |mean| above the
// double-precision machine epsilon, else -1.0. `ratio` is -1.0. Instantiated for the 29 tags of
// gait_tag.
template <class Tag>
void gait_statistics_build_parameter(gait_statistics& stats,
                                     const typename footfall::GaitParameterSource<Tag>::type& side,
                                     const std::vector<int>& cycles, const std::string& suffix, Tag tag);

// Builds the parameter records of one side into stats.parameters under their key followed by
// `suffix`, in the order of gait_tag: 27 records for one foot (bilateral null: STEPLENGTH_ALT, no
// DS) or 28 for a side of a two-feet test (STEPLENGTH, and DS from the bilateral records at
// `bilateral_cycles`). `cycles` are positions in foot.cycles. Existing keys are kept.
void gait_statistics_build_parameters(gait_statistics& stats, const gait_foot_result& foot,
                                      const std::vector<int>& cycles, const std::string& suffix,
                                      const gait_feet_result* bilateral,
                                      const std::vector<int>* bilateral_cycles);

// Fills the initiation/termination and turn counts and times of `info` (init_term_analyzed to
// walking_time) from the result's four position lists, summing the cycle durations (the tag) of
// `source`: the foot's cycles with one foot, the bilateral cycles with two. `total_cycles` and
// `gait_time` are those just stored in `info`. Entries outside the list still count but add no
// time; a duration of -1.0 adds nothing, a NaN one makes the sum NaN. With nothing of a group
// discarded, initiation and termination count 2 cycles, turns the entries of turn_cycles.
void gait_statistics_compute_info(gait_statistics_info& info, const gait_foot_result& source,
                                  const gait_result& result, gait_tag::GCT tag, int total_cycles,
                                  double gait_time);
void gait_statistics_compute_info(gait_statistics_info& info, const gait_feet_result& source,
                                  const gait_result& result, gait_tag::GCT tag, int total_cycles,
                                  double gait_time);

// Whether a position occurs in a host's position list: the predicate with which the stage removes
// the discarded positions from its selection. Keeps a sorted copy of the list, so that each
// question costs log of its length.
class IsIncludedIn {
 public:
  explicit IsIncludedIn(const std::list<int>& positions);
  bool operator()(int position) const;

 private:
  std::vector<int> sorted_;
};
