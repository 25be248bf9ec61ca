#pragma once
// Event-finding routines over one sampled signal, shared by the walking stages.
//
// Every index is a 0-based position in x, and every list is in ascending order. None of them
// throws except when memory runs out; NaN samples never qualify.

#include <vector>

#include <Eigen/Core>

// The most frequent value of x rounded to whole numbers (halves up), the smallest on a tie.
// Non-finite values are left out; NaN when none remains.
double mode(const Eigen::VectorXd& x);

// Local maxima above threshold, at least min_distance apart. The candidates are the inner samples
// with x[i] > x[i - 1], x[i] >= x[i + 1] and x[i] > threshold. Taken from the highest down (the
// lower index first on a tie), each candidate still standing removes every candidate less than
// min_distance samples away from it.
std::vector<int> Peaks(const Eigen::VectorXd& x, double threshold, int min_distance);

// Every index of every run of at least min_length consecutive samples with x[i] < threshold.
// The comparison is signed, so a threshold at or below zero selects runs of negative samples.
std::vector<int> Flats2(const Eigen::VectorXd& x, double threshold, int min_length);

// Sign changes: the first sample of each new sign. The first signed sample opens the first sign
// and is not a change; exact zeros have no sign and are skipped.
std::vector<int> FindZeros(const Eigen::VectorXd& x);
