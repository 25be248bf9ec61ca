// A three-channel dataset seen as a count x 3 matrix.
#pragma once

#include <stdexcept>

#include <Eigen/Core>

#include <footfall/input/recording.h>

namespace footfall {

namespace detail {
inline Eigen::Index tri_axial_rows(const qx_Dataset& dataset) {
  if (dataset.channels != 3 || dataset.count > dataset.data.size() / 3) {
    throw std::out_of_range("dataset is not a three-channel signal of its count");
  }
  return static_cast<Eigen::Index>(dataset.count);
}
}  // namespace detail

// Row i holds sample i; columns x, y, z. Writes go to the dataset's data. Throws std::out_of_range
// when channels is not 3 or data holds fewer than 3 * count values.
inline Eigen::Map<Eigen::MatrixX3d> tri_axial(qx_Dataset& dataset) {
  const Eigen::Index rows = detail::tri_axial_rows(dataset);
  return {dataset.data.data(), rows, 3};
}

inline Eigen::Map<const Eigen::MatrixX3d> tri_axial(const qx_Dataset& dataset) {
  const Eigen::Index rows = detail::tri_axial_rows(dataset);
  return {dataset.data.data(), rows, 3};
}

}  // namespace footfall
