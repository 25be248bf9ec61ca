// A host built against the installed package: it includes the one public header, links
// footfall::footfall and exercises each part of the library once, without any file. Exit status 0
// when every check holds.
#include <cmath>
#include <cstdio>
#include <exception>
#include <vector>

#include <footfall/footfall.h>

namespace {

int failures = 0;

void check(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "footfall package host: %s\n", what);
    ++failures;
  }
}

// Second-order low-pass at half the Nyquist frequency: the bilinear transform with tan(pi / 4) = 1
// gives b = (1, 2, 1) / (2 + sqrt 2) and a = (1, 0, (2 - sqrt 2) / (2 + sqrt 2)).
void check_filter_design() {
  Eigen::VectorXd b;
  Eigen::VectorXd a;
  const double edges[2] = {0.5, -1.0};
  check(Eigen::iirfilter(&b, &a, 2, edges, nullptr, nullptr, Eigen::LowPass, Eigen::Butterworth),
        "the Butterworth design failed");
  const double gain = 1.0 / (2.0 + std::sqrt(2.0));
  const Eigen::Vector3d expected_b(gain, 2.0 * gain, gain);
  const Eigen::Vector3d expected_a(1.0, 0.0, (2.0 - std::sqrt(2.0)) * gain);
  check(b.size() == 3 && a.size() == 3 && (b - expected_b).norm() < 1e-12 && (a - expected_a).norm() < 1e-12,
        "the Butterworth coefficients differ from the closed form");
}

// Hazen percentiles of 1, 2, 3, 4: the median is 2.5 and the quartiles 1.5 and 3.5.
void check_percentile() {
  const Eigen::Vector4d values(4.0, 1.0, 3.0, 2.0);
  const auto quartiles = values.percentile(Eigen::Array3d(25.0, 50.0, 75.0));
  check(std::abs(quartiles(0) - 1.5) < 1e-12 && std::abs(quartiles(1) - 2.5) < 1e-12 &&
            std::abs(quartiles(2) - 3.5) < 1e-12,
        "the percentiles differ from the hand-worked values");
}

// A recording sampled too slowly for walking fails the temporal stage, and the report turns the
// failure into its error document.
void check_walking_error_path() {
  constexpr int kSlowHz = 64;
  constexpr std::size_t kSamples = 640;
  gait_analysis analysis;
  qx_IMU& imu = analysis.imus.emplace_back();
  imu.config.base_frequency = kSlowHz;
  for (const int key : {1, 2}) {
    qx_Dataset& dataset = imu.datasets[key];
    dataset.channels = 3;
    dataset.count = kSamples;
    dataset.data.assign(3 * kSamples, 0.0);
    for (std::size_t i = 0; i < kSamples; ++i) dataset.time.push_back(static_cast<double>(i) / kSlowHz);
  }
  gait_prepare_result(analysis.result, analysis.imus);
  std::exception_ptr error;
  try {
    gait_analyze_temporal(analysis.result, gait_analyze_temporal_settings{});
  } catch (...) {
    error = std::current_exception();
  }
  check(error != nullptr, "a 64 Hz recording passed the walking temporal stage");
  check(gait_convert_exception_to_string_id(error) == "E-GAIT-X", "the failure is not a walking error");

  analysis.error_id = gait_convert_error_to_string_id(gait_convert_error_to_integer(error));
  analysis.report_version = "v2";
  nlohmann::json report;
  check(!gait_report(report, analysis), "the error document was reported as a report");
  check(report.value("errors", nlohmann::json::array()).size() == 1 && report["errors"][0]["id"] == "E0009",
        "the error document does not carry E0009");
}

// A level sensor at rest: the tracker starts from its still run and keeps the identity.
void check_tracker() {
  tracker_state state;
  init_tracker(&state, 100, 1);
  const float acceleration[3] = {0.0F, 0.0F, 1.0F};
  const float angular_rate[3] = {0.0F, 0.0F, 0.0F};
  tracker_output out{};
  for (int sample = 0; sample < 50; ++sample) {
    add_to_tracker_buffer(&state, acceleration, angular_rate, nullptr);
    while (run_tracker(&state, &out) != 0) {
    }
  }
  check(state.initialized == 1, "the tracker did not start on a resting sensor");
  check(std::abs(out.quaternion[0] - 1.0F) < 1e-5F, "a level resting sensor is not at the identity");
  check(std::abs(out.position[0]) + std::abs(out.position[1]) + std::abs(out.position[2]) < 1e-3F,
        "a resting sensor moved");
}

}  // namespace

int main() {
  check_filter_design();
  check_percentile();
  check_walking_error_path();
  check_tracker();
  if (failures == 0) std::puts("footfall package host: all checks hold");
  return failures == 0 ? 0 : 1;
}
