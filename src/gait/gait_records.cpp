/*
 * Gives the result one foot per recording, each pointing into the caller's vector, which must stay
 * in place.
 */
#include <footfall/gait/gait_records.h>

#include <footfall/input/recording.h>

void gait_prepare_result(gait_result& result, std::vector<qx_IMU>& imus) {
  result.feet.resize(imus.size());
  for (std::size_t i = 0; i < imus.size(); ++i) {
    result.feet[i].imu = &imus[i];
  }
}
