// Steps of the walking temporal stage that run on one foot's signals of the analysis window
// (window-relative indices), between the candidate search and the index shift.
#pragma once

#include <list>
#include <vector>

#include <Eigen/Core>

#include <footfall/gait/gait_records.h>

namespace footfall {

// Stride length in samples at fs Hz: from the lowest spectral peak of the pitch rate (deg/s) above
// 0.4 Hz, or from 1 Hz when there is none or it lies outside 0.1 to 2.0 Hz.
double stride_samples(double fs, const Eigen::VectorXd& pitch_rate);

// The event lists of one foot, window-relative and ascending.
struct FootEvents {
  std::vector<int> mid_swings;      // peaks of the pitch rate smoothed over 15 samples
  std::vector<int> negative_peaks;  // peaks of the negated pitch rate: toe-off and heel-strike candidates
  std::vector<int> zeros;           // sign changes and near-zero samples of the rate smoothed over 10
  std::vector<int> strict_flats;    // quiet runs of the gyroscope norm
  std::vector<int> loose_flats;
  std::vector<int> fallback_flats;  // stance-level runs of the rate smoothed over 10
};

// The event lists from the pitch rate (deg/s), the gyroscope norm (deg/s) and the stride length in
// samples: mid-swings above std / 2.5 at least 2/3 of a stride apart, negative peaks above
// std / 5 at least 1/3 of a stride apart, the zero list, strict flats below 0.3 std of the norm for
// 5 samples or more, loose ones below 0.5 std for 2 or more, and the fallback flats below the
// stance ceiling for 5 or more.
FootEvents foot_events(const Eigen::VectorXd& pitch_rate, const Eigen::VectorXd& gyroscope_norm,
                       double stride);

// The threshold of the fallback flat list: the lowest of the largest smoothed pitch rates (deg/s)
// over disjoint pairs of negative peaks after the first mid-swing (heel strike to next toe-off),
// and 0. Pairs too short to smooth are left out.
double stance_rate_ceiling(const Eigen::VectorXd& pitch_rate, const std::vector<int>& mid_swings,
                           const std::vector<int>& negative_peaks);

// Cycles from rest sample to rest sample that hold a toe-off, a mid-swing and a heel strike in that
// order (the first of each among the candidates, independently), numbered from 0 without gaps;
// heel_off = start, foot_flat = end, hs_time = heel_strike / fs.
std::list<gait_foot_cycle> cut_cycles(const std::list<int>& rests,
                                      const std::list<gait_foot_cycle_tmp>& candidates, double fs);

// Heel-off, foot-flat, refined toe-off and the temporal parameters of non-empty cycles, from the
// pitch rate (deg/s) and the acceleration norm (g) of the window, fs in Hz. Each cycle's parameters
// describe the stride from the previous heel strike to its own; the first cycle gets only a
// duration from its start.
void complete_cycles(std::list<gait_foot_cycle>& cycles, const Eigen::VectorXd& pitch_rate,
                     const Eigen::VectorXd& acceleration_norm, double fs);

}  // namespace footfall
