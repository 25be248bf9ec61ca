/*
 * Fills the statistics of a walking test with one record per walking parameter, driven by a
 * constant table that says where each value is stored and how it is presented. A full build runs
 * over the table in order, passes over rows whose scope does not fit the test, and reads either
 * the foot's own cycles or the bilateral ones. The other entry point builds the single parameter
 * named by a tag type, whose row is found at compile time. Both end in the same insertion routine,
 * which stores a record under the key plus a side suffix and keeps any record already there.
 */
#include <algorithm>
#include <array>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <footfall/gait_report/gait_statistics.h>

#include "gait_report/cycle_positions.h"
#include "report/sample_summary.h"
#include "report/tag_row.h"

namespace {

using namespace gait_tag;
using Cycle = gait_foot_cycle;
// Short names for the explicit instantiations below.
using Stats = gait_statistics;
using Foot = gait_foot_result;
using Bilateral = gait_feet_result;
using Cycles = std::vector<int>;
using Text = std::string;

// Which sides of which tests a parameter is built for.
enum class Scope {
  kEverySide,  // one foot and each side of two
  kOneFoot,    // one foot only
  kTwoFeet,    // each side of two feet only
};

// One walking parameter: where its value comes from and how the report presents it. Exactly one
// of foot_value and bilateral_value is set.
struct GaitParameter {
  // The suffix is appended to this to form the map key, so two rows may share a key only if their
  // scopes keep them apart in one build, as the two "StepLength" rows do.
  const char* key = "";
  const char* label = "";
  const char* unit = "";
  // Only copied into the record for presentation: the values and the summary are not rounded to it
  // here.
  int significant_digit = 0;
  bool with_cv = false;    // the coefficient of variation is computed
  // Read by the ratio pass on the left record, after both sides have been built.
  bool has_ratio = false;  // the record takes part in the left/right ratio pass
  Scope scope = Scope::kEverySide;
  // A pointer to member lets one routine read a different field for each row without a switch over
  // the parameters.
  double gait_foot_cycle::*foot_value = nullptr;
  double gait_feet_cycle::*bilateral_value = nullptr;
  // Factor on the stored value; a value of -1.0 (not computed) stays -1.0.
  double scale = 1.0;
};

// In the order of the tags in Tags below, which is the order of the build. "Step Time" (a space),
// "Max. toe 1" beside "Max toe 2", "Min. Toe", "LDr", "mtcS": hosts read these keys and labels as
// they stand.
constexpr std::array<GaitParameter, 29> kParameters{{
    {"gct", "Cycle duration", "seconds", 3, true, true, Scope::kEverySide, &Cycle::gct},
    {"swing", "Swing", "% of gait cycle", 2, true, true, Scope::kEverySide, &Cycle::swing},
    {"stance", "Stance", "% of cycle duration", 2, true, true, Scope::kEverySide, &Cycle::stance},
    {"contact", "Contact", "ms", 0, true, true, Scope::kEverySide, &Cycle::stance_ms},
    {"cadence", "Cadence", "steps/minute", 2, true, true, Scope::kEverySide, &Cycle::cadence},
    {"LDr", "Loading", "% of stance", 2, true, true, Scope::kEverySide, &Cycle::ldr},
    {"FFr", "Foot-flat", "% of stance", 2, true, true, Scope::kEverySide, &Cycle::ffr},
    {"PUr", "Pushing", "% of stance", 2, true, true, Scope::kEverySide, &Cycle::pur},
    {"DS", "Double support", "% of cycle duration", 2, true, false, Scope::kTwoFeet, nullptr,
     &gait_feet_cycle::ds},
    {"slength", "Stride length", "meters", 3, true, true, Scope::kEverySide, &Cycle::slength},
    {"swidth", "Swing width", "meters", 3, false, true, Scope::kEverySide, &Cycle::swidth},
    {"PathLength", "3D Path length", "% of stride length", 2, true, true, Scope::kEverySide,
     &Cycle::pathlength},
    {"speed", "Stride velocity", "meters/s", 3, true, true, Scope::kEverySide, &Cycle::speed},
    {"TA", "Turning angle", "degree", 1, false, true, Scope::kEverySide, &Cycle::ta},
    {"peakswing", "Peak ang. velocity", "degree/s", 1, true, true, Scope::kEverySide, &Cycle::peakswing},
    {"TOP", "Lift-off Angle", "degree", 2, true, true, Scope::kEverySide, &Cycle::top},
    {"HSP", "Strike angle", "degree", 2, true, true, Scope::kEverySide, &Cycle::hsp},
    {"maxHC", "Max. heel", "meters", 3, false, true, Scope::kEverySide, &Cycle::maxhc},
    {"minTC", "Min. Toe", "meters", 3, false, true, Scope::kEverySide, &Cycle::mintc},
    {"maxTC1", "Max. toe 1", "meters", 3, false, true, Scope::kEverySide, &Cycle::maxtc1},
    {"maxTC2", "Max toe 2", "meters", 3, false, true, Scope::kEverySide, &Cycle::maxtc2},
    {"mtcS", "Swing speed", "meters/s", 3, false, true, Scope::kEverySide, &Cycle::mtcs},
    {"HS", "Heel-strike Time", "seconds", 3, false, false, Scope::kEverySide, &Cycle::hs_time},
    {"Step Time", "Step time", "seconds", 3, true, true, Scope::kEverySide, &Cycle::steptime},
    {"StepLength", "Step length", "meters", 3, true, true, Scope::kTwoFeet, &Cycle::steplength},
    // A single foot has no step of its own: half its stride stands in.
    {"StepLength", "Step length", "meters", 3, true, true, Scope::kOneFoot, &Cycle::slength, nullptr, 0.5},
    {"impact_vert", "Impact vertical", "g", 1, true, true, Scope::kEverySide, &Cycle::impact_vert},
    {"impact_hor", "Impact breaking", "g", 1, true, true, Scope::kEverySide, &Cycle::impact_break},
    {"strike_eversion", "Strike eversion", "deg", 1, false, true, Scope::kEverySide, &Cycle::pronation},
}};

using Tags = std::tuple<GCT, SWING, STANCE, STANCE_MS, CADENCE, LDR, FFR, PUR, DS, SLENGTH, SWIDTH,
                        PATHLENGTH, SPEED, TA, PEAKSWING, TOP, HSP, MAXHC, MINTC, MAXTC1, MAXTC2, MTCS, HS,
                        STEPTIME, STEPLENGTH, STEPLENGTH_ALT, IMPACT_VERT, IMPACT_BREAK, PRONATION>;
// This checks the lengths only. The order must be kept by hand, because a tag is turned into a row
// by its place in the tuple, and swapping two rows that read the same record type would still
// compile.
static_assert(std::tuple_size_v<Tags> == kParameters.size());
// Comparing the two null tests with != is an exclusive or, so a row with both pointers or with
// neither fails to compile. The build relies on this: it tests one pointer and then dereferences
// the other without a check.
static_assert(std::ranges::all_of(kParameters, [](const GaitParameter& parameter) {
  return (parameter.foot_value == nullptr) != (parameter.bilateral_value == nullptr);
}));

// The marker is tested before scaling, since half of -1.0 would be -0.5 and would pass for a real
// value. With the factor 0.5 a stride of 1.2 gives a step of 0.6, while -1.0 stays -1.0.
double value_of(const GaitParameter& parameter, const gait_foot_cycle& cycle) {
  const double value = cycle.*parameter.foot_value;
  return value == -1.0 ? value : value * parameter.scale;
}

// The factor is not applied to bilateral values; the one row that uses them, "DS", leaves it at
// 1.0.
double value_of(const GaitParameter& parameter, const gait_feet_cycle& cycle) {
  return cycle.*parameter.bilateral_value;
}

// Builds the record of `parameter` over the records at `positions` and stores it under its key
// followed by `suffix`, unless that key already holds one.
template <class Record>
void insert_parameter(gait_statistics& stats, const GaitParameter& parameter,
                      const std::vector<const Record*>& records, const std::vector<int>& positions,
                      const std::string& suffix) {
  // The suffix is "_R" or "_L" with two feet and empty with one, so "speed" becomes "speed_L" or
  // stays "speed".
  std::string key = parameter.key + suffix;
  // The first record under a key wins, so one built earlier through a single tag survives a later
  // full build.
  if (stats.parameters.contains(key)) return;

  gait_statistics_parameter record;
  record.label = parameter.label;
  record.unit = parameter.unit;
  record.significant_digit = parameter.significant_digit;
  record.has_ratio = parameter.has_ratio;
  // One slot per position, preset to the marker, keeps the values aligned with the position list
  // even where a cycle is absent. Pairing left and right values by index later depends on this.
  record.cycles.assign(positions.size(), -1.0);
  // The sample holds computed values only, so it can be shorter than the cycles. Stored values 1.2
  // and -1.0 followed by a position without a record give cycles {1.2, -1.0, -1.0} and the sample
  // {1.2}.
  std::vector<double> sample;
  sample.reserve(positions.size());
  for (std::size_t k = 0; k < positions.size(); ++k) {
    const Record* cycle = footfall::record_at(records, positions[k]);
    if (cycle == nullptr) continue;
    const double value = value_of(parameter, *cycle);
    record.cycles[k] = value;
    // A NaN differs from -1.0, so it does enter the sample.
    if (value != -1.0) sample.push_back(value);
  }
  // One computed value is enough to make the record valid; an empty position list, or one with
  // nothing computed, leaves it invalid but still stored.
  record.valid = !sample.empty();
  footfall::assign_summary(record, footfall::summarize_sample(sample, parameter.with_cv));
  stats.parameters.emplace(std::move(key), std::move(record));
}

}  // namespace

// Builds one parameter on its own. The row's scope is not consulted here, so the caller chooses a
// tag that suits the test, and the positions must index the cycles of the given side.
template <class Tag>
void gait_statistics_build_parameter(gait_statistics& stats,
                                     const typename footfall::GaitParameterSource<Tag>::type& side,
                                     const std::vector<int>& cycles, const std::string& suffix, Tag /*tag*/) {
  // The reference is constexpr so that the assertion below can look into the row at compile time.
  constexpr const GaitParameter& parameter = kParameters[footfall::kTagRow<Tag, Tags>];
  static_assert((parameter.bilateral_value != nullptr) ==
                    std::is_same_v<typename footfall::GaitParameterSource<Tag>::type, gait_feet_result>,
                "a tag reads the records its row names");
  insert_parameter(stats, parameter, footfall::gather_records(side.cycles), cycles, suffix);
}

// The template is defined in this source file, so other files can link only against the
// instantiations listed here. A new parameter needs a table row, a tag at the same place in the
// tuple and a line here.
template void gait_statistics_build_parameter(Stats&, const Foot&, const Cycles&, const Text&, GCT);
template void gait_statistics_build_parameter(Stats&, const Foot&, const Cycles&, const Text&, SWING);
template void gait_statistics_build_parameter(Stats&, const Foot&, const Cycles&, const Text&, STANCE);
template void gait_statistics_build_parameter(Stats&, const Foot&, const Cycles&, const Text&, STANCE_MS);
template void gait_statistics_build_parameter(Stats&, const Foot&, const Cycles&, const Text&, CADENCE);
template void gait_statistics_build_parameter(Stats&, const Foot&, const Cycles&, const Text&, LDR);
template void gait_statistics_build_parameter(Stats&, const Foot&, const Cycles&, const Text&, FFR);
template void gait_statistics_build_parameter(Stats&, const Foot&, const Cycles&, const Text&, PUR);
// The one tag that takes the bilateral result, matching the one row with a bilateral pointer.
template void gait_statistics_build_parameter(Stats&, const Bilateral&, const Cycles&, const Text&, DS);
template void gait_statistics_build_parameter(Stats&, const Foot&, const Cycles&, const Text&, SLENGTH);
template void gait_statistics_build_parameter(Stats&, const Foot&, const Cycles&, const Text&, SWIDTH);
template void gait_statistics_build_parameter(Stats&, const Foot&, const Cycles&, const Text&, PATHLENGTH);
template void gait_statistics_build_parameter(Stats&, const Foot&, const Cycles&, const Text&, SPEED);
template void gait_statistics_build_parameter(Stats&, const Foot&, const Cycles&, const Text&, TA);
template void gait_statistics_build_parameter(Stats&, const Foot&, const Cycles&, const Text&, PEAKSWING);
template void gait_statistics_build_parameter(Stats&, const Foot&, const Cycles&, const Text&, TOP);
template void gait_statistics_build_parameter(Stats&, const Foot&, const Cycles&, const Text&, HSP);
template void gait_statistics_build_parameter(Stats&, const Foot&, const Cycles&, const Text&, MAXHC);
template void gait_statistics_build_parameter(Stats&, const Foot&, const Cycles&, const Text&, MINTC);
template void gait_statistics_build_parameter(Stats&, const Foot&, const Cycles&, const Text&, MAXTC1);
template void gait_statistics_build_parameter(Stats&, const Foot&, const Cycles&, const Text&, MAXTC2);
template void gait_statistics_build_parameter(Stats&, const Foot&, const Cycles&, const Text&, MTCS);
template void gait_statistics_build_parameter(Stats&, const Foot&, const Cycles&, const Text&, HS);
template void gait_statistics_build_parameter(Stats&, const Foot&, const Cycles&, const Text&, STEPTIME);
template void gait_statistics_build_parameter(Stats&, const Foot&, const Cycles&, const Text&, STEPLENGTH);
template void gait_statistics_build_parameter(Stats&, const Foot&, const Cycles&, const Text&,
                                              STEPLENGTH_ALT);
template void gait_statistics_build_parameter(Stats&, const Foot&, const Cycles&, const Text&, IMPACT_VERT);
template void gait_statistics_build_parameter(Stats&, const Foot&, const Cycles&, const Text&, IMPACT_BREAK);
template void gait_statistics_build_parameter(Stats&, const Foot&, const Cycles&, const Text&, PRONATION);

// Builds every parameter that applies to one side. A null bilateral result means a test with one
// foot; otherwise this is called once for each side with its own suffix. The cycles index the
// foot's list and the bilateral cycles index the bilateral list, so the two must not be exchanged.
void gait_statistics_build_parameters(gait_statistics& stats, const gait_foot_result& foot,
                                      const std::vector<int>& cycles, const std::string& suffix,
                                      const gait_feet_result* bilateral,
                                      const std::vector<int>* bilateral_cycles) {
  // Gathered once for all the side's parameters.
  const auto foot_records = footfall::gather_records(foot.cycles);
  // Stays empty with one foot, where the scope test skips the bilateral row before these records
  // are used.
  std::vector<const gait_feet_cycle*> bilateral_records;
  if (bilateral != nullptr) bilateral_records = footfall::gather_records(bilateral->cycles);
  // A static empty list gives the reference below something that outlives the expression, and no
  // copy of the caller's list is made.
  static const std::vector<int> kNoPositions;
  const std::vector<int>& bilateral_positions =
      bilateral_cycles != nullptr ? *bilateral_cycles : kNoPositions;

  // Of the two "StepLength" rows exactly one passes this choice: the measured step with two feet,
  // half the stride with one.
  const Scope test = bilateral != nullptr ? Scope::kTwoFeet : Scope::kOneFoot;
  for (const GaitParameter& parameter : kParameters) {
    if (parameter.scope != Scope::kEverySide && parameter.scope != test) continue;
    // A bilateral value is the same for both sides, so "DS_R" and "DS_L" are built from the same
    // records and positions when both calls pass the same lists.
    if (parameter.bilateral_value != nullptr) {
      insert_parameter(stats, parameter, bilateral_records, bilateral_positions, suffix);
    } else {
      insert_parameter(stats, parameter, foot_records, cycles, suffix);
    }
  }
}
