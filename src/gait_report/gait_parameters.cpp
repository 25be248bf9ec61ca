#include "gait_report/gait_parameters.h"

#include <span>

#include "gait_report/cycle_positions.h"
#include "report/sample_summary.h"

namespace footfall {

namespace {

using Cycle = gait_foot_cycle;
using Scope = ParameterScope;

// "Step Time" (a space), "Max. toe 1" beside "Max toe 2", "Min. Toe", "LDr", "mtcS": hosts read
// these keys and labels as they stand.
const std::vector<GaitParameter> kGaitParameters = {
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
    // A single foot has no step of its own: half its stride stands in.
    {"StepLength", "Step length", "meters", 3, true, true, Scope::kTwoFeet, &Cycle::steplength},
    {"StepLength", "Step length", "meters", 3, true, true, Scope::kOneFoot, &Cycle::slength, nullptr, 0.5},
    {"impact_vert", "Impact vertical", "g", 1, true, true, Scope::kEverySide, &Cycle::impact_vert},
    {"impact_hor", "Impact breaking", "g", 1, true, true, Scope::kEverySide, &Cycle::impact_break},
    {"strike_eversion", "Strike eversion", "deg", 1, false, true, Scope::kEverySide, &Cycle::pronation},
};

double scaled(const GaitParameter& parameter, double value) {
  return value == -1.0 ? value : value * parameter.scale;
}

}  // namespace

const std::vector<GaitParameter>& gait_parameters() {
  return kGaitParameters;
}

double parameter_value(const GaitParameter& parameter, const gait_foot_cycle& cycle) {
  return scaled(parameter, cycle.*parameter.foot_value);
}

double parameter_value(const GaitParameter& parameter, const gait_feet_cycle& cycle) {
  return scaled(parameter, cycle.*parameter.bilateral_value);
}

template <class Cycle>
gait_statistics_parameter build_parameter_record(const GaitParameter& parameter,
                                                 const std::vector<const Cycle*>& records,
                                                 const std::vector<int>& positions) {
  gait_statistics_parameter record;
  record.label = parameter.label;
  record.unit = parameter.unit;
  record.significant_digit = parameter.significant_digit;
  record.has_ratio = parameter.has_ratio;
  record.cycles.assign(positions.size(), -1.0);

  std::vector<double> sample;
  sample.reserve(positions.size());
  for (std::size_t k = 0; k < positions.size(); ++k) {
    const Cycle* cycle = record_at(records, positions[k]);
    if (cycle == nullptr) continue;
    const double value = parameter_value(parameter, *cycle);
    record.cycles[k] = value;
    if (value != -1.0) sample.push_back(value);
  }

  const SampleSummary summary = summarize_sample(sample, parameter.with_cv);
  record.valid = !sample.empty();
  record.mean = summary.mean;
  record.median = summary.median;
  record.std = summary.std;
  record.iqr = summary.iqr;
  record.min = summary.min;
  record.max = summary.max;
  record.cv = summary.cv;
  return record;
}

template gait_statistics_parameter build_parameter_record(const GaitParameter&,
                                                          const std::vector<const gait_foot_cycle*>&,
                                                          const std::vector<int>&);
template gait_statistics_parameter build_parameter_record(const GaitParameter&,
                                                          const std::vector<const gait_feet_cycle*>&,
                                                          const std::vector<int>&);

}  // namespace footfall

void gait_statistics_build_parameters(gait_statistics& stats, const gait_foot_result& foot,
                                      const std::vector<int>& cycles, const std::string& suffix,
                                      const gait_feet_result* bilateral,
                                      const std::vector<int>* bilateral_cycles) {
  using footfall::ParameterScope;
  const auto foot_records = footfall::gather_records(foot.cycles);
  std::vector<const gait_feet_cycle*> bilateral_records;
  if (bilateral != nullptr) bilateral_records = footfall::gather_records(bilateral->cycles);
  static const std::vector<int> kNoPositions;
  const std::vector<int>& bilateral_positions =
      bilateral_cycles != nullptr ? *bilateral_cycles : kNoPositions;

  for (const footfall::GaitParameter& parameter : footfall::gait_parameters()) {
    const ParameterScope wanted = bilateral != nullptr ? ParameterScope::kTwoFeet : ParameterScope::kOneFoot;
    if (parameter.scope != ParameterScope::kEverySide && parameter.scope != wanted) continue;
    std::string key = parameter.key + suffix;
    // A record already stored under the key stays: the table is only ever added to.
    if (stats.parameters.contains(key)) continue;
    gait_statistics_parameter record =
        parameter.bilateral_value != nullptr
            ? footfall::build_parameter_record(parameter, bilateral_records, bilateral_positions)
            : footfall::build_parameter_record(parameter, foot_records, cycles);
    stats.parameters.emplace(std::move(key), std::move(record));
  }
}
