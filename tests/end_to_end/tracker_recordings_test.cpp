// The tracker's position filter on real walks round a room, against the optical reference: the
// length of each walking cycle of the independent calculation, from the tracked positions at its
// first and last sample.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <Eigen/Cholesky>

#include <footfall/footfall.h>

#include "csv_table.h"
#include "recordings.h"

namespace {

using footfall::testing::read_csv;
using footfall::testing::recording_file;
using footfall::testing::recordings_folder;
using Csv = footfall::testing::CsvTable;

// The reference's horizontal position at time t (s), linear between its samples.
Eigen::Vector2d reference_position(const Csv& track, double t) {
  std::size_t i = 1;
  while (i + 1 < track.rows.size() && track.rows[i][0] < t) ++i;
  const std::vector<double>& a = track.rows[i - 1];
  const std::vector<double>& b = track.rows[i];
  const double w = (t - a[0]) / (b[0] - a[0]);
  return {a[1] + w * (b[1] - a[1]), a[2] + w * (b[2] - a[2])};
}

// Mean absolute error of the tracked cycle lengths, m, with the accelerometer noise `acc_noise`
// on the diagonal (0: the default).
double mean_stride_error_m(const std::string& folder, const std::string& name, float acc_noise) {
  std::vector<qx_IMU> imus;
  EXPECT_TRUE(qx_read(imus, {recording_file(folder, name + ".bin").string()}));
  const Csv cycles = read_csv(folder + "/" + name + ".cycles.csv");
  const Csv track = read_csv(folder + "/" + name + ".position.csv");
  const qx_IMU& imu = imus.at(0);
  const auto acc = footfall::tri_axial(imu.datasets.at(footfall::kAccelerometerKey));
  const auto gyro = footfall::tri_axial(imu.datasets.at(footfall::kGyroscopeKey));
  const std::vector<double>& time = imu.datasets.at(footfall::kGyroscopeKey).time;

  tracker_state state;
  init_tracker(&state, imu.config.base_frequency, 1);
  if (acc_noise > 0.0f) {
    const float acc_cov[9] = {acc_noise, 0, 0, 0, acc_noise, 0, 0, 0, acc_noise};
    const float mag_cov[9] = {4e-3f, 0, 0, 0, 4e-3f, 0, 0, 0, 4e-3f};
    set_imu_quaternion_observation_noise_cov_matrix(&state, acc_cov, mag_cov);
  }
  tracker_output out;
  std::vector<Eigen::Vector2d> tracked;
  for (Eigen::Index i = 0; i < std::min(acc.rows(), gyro.rows()); ++i) {
    const Eigen::Vector3f a = acc.row(i).transpose().cast<float>();
    const Eigen::Vector3f g = gyro.row(i).transpose().cast<float>();
    add_to_tracker_buffer(&state, a.data(), g.data(), nullptr);
    while (run_tracker(&state, &out) != 0) {
    }
    tracked.emplace_back(out.position[0], out.position[1]);
  }

  double sum_m = 0.0;
  const std::size_t start = cycles.column("start");
  const std::size_t end = cycles.column("end");
  for (const std::vector<double>& cycle : cycles.rows) {
    const auto first = static_cast<std::size_t>(cycle[start]);
    const auto last = static_cast<std::size_t>(cycle[end]);
    const double length_m = (tracked.at(last) - tracked.at(first)).norm();
    const double true_m =
        (reference_position(track, time.at(last)) - reference_position(track, time.at(first))).norm();
    sum_m += std::fabs(length_m - true_m);
  }
  EXPECT_GT(cycles.rows.size(), 20U);
  return sum_m / static_cast<double>(cycles.rows.size());
}

TEST(TrackerRecordings, PositionFilterStrideLengthsRoundARoom) {
  const auto found = recordings_folder();
  if (!found) GTEST_SKIP() << "FOOTFALL_RECORDINGS names no folder of recordings";
  const std::string folder = found->string();
  // Measured: 13.0 and 14.1 cm with the defaults, 2.1 and 2.7 cm with the looser accelerometer.
  struct Case {
    const char* name;
    float acc_noise;
    double bound_m;
  };
  const Case cases[] = {{"circle-walk", 0.0f, 0.14},
                        {"slow-walk", 0.0f, 0.15},
                        {"circle-walk", 100.0f, 0.025},
                        {"slow-walk", 100.0f, 0.03}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << ", accelerometer noise " << c.acc_noise);
    EXPECT_LT(mean_stride_error_m(folder, c.name, c.acc_noise), c.bound_m);
  }
}

TEST(TrackerRecordings, OrientationCovarianceStaysPositiveDefiniteAtLowRates) {
  const auto found = recordings_folder();
  if (!found) GTEST_SKIP() << "FOOTFALL_RECORDINGS names no folder of recordings";
  const std::string folder = found->string();
  // The jogs, recorded at 200 Hz, told 20, 25 and 30 Hz: the turn per sample of a sensor recorded
  // that slowly. Variances once swung between about -1e3 and 1e3 there, and blocks with small
  // variances came out indefinite by a rounding.
  for (const char* name : {"long-jog", "circle-jog"}) {
    std::vector<qx_IMU> imus;
    ASSERT_TRUE(qx_read(imus, {recording_file(folder, std::string(name) + ".bin").string()}));
    const auto acc = footfall::tri_axial(imus.at(0).datasets.at(footfall::kAccelerometerKey));
    const auto gyro = footfall::tri_axial(imus.at(0).datasets.at(footfall::kGyroscopeKey));
    for (const int fs : {20, 25, 30}) {
      SCOPED_TRACE(testing::Message() << name << " at " << fs << " Hz");
      tracker_state state;
      init_tracker(&state, fs, 1);
      tracker_output out;
      float least = 1.0f;
      float largest = 0.0f;
      int indefinite = 0;
      for (Eigen::Index i = 0; i < std::min(acc.rows(), gyro.rows()); ++i) {
        const Eigen::Vector3f a = acc.row(i).transpose().cast<float>();
        const Eigen::Vector3f g = gyro.row(i).transpose().cast<float>();
        add_to_tracker_buffer(&state, a.data(), g.data(), nullptr);
        while (run_tracker(&state, &out) != 0) {
        }
        Eigen::Matrix4d block;
        for (int k = 0; k < 4; ++k) {
          least = std::min(least, state.quaternion_cov[k][k]);
          largest = std::max(largest, state.quaternion_cov[k][k]);
          for (int m = 0; m < 4; ++m) block(k, m) = state.quaternion_cov[k][m];
        }
        // Definite as a covariance: its symmetric part, since (I - K H) P is symmetric only to a
        // rounding.
        const Eigen::Matrix4d symmetric = 0.5 * (block + block.transpose());
        if (Eigen::LLT<Eigen::Matrix4d>(symmetric).info() != Eigen::Success) ++indefinite;
      }
      EXPECT_EQ(indefinite, 0);
      EXPECT_GT(least, 0.0f);
      EXPECT_LE(largest, 1000.0f * (1.0f + 1e-6f));  // the bound, to the rounding of its scaling
    }
  }
}

}  // namespace
