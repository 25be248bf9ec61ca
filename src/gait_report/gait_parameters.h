#pragma once
// The walking parameters whose per-cycle values the statistics summarise.

#include <string>
#include <vector>

#include <footfall/gait/gait.h>

namespace footfall {

// Which sides of which tests a parameter is built for.
enum class ParameterScope {
  kEverySide,  // one foot and each side of two
  kOneFoot,    // one foot only
  kTwoFeet,    // each side of two feet only
};

// One walking parameter: where its value comes from and how the report presents it. Exactly one of
// foot_value and bilateral_value is set.
struct GaitParameter {
  const char* key = "";
  const char* label = "";
  const char* unit = "";
  int significant_digit = 0;
  bool with_cv = false;    // the coefficient of variation is computed
  bool has_ratio = false;  // the record takes part in the left/right ratio pass
  ParameterScope scope = ParameterScope::kEverySide;
  double gait_foot_cycle::*foot_value = nullptr;
  double gait_feet_cycle::*bilateral_value = nullptr;
  // Factor on the stored value; a value of -1.0 (not computed) stays -1.0.
  double scale = 1.0;
};

// The parameters in the order in which they are built.
const std::vector<GaitParameter>& gait_parameters();

// The value of `parameter` in one cycle record: -1.0 when it was not computed, NaN kept.
double parameter_value(const GaitParameter& parameter, const gait_foot_cycle& cycle);
double parameter_value(const GaitParameter& parameter, const gait_feet_cycle& cycle);

// The statistics record of `parameter` over the records at `positions`, in position order; a
// position that names no record gives -1.0 in `cycles` and adds nothing to the sample. `ratio` is
// -1.0; the two-feet stage fills it later.
template <class Cycle>
gait_statistics_parameter build_parameter_record(const GaitParameter& parameter,
                                                 const std::vector<const Cycle*>& records,
                                                 const std::vector<int>& positions);

}  // namespace footfall
