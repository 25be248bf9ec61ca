#pragma once
// Gait cycles and their temporal parameters.

#include <list>
#include <vector>

#include <Eigen/Core>

#include <footfall/gait/gait_records.h>

// Finds each foot's gait cycles, their events and temporal parameters, and with exactly two feet
// that both have cycles the bilateral double-support records. Call after gait_calibrate and
// gait_prepare_result, once per result: it appends to each foot's cycles, replaces its motionless
// and cycle_candidates, and replaces bilateral.cycles.
//
// The analysis window (settings, s on the recording's time axis, NaN for the whole recording) is
// cut to the recording; every index stored counts from the first sample of the recording, only
// hs_time from the start of the window.
//
// Returns true. Throws, before anything of the failing foot is changed (earlier feet keep their
// results):
//   - gait_error "Sampling frequency should be at least 128Hz for gait recording";
//   - std::out_of_range when the recording lacks its gyroscope (key 2) or accelerometer (key 1);
//   - gait_error "Error4" when no rest sample is found, including a window of fewer than 73
//     samples;
//   - gait_error "Foot without recording: prepare the result first." when a foot's imu is null.
// A foot with a single rest sample gets no cycle and no error.
bool gait_analyze_temporal(gait_result& result, const gait_analyze_temporal_settings& settings);

// Inner steps of gait_analyze_temporal. Indices are relative to the analysis window.

// Half power spectrum of signal zero-padded to the smallest power of two above its length:
// column 0 the frequency (Hz), column 1 the power.
Eigen::Matrix<double, Eigen::Dynamic, 2> SpectValue(double fs, const Eigen::VectorXd& signal);

// Frequencies (Hz) above 0.4 Hz of the spectral peaks of signal, ascending.
std::vector<double> SpectralCadence(double fs, const Eigen::VectorXd& signal);

// One candidate per mid-swing peak: the negative peaks (or else zero crossings) nearest before and
// after it within half a stride, and the nearest strict and loose flat samples beyond those. Sets
// fallback_used when more than five peaks needed the fallback flat list.
std::list<gait_foot_cycle_tmp> TemporalParameters(
    const std::vector<int>& mid_swings, const std::vector<int>& negative_peaks, const std::vector<int>& zeros,
    const std::vector<int>& strict_flats, const std::vector<int>& loose_flats,
    const std::vector<int>& fallback_flats, int stride, bool& fallback_used);

// One rest sample per stance: before the first candidate, between neighbours and after the last,
// on a signal of signal_length samples.
std::list<int> FindMotionLess(const std::list<gait_foot_cycle_tmp>& candidates, int signal_length);

// Bilateral records of foot A's cycles with foot B's events inside them, and their double
// support; fs in Hz. Indices of both feet must be on one time axis (synchronised recordings).
std::list<gait_feet_cycle> BiTemporal(double fs, const gait_foot_result& foot_a,
                                      const gait_foot_result& foot_b);
