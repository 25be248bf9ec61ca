#pragma once
// Walking result records: what the walking stages write and the statistics and report read.
//
// The host owns every record here. It declares one gait_result per test, prepares it for its
// recordings with gait_prepare_result, then passes it to gait_analyze_temporal,
// gait_analyze_spatial and gait_generate_statistics, each of which fills its own members.
//
// Conventions:
//   - A sample index counts from the first sample of the recording (keys 1 and 2 of the
//     recording's datasets); -1 marks an absent index.
//   - A per-cycle value that was not computed is -1.0; so is an absent statistic.
//   - Lists are std::list so that the pointers of the bilateral records and of the foot
//     pointers stay valid while a stage appends. Copying a gait_result copies those pointers
//     unchanged: the copy's left_foot, right_foot, right_cycle and left_cycle still point into
//     the original.

#include <cstdint>
#include <limits>
#include <list>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

struct qx_IMU;

// Statistics of one walking parameter, as gait_generate_statistics fills them.
struct gait_statistics_parameter {
  bool valid = false;  // the parameter's sample holds at least one value
  std::string label;   // display name
  std::string unit;    // unit of the values, possibly empty
  int significant_digit = 0;
  // One value per position of the statistics' selection, in selection order; -1.0 where the
  // position names no cycle or the value is absent. For "asymmetry": one value per cycle pair.
  std::vector<double> cycles;
  double mean = -1.0;
  double median = -1.0;
  double std = -1.0;  // sample standard deviation, divisor m - 1
  double iqr = -1.0;  // 75th minus 25th percentile
  double min = -1.0;
  double max = -1.0;
  double cv = -1.0;        // coefficient of variation, %
  bool has_ratio = false;  // the record takes part in the left/right ratio pass
  double ratio = -1.0;     // right mean / left mean, or its reciprocal on the left record
};

// Summary of one walking test. Positions are 0-based indices into the record list: with one foot
// the foot's cycles, with two feet the bilateral cycles.
struct gait_statistics_info {
  double test_time = 0.0;       // s, shortest accelerometer or gyroscope recording analysed
  double gait_time = 0.0;       // s, first cycle start to last cycle end
  double turn_time = 0.0;       // s, duration of all turn cycles
  double init_term_time = 0.0;  // s, duration of the initiation and termination cycles
  double analysed_time = 0.0;   // s, duration of the analysed cycles
  double distance = 0.0;        // m, stride lengths of the analysed cycles
  double total_distance = 0.0;  // m, stride lengths of all cycles
  int total_cycles = 0;
  int discarded_cycles = 0;
  std::list<int> analysed_indices;  // the analysed positions, ascending
  int init_term_analyzed = 0;
  int init_term_total = 0;
  int turn_analyzed = 0;
  int turn_total = 0;
  int walking_cycles = 0;
  double init_term_analyzed_time = 0.0;  // s
  double init_term_total_time = 0.0;     // s
  double turn_analyzed_time = 0.0;       // s
  double turn_total_time = 0.0;          // s
  double walking_time = 0.0;             // s
};

struct gait_statistics {
  gait_statistics_info info;
  // Key: parameter key, then "" with one foot or "_R" / "_L" with two; plus "asymmetry" with two
  // feet. Entries are only ever inserted when their key is absent.
  std::unordered_map<std::string, gait_statistics_parameter> parameters;
};

// One gait cycle of one foot, from the rest sample before it to the rest sample after it. Its
// temporal parameters describe the stride that ends at its own heel strike.
struct gait_foot_cycle {
  int start = -1;  // rest sample before the cycle
  int heel_off = -1;
  int toe_off = -1;
  int mid_swing = -1;
  int heel_strike = -1;
  int foot_flat = -1;
  int end = -1;  // rest sample after the cycle
  // s: heel-strike index counted from the start of the analysis window, over the sampling
  // frequency. The only time in the result that is not on the recording's axis.
  double hs_time = -1.0;

  double gct = -1.0;           // s, cycle duration
  double swing = -1.0;         // % of cycle duration
  double stance = -1.0;        // % of cycle duration
  double stance_ms = -1.0;     // ms, contact duration
  double cadence = -1.0;       // steps per minute, 120 / gct
  double ldr = -1.0;           // % of stance, loading
  double ffr = -1.0;           // % of stance, foot flat
  double pur = -1.0;           // % of stance, push-off
  double slength = -1.0;       // m, stride length
  double swidth = -1.0;        // m, signed swing width
  double pathlength = -1.0;    // % of stride length, 3D path of the foot
  double speed = -1.0;         // m/s, stride velocity
  double ta = -1.0;            // deg, turning angle
  double peakswing = -1.0;     // deg/s, peak angular velocity in swing
  double top = -1.0;           // deg, toe-off (lift-off) pitch
  double hsp = -1.0;           // deg, heel-strike pitch
  double steptime = -1.0;      // s
  double steplength = -1.0;    // m
  double pronation = -1.0;     // deg, heel-strike roll
  double maxhc = -1.0;         // m, maximum heel clearance
  double mintc = -1.0;         // m, minimum toe clearance
  double maxtc1 = -1.0;        // m, first maximum toe clearance
  double maxtc2 = -1.0;        // m, second maximum toe clearance
  double mtcs = -1.0;          // m/s, foot speed at minimum toe clearance
  double impact_vert = -1.0;   // g, vertical impact peak at heel strike
  double impact_break = -1.0;  // g, braking impact peak at heel strike

  int cycle_number = -1;  // 0-based position in its foot's cycles
};

// Raw events found around one mid-swing peak; -1 where nothing was found.
struct gait_foot_cycle_tmp {
  int toe_off = -1;       // toe-off candidate before the peak
  int mid_swing = -1;     // the mid-swing peak
  int heel_strike = -1;   // heel-strike candidate after the peak
  int flat1_before = -1;  // last strict flat sample before toe_off
  int flat1_after = -1;   // first strict flat sample after heel_strike
  int flat2_before = -1;  // last loose (or fallback) flat sample before toe_off
  int flat2_after = -1;   // first loose (or fallback) flat sample after heel_strike
};

// The result of one foot, that is of one recording.
struct gait_foot_result {
  std::list<gait_foot_cycle> cycles;                // in time order
  std::list<int> motionless;                        // rest sample indices, one per stance
  std::list<gait_foot_cycle_tmp> cycle_candidates;  // one per mid-swing peak
  qx_IMU* imu = nullptr;                            // the host's recording of this foot; not owned
};

// One bilateral record: one cycle of the leading foot A, heel strike to next heel strike, with
// the events of foot B inside it. Once the sides are known the A and B events are those of the
// right and the left foot respectively.
struct gait_feet_cycle {
  int heel_strike_a = -1;
  int toe_off_a = -1;
  int heel_strike_b = -1;
  int toe_off_b = -1;
  int next_heel_strike_a = -1;
  double gct = -1.0;                       // s, cycle duration
  double initial_ds = -1.0;                // % of cycle duration, A's heel strike to B's toe-off
  double terminal_ds = -1.0;               // % of cycle duration, B's heel strike to A's toe-off
  double ds = -1.0;                        // % of cycle duration, initial_ds + terminal_ds
  gait_foot_cycle* right_cycle = nullptr;  // not owned; points into the right foot's cycles
  gait_foot_cycle* left_cycle = nullptr;   // not owned; points into the left foot's cycles
};

struct gait_feet_result {
  std::list<gait_feet_cycle> cycles;  // in time order
};

struct gait_result {
  std::vector<gait_foot_result> feet;      // one per recording, in the host's recording order
  gait_foot_result* left_foot = nullptr;   // into feet; set with exactly two feet
  gait_foot_result* right_foot = nullptr;  // into feet; set with exactly two feet
  gait_feet_result bilateral;
  gait_statistics statistics;
  // Host-filled positions in the record list (the foot's cycles with one foot, the bilateral
  // cycles with two).
  std::list<int> discarded_turn_cycles;
  std::list<int> turn_cycles;
  std::list<int> discarded_init_term_cycles;
  std::list<int> init_term_cycles;
  std::uint32_t warnings = 0;  // bit i set: warning "W01" + i
  // True when more than five mid-swing peaks of the last foot analysed needed the fallback flat
  // list.
  bool flat_fallback_used = false;
};

// Analysis window in seconds on the recording's time axis. NaN in either member selects the
// whole recording; a window reaching outside the recording is cut to it, whatever its bounds
// (infinite ones included).
struct gait_calibrate_settings {
  double start_time = std::numeric_limits<double>::quiet_NaN();  // s
  double end_time = std::numeric_limits<double>::quiet_NaN();    // s
};

struct gait_analyze_temporal_settings {
  double start_time = std::numeric_limits<double>::quiet_NaN();  // s
  double end_time = std::numeric_limits<double>::quiet_NaN();    // s
};

struct gait_analyze_spatial_settings {
  int left_foot_index = -1;   // index in feet of the left foot, -1 = automatic
  int right_foot_index = -1;  // index in feet of the right foot, -1 = automatic
  // With an index at -1: the first recording is the left foot and the second the right.
  bool fixed_foot_order = false;
  float foot_length = 0.0F;  // cm; the clearance parameters are computed only when > 0
};

// The exception of the walking stages. what() is a short code ("Error3", "Error4") or a
// sentence; gait_convert_error_to_integer and its companions turn it into identifiers and
// messages.
class gait_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Sizes result.feet to the number of recordings and points element i at imus[i]. Elements beyond
// that number are destroyed, missing ones are appended empty, existing ones keep their lists.
// Touches nothing else. Call once per test, before gait_analyze_temporal, before or after
// gait_calibrate. imus must outlive result and must not be reallocated while result is used.
void gait_prepare_result(gait_result& result, std::vector<qx_IMU>& imus);
