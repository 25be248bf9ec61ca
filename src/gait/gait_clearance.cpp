// Foot clearance: where the sensor sits on the foot, and how high heel and toe rise in swing.
#include <cmath>
#include <cstdint>
#include <vector>

#include <footfall/gait/gait_signal.h>
#include <footfall/gait/gait_spatial.h>
#include <footfall/toolkit/toolkit.h>

#include "gait/spatial_track.h"

namespace {

constexpr int kAbsent = -1;
constexpr double kCentimetresPerMetre = 100.0;

// BIMCor's anchors: the first and last samples of a cycle, on the ground, and its middle.
constexpr Eigen::Index kHeadAnchors = 10;
constexpr Eigen::Index kTailAnchors = 12;
constexpr Eigen::Index kMinBaselineSamples = kHeadAnchors + kTailAnchors;
constexpr Eigen::Index kMinMiddleAnchorSamples = 24;
constexpr double kMiddleAnchorHeight = -0.02;  // m

// The toe maxima and minimum are searched from this many samples after toe-off to this many
// after heel strike.
constexpr int kToeSearchLead = 2;
constexpr int kToeSearchTrail = 15;
constexpr int kToeSlopeSmoothing = 5;  // taps
constexpr double kToeOffset = 0.018;   // m, added to every toe clearance

// Where the sensor sits: along the foot from the heel and to the toe, and above the sole (m).
struct SensorPlacement {
  double heel_distance = 0.0;
  double sensor_height = 0.0;
  double toe_distance = 0.0;
};

// The elements R20 and R22 of the last row of R(q): a point (a, 0, c) of the sensor frame lies
// R20·a + R22·c above the sensor.
struct HeightRow {
  double r20 = 0.0;
  double r22 = 0.0;
};

HeightRow height_row(const Eigen::Ref<const Eigen::MatrixX4d>& orientation, Eigen::Index k) {
  const double qx = orientation(k, 0);
  const double qy = orientation(k, 1);
  const double qz = orientation(k, 2);
  const double qw = orientation(k, 3);
  return {2.0 * (qx * qz - qy * qw), 1.0 - 2.0 * (qx * qx + qy * qy)};
}

bool inside(int index, Eigen::Index samples) {
  return index >= 0 && index < samples;
}
bool absent_or_inside(int index, Eigen::Index samples) {
  return index == kAbsent || inside(index, samples);
}

// The placement that puts the heel on the ground at heel strike and the toe on the ground at
// toe-off. In cm, with x_h the heel distance and c_h the sensor height:
//   zH - u·x_h + (1 - v)·c_h = 0   and   zT + p·(L - x_h) + (1 - r)·c_h = 0,
// (u, v) and (p, r) the height rows at heel strike and toe-off, zH and zT the sensor heights.
SensorPlacement contact_placement(const HeightRow& strike, const HeightRow& lift, double strike_z,
                                  double lift_z, double foot_length) {
  const double u = strike.r20;
  const double v = strike.r22;
  const double p = lift.r20;
  const double r = lift.r22;
  const double zH = kCentimetresPerMetre * strike_z;
  const double zT = kCentimetresPerMetre * lift_z;
  const double L = foot_length;
  const double D = v * p + u - p - u * r;
  return {
      (zH - zH * r - zT - p * L + v * zT + v * p * L) / (kCentimetresPerMetre * D),
      -(L * u * p + u * zT - zH * p) / (kCentimetresPerMetre * D),
      -((zH - zT) - L * u - zH * r + zT * v + r * L * u) / (kCentimetresPerMetre * D),
  };
}

double median(const std::vector<double>& values) {
  const Eigen::Map<const Eigen::VectorXd> sample(values.data(), static_cast<Eigen::Index>(values.size()));
  return sample.percentile(50.0);
}

double largest(const Eigen::Ref<const Eigen::VectorXd>& signal, Eigen::Index from, Eigen::Index to) {
  return signal.segment(from, to - from + 1).maxCoeff();
}

}  // namespace

void BIMCor(Eigen::VectorXd* toe_height, const Eigen::VectorXd& heights, const gait_foot_cycle* cycle) {
  const Eigen::Index samples = heights.size();
  const Eigen::Index start = cycle->start;
  if (samples < kMinBaselineSamples || start < 0 || start + samples > toe_height->size()) return;

  const bool middle = samples >= kMinMiddleAnchorSamples;
  const Eigen::Index anchors = kHeadAnchors + kTailAnchors + (middle ? 1 : 0);
  Eigen::VectorXd x(anchors);
  Eigen::VectorXd y(anchors);
  Eigen::Index j = 0;
  for (Eigen::Index k = 0; k < kHeadAnchors; ++k, ++j) {
    x(j) = static_cast<double>(k);
    y(j) = heights(k);
  }
  if (middle) {
    const Eigen::Index centre = samples / 2 - 1;
    x(j) = static_cast<double>(centre);
    y(j) = kMiddleAnchorHeight;
    ++j;
  }
  for (Eigen::Index k = samples - kTailAnchors; k < samples; ++k, ++j) {
    x(j) = static_cast<double>(k);
    y(j) = heights(k);
  }
  const Eigen::VectorXd query = Eigen::VectorXd::LinSpaced(samples, 0.0, static_cast<double>(samples - 1));
  Eigen::VectorXd baseline;
  Eigen::Interp1::cubic(&baseline, x, y, query);
  toe_height->segment(start, samples) = heights - baseline;
}

namespace footfall {

void foot_clearance(std::list<gait_foot_cycle>& cycles, const FootTrack& track, double foot_length) {
  ClearanceScratch scratch;
  foot_clearance(cycles, TrackView(track), foot_length, scratch);
}

void foot_clearance(std::list<gait_foot_cycle>& cycles, const TrackView& track, double foot_length,
                    ClearanceScratch& scratch) {
  const Eigen::Ref<const Eigen::MatrixX4d>& orientation = track.orientation;
  const Eigen::Index samples = track.position.rows();
  const auto usable = [samples](const gait_foot_cycle& cycle) {
    return inside(cycle.start, samples) && inside(cycle.end, samples) && cycle.start <= cycle.end &&
           absent_or_inside(cycle.toe_off, samples) && absent_or_inside(cycle.heel_strike, samples);
  };
  const auto height = [&](Eigen::Index k) { return track.position(k, 2); };

  std::vector<double> heel_distances;
  std::vector<double> sensor_heights;
  std::vector<double> toe_distances;
  for (const gait_foot_cycle& cycle : cycles) {
    if (!usable(cycle) || cycle.heel_strike == kAbsent || cycle.toe_off == kAbsent) continue;
    const SensorPlacement placement =
        contact_placement(height_row(orientation, cycle.heel_strike), height_row(orientation, cycle.toe_off),
                          height(cycle.heel_strike), height(cycle.toe_off), foot_length);
    // Written so that NaN fails them too.
    if (placement.toe_distance > 0.0 && placement.sensor_height > 0.0 && placement.heel_distance > 0.0) {
      heel_distances.push_back(placement.heel_distance);
      sensor_heights.push_back(placement.sensor_height);
      toe_distances.push_back(placement.toe_distance);
    }
  }

  auto heel_height = scratch.heel_height.view<1>(orientation.rows());
  heel_height.setZero();
  Eigen::VectorXd& toe_height = scratch.toe_height;
  toe_height.setZero(orientation.rows());
  if (!heel_distances.empty()) {
    const SensorPlacement foot{median(heel_distances), median(sensor_heights), median(toe_distances)};
    for (const gait_foot_cycle& cycle : cycles) {
      if (!usable(cycle)) continue;
      Eigen::VectorXd heights(cycle.end - cycle.start + 1);
      for (Eigen::Index k = cycle.start; k <= cycle.end; ++k) {
        const HeightRow row = height_row(orientation, k);
        const double sole = height(k) + foot.sensor_height - row.r22 * foot.sensor_height;
        heel_height(k) = sole - row.r20 * foot.heel_distance;
        heights(k - cycle.start) = sole + row.r20 * foot.toe_distance;
      }
      BIMCor(&toe_height, heights, &cycle);
    }
  }

  for (const gait_foot_cycle& cycle : cycles) {
    if (!usable(cycle)) continue;
    if (cycle.heel_strike != kAbsent && cycle.heel_strike <= cycle.end) {
      heel_height.segment(cycle.heel_strike, cycle.end - cycle.heel_strike + 1).setZero();
    }
    if (cycle.toe_off != kAbsent && cycle.start <= cycle.toe_off) {
      toe_height.segment(cycle.start, cycle.toe_off - cycle.start + 1).setZero();
    }
  }

  // Slope of the smoothed toe height: its sign changes mark the toe maxima and minimum. It is
  // formed for each cycle's search alone.
  Eigen::VectorXd& smoothed = scratch.smoothed;
  if (toe_height.size() >= 2) {
    Eigen::Smooth(toe_height, kToeSlopeSmoothing, smoothed, scratch.extended);
  } else {
    smoothed.resize(0);
  }
  const auto slope_length = std::max<std::int64_t>(static_cast<std::int64_t>(smoothed.size()) - 1, 0);
  const auto slope = [&smoothed](std::int64_t from, std::int64_t count) -> Eigen::VectorXd {
    return smoothed.segment(from + 1, count) - smoothed.segment(from, count);
  };

  for (gait_foot_cycle& cycle : cycles) {
    if (!usable(cycle)) continue;
    const int toe_off = cycle.toe_off;
    const int strike = cycle.heel_strike;
    const bool has_toe_height = !heel_distances.empty() && cycle.end - cycle.start + 1 >= kMinBaselineSamples;
    if (toe_off != kAbsent && has_toe_height) {
      const std::int64_t from = std::int64_t{toe_off} + kToeSearchLead;
      const std::int64_t to = std::int64_t{strike} + kToeSearchTrail;
      if (strike != kAbsent && from < slope_length && to < slope_length) {
        const std::vector<int> turns =
            to >= from ? FindZeros(slope(from, to - from + 1)) : std::vector<int>{};
        if (turns.size() == 3) {
          const auto at = [from](int turn) { return static_cast<Eigen::Index>(from + turn); };
          cycle.maxtc1 = toe_height(at(turns[0])) + kToeOffset;
          const double lowest = toe_height(at(turns[1])) + kToeOffset;
          if (lowest > 0.0) cycle.mintc = lowest;
          if (at(turns[1]) < track.velocity.rows()) cycle.mtcs = track.velocity.row(at(turns[1])).norm();
          cycle.maxtc2 = toe_height(at(turns[2])) + kToeOffset;
        }
      } else if (toe_off <= cycle.end) {
        const double highest = largest(toe_height, toe_off, cycle.end);
        if (highest != 0.0) cycle.maxtc2 = highest + kToeOffset;
      }
    }
    if (strike != kAbsent && cycle.start <= strike) {
      const double highest = largest(heel_height, cycle.start, strike);
      if (highest != 0.0) cycle.maxhc = highest;
    }
  }
}

}  // namespace footfall
