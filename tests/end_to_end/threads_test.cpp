// Hosts analyse several tests at once, one per thread: the library keeps no state between calls,
// so every report must come out exactly as it does when the tests run one after another.
#include <cstddef>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <footfall/footfall.h>

#include "simulator/run_simulator.h"
#include "simulator/walk_simulator.h"

namespace {

namespace fs = std::filesystem;

// Simulates walks and runs, writes them to files and compares the serialised reports of
// single-threaded and concurrent analyses. The fixture writes the recordings and lists the tests
// before any analysis starts; `analyse` then takes one entry from files to a JSON string. The test
// first fills a baseline on its own thread, then lets several threads repeat the whole list, and
// compares strings only after all of them have finished. Threads share the recordings and the list
// for reading, and each writes to its own row of results.
enum class Road { walking, running };

// For a pair the right foot's file comes first: the running branch of `analyse` assigns its foot
// indices by that order.
struct Analysis {
  std::string name;
  Road road = Road::walking;
  std::vector<std::string> files;
};

// Files to serialised report, as a host does it; a failing stage gives its error text instead.
std::string analyse(const Analysis& test) {
  // The analysis and its settings are locals of this call, so concurrent calls have in common only
  // the const `test` and the files it names.
  try {
    if (test.road == Road::walking) {
      gait_analysis analysis;
      analysis.filenames = test.files;
      analysis.report_version = "v2+";
      analysis.soft_version = "threads";
      if (!qx_read(analysis.imus, test.files)) return "not read";
      // Synchronising needs a pair; a test of one foot goes straight to calibration.
      if (analysis.imus.size() == 2 && !qx_sync(analysis.imus)) return "not synchronised";
      gait_calibrate(analysis.imus, {});
      gait_prepare_result(analysis.result, analysis.imus);
      gait_analyze_temporal(analysis.result, {});
      gait_analyze_spatial_settings spatial;
      spatial.foot_length = 27.0F;
      gait_analyze_spatial(analysis.result, spatial);
      gait_generate_statistics(analysis.result, {});
      nlohmann::json report;
      gait_report(report, analysis);
      return report.dump();
    }
    run_analysis analysis;
    analysis.filenames = test.files;
    analysis.soft_version = "threads";
    if (!qx_read(analysis.imus, test.files)) return "not read";
    if (analysis.imus.size() == 2 && !qx_sync(analysis.imus)) return "not synchronised";
    run_calibrate_settings calibration;
    calibration.relaxed_static_detection = true;
    run_calibrate(analysis.imus, calibration);
    run_result& result = analysis.result;
    // Each foot points into `analysis.imus`, so that vector must not grow or be reassigned from
    // here until the report is written.
    for (qx_IMU& imu : analysis.imus) result.feet.emplace_back().imu = &imu;
    run_analyze_temporal(result, {});
    run_analyze_spatial_settings spatial;
    spatial.right_foot_index = 0;
    if (analysis.imus.size() == 2) spatial.left_foot_index = 1;
    run_analyze_spatial(result, spatial);
    run_analyze_speed_settings speed;
    run_analyze_speed(result, speed);
    run_generate_statistics(result);
    nlohmann::json report;
    run_report(report, analysis);
    return report.dump();
  } catch (const std::exception& error) {
    // An exception leaving a thread's function would end the whole process; as text it becomes an
    // ordinary mismatch, or a failed baseline check.
    return std::string("error: ") + error.what();
  }
}

class Threads : public ::testing::Test {
 protected:
  // Per test, not per suite: a failure here must fail the test, not skip it.
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder,
    // which `TearDown` deletes.
    folder_ = fs::temp_directory_path() / ("footfall-threads-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    const auto path = [this](const std::string& name) { return (folder_ / (name + ".bin")).string(); };

    footfall::sim::WalkSettings short_walk;
    short_walk.strides = 8;
    short_walk.standing_s = 2.0;
    // Copied after the standing time is set, so both walks stand for 2 s; rate, length, turn,
    // mountings and noise seed then differ, so that a value carried over from one analysis to
    // another would alter a report.
    footfall::sim::WalkSettings long_walk = short_walk;
    long_walk.strides = 20;
    long_walk.frequency = 200;
    long_walk.turns = {{6, 3, 180.0}};
    long_walk.right_mounting = footfall::sim::random_mounting(11);
    long_walk.left_mounting = footfall::sim::random_mounting(12);
    long_walk.noise.seed = 5;
    footfall::sim::write_walk(footfall::sim::simulate_walk(short_walk), path("walk-short-right"),
                              path("walk-short-left"));
    footfall::sim::write_walk(footfall::sim::simulate_walk(long_walk), path("walk-long-right"),
                              path("walk-long-left"));

    footfall::sim::RunSettings short_run;
    short_run.strides = 12;
    short_run.standing_s = 3.0;
    footfall::sim::RunSettings long_run = short_run;
    long_run.strides = 30;
    long_run.climb_m_per_s = 0.2;
    long_run.right_mounting = footfall::sim::random_mounting(21);
    long_run.left_mounting = footfall::sim::random_mounting(22);
    footfall::sim::write_run(footfall::sim::simulate_run(short_run), path("run-short-right"),
                             path("run-short-left"));
    footfall::sim::write_run(footfall::sim::simulate_run(long_run), path("run-long-right"),
                             path("run-long-left"));

    // The one-foot tests reuse a file of a long pair, so threads may also read the same file at
    // the same time.
    tests_ = {
        {"short walk", Road::walking, {path("walk-short-right"), path("walk-short-left")}},
        {"long walk", Road::walking, {path("walk-long-right"), path("walk-long-left")}},
        {"one foot walking", Road::walking, {path("walk-long-left")}},
        {"short run", Road::running, {path("run-short-right"), path("run-short-left")}},
        {"long run", Road::running, {path("run-long-right"), path("run-long-left")}},
        {"one foot running", Road::running, {path("run-long-right")}},
    };
  }

  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
  std::vector<Analysis> tests_;
};

TEST_F(Threads, ConcurrentTestsGiveTheReportsOfOneThread) {
  std::vector<std::string> alone;
  for (const Analysis& test : tests_) {
    alone.push_back(analyse(test));
    // A test that failed in a single thread would make the comparison hollow.
    const auto report = nlohmann::json::parse(alone.back(), nullptr, false);
    const char* const results = test.road == Road::walking ? "results" : "statistics";
    // Texts such as "not read" are no JSON: parsing without exceptions yields a discarded value,
    // which is no object. `contains` must come before the indexing, because a const JSON object
    // may not be indexed with a missing key.
    EXPECT_TRUE(report.is_object() && report.contains(results) && !report[results].empty())
        << test.name << ": " << alone.back().substr(0, 200);
  }

  // Every thread analyses every test, each starting at a different one, so that different stages of
  // different tests overlap.
  constexpr std::size_t kThreads = 6;
  // Sized in full before any thread starts, so no write moves the storage under another thread.
  std::vector<std::vector<std::string>> reports(kThreads, std::vector<std::string>(tests_.size()));
  {
    // Leaving this block destroys the vector and joins every thread, so the comparison below reads
    // finished reports.
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) {
      threads.emplace_back([this, t, &reports] {
        for (std::size_t k = 0; k < tests_.size(); ++k) {
          // With six tests, thread 2 takes 2, 3, 4, 5, 0, 1: each test once, stored under its own
          // index whatever the order.
          const std::size_t i = (t + k) % tests_.size();
          reports[t][i] = analyse(tests_[i]);
        }
      });
    }
  }
  for (std::size_t t = 0; t < kThreads; ++t) {
    for (std::size_t i = 0; i < tests_.size(); ++i) {
      // Compared as text, so even a last-digit difference in one number fails.
      EXPECT_EQ(reports[t][i], alone[i]) << tests_[i].name << " on thread " << t;
    }
  }
}

}  // namespace
