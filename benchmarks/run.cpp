// The running road on a simulated two-foot run with a barometer, to the report.
#include <cstddef>
#include <vector>

#include <nlohmann/json.hpp>

#include <footfall/input/input.h>
#include <footfall/run/run.h>
#include <footfall/run_report/run_report.h>

#include "road.h"
#include "simulated_tests.h"

namespace footfall::bench {
namespace {

// Plugs the run into RoadCases. The six names in kStages put statistics at index 5, and the case
// numbers in run_stage must follow their order.
struct RunRoad {
  using Analysis = run_analysis;
  static constexpr const char* kFamily = "run";
  static constexpr std::array<const char*, 6> kStages{"read",    "calibrate", "temporal",
                                                      "spatial", "speed",     "statistics"};

  static const TwoFeet& files(const Length& length) { return run_files(length); }

  // The files are read left foot first, as footfall-run takes them.
  static void run_stage(run_analysis& analysis, std::size_t stage, const TwoFeet& files) {
    run_result& result = analysis.result;
    switch (stage) {
      case 0:
        // This order fixes the foot indices: the spatial stage below names index 0 as left and
        // index 1 as right, so the two places must change together.
        analysis.filenames = {files.left, files.right};
        qx_read(analysis.imus, analysis.filenames);
        qx_sync(analysis.imus);
        return;
      case 1:
        run_calibrate(analysis.imus, run_calibrate_settings{});
        return;
      case 2:
        // Appends one foot per recording, so this stage must start from a result without feet; a
        // second pass over the same analysis would double them. Each foot keeps the address of its
        // recording, which ties the result to this very vector.
        for (qx_IMU& imu : analysis.imus) result.feet.emplace_back().imu = &imu;
        run_analyze_temporal(result, run_analyze_temporal_settings{});
        return;
      case 3: {
        run_analyze_spatial_settings sides;
        // Positions in result.feet, which the temporal stage filled in the order of the
        // recordings.
        sides.left_foot_index = 0;
        sides.right_foot_index = 1;
        run_analyze_spatial(result, sides);
        return;
      }
      case 4: {
        run_analyze_speed_settings speed;
        run_analyze_speed(result, speed);
        return;
      }
      default:
        run_generate_statistics(result);
        return;
    }
  }

  // Besides its recordings, a copied run_result points at the original's feet.
  static void repoint(run_result& copy, const run_result& original, std::vector<qx_IMU>& imus,
                      const std::vector<qx_IMU>& original_imus) {
    // Feet and recordings are matched by address in the original and carried over by index: a foot
    // that used original_imus[1] gets &imus[1]. The copy must still have its feet in the
    // original's order.
    for (std::size_t i = 0; i < copy.feet.size(); ++i) {
      for (std::size_t r = 0; r < original_imus.size(); ++r) {
        if (original.feet[i].imu == &original_imus[r]) copy.feet[i].imu = &imus[r];
      }
      // The comparison is with the original's foot, because the copied left_foot still holds an
      // address inside `original` until it is replaced here.
      if (original.left_foot == &original.feet[i]) copy.left_foot = &copy.feet[i];
      if (original.right_foot == &original.feet[i]) copy.right_foot = &copy.feet[i];
    }
  }

  static bool report(nlohmann::json& document, const run_analysis& analysis) {
    return run_report(document, analysis);
  }
};

}  // namespace

void register_running(const Length& length) {
  RoadCases<RunRoad>::register_on(length);
}

}  // namespace footfall::bench
