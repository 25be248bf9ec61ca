// The walking road on a simulated two-foot walk, to the "v2+" report.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include <footfall/gait/gait.h>
#include <footfall/gait_report/gait_report.h>
#include <footfall/input/input.h>

#include "road.h"
#include "simulated_tests.h"

namespace footfall::bench {
namespace {

constexpr float kFootLengthCm = 28.0F;  // shoe length: the clearance parameters are computed

// Plugs the walk into RoadCases, which calls run_stage with positions in kStages, so the names and
// the switch below must stay in the same order. With five names the last index is 4, the
// statistics stage.
struct WalkRoad {
  using Analysis = gait_analysis;
  static constexpr const char* kFamily = "walk";
  static constexpr std::array<const char*, 5> kStages{"read", "calibrate", "temporal", "spatial",
                                                      "statistics"};

  static const TwoFeet& files(const Length& length) { return walk_files(length); }

  // Each stage works on what the earlier ones left in `analysis`, so the stages run in ascending
  // order from an empty record.
  static void run_stage(gait_analysis& analysis, std::size_t stage, const TwoFeet& files) {
    switch (stage) {
      case 0:
        analysis.filenames = {files.right, files.left};
        analysis.report_version = "v2+";
        qx_read(analysis.imus, analysis.filenames);
        qx_sync(analysis.imus);
        return;
      case 1:
        gait_calibrate(analysis.imus, gait_calibrate_settings{});
        return;
      case 2:
        // The result's feet refer to the recordings by address, so from here on analysis.imus must
        // not be reallocated while the result is in use.
        gait_prepare_result(analysis.result, analysis.imus);
        gait_analyze_temporal(analysis.result, gait_analyze_temporal_settings{});
        return;
      case 3: {
        gait_analyze_spatial_settings spatial;
        spatial.foot_length = kFootLengthCm;
        gait_analyze_spatial(analysis.result, spatial);
        return;
      }
      default:
        gait_generate_statistics(analysis.result, gait_generate_statistics_settings{});
        return;
    }
  }

  // Besides its recordings, a copied gait_result points into the original's cycles.
  static void repoint(gait_result& copy, const gait_result& original, std::vector<qx_IMU>& imus,
                      const std::vector<qx_IMU>& original_imus) {
    // Maps each foot cycle of the original to its counterpart in the copy. It has to cover all
    // feet before the bilateral cycles are translated, since one of those can refer to a cycle of
    // either foot.
    std::unordered_map<const gait_foot_cycle*, gait_foot_cycle*> cycles;
    for (std::size_t i = 0; i < copy.feet.size(); ++i) {
      gait_foot_result& foot = copy.feet[i];
      const gait_foot_result& source = original.feet[i];
      for (std::size_t r = 0; r < original_imus.size(); ++r) {
        // The address gives the recording's index, and the copy takes the same index in `imus`.
        // When both vectors are the same one, as in the statistics case, the pointer keeps its
        // value.
        if (source.imu == &original_imus[r]) foot.imu = &imus[r];
      }
      if (original.left_foot == &source) copy.left_foot = &foot;
      if (original.right_foot == &source) copy.right_foot = &foot;
      auto to = foot.cycles.begin();
      // Both containers are walked in step, which relies on `copy` being an unmodified copy with
      // equally many cycles in the same order.
      for (const gait_foot_cycle& from : source.cycles) cycles[&from] = &*to++;
    }
    for (gait_feet_cycle& cycle : copy.bilateral.cycles) {
      // A side without a cycle stays null. at() throws for a cycle that belongs to none of the
      // feet, rather than leaving a pointer into the original.
      if (cycle.right_cycle != nullptr) cycle.right_cycle = cycles.at(cycle.right_cycle);
      if (cycle.left_cycle != nullptr) cycle.left_cycle = cycles.at(cycle.left_cycle);
    }
  }

  static bool report(nlohmann::json& document, const gait_analysis& analysis) {
    return gait_report(document, analysis);
  }
};

}  // namespace

void register_walking(const Length& length) {
  RoadCases<WalkRoad>::register_on(length);
}

}  // namespace footfall::bench
